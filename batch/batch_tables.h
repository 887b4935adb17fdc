#pragma once

#include "query/rule_table.h"

#include <QString>

namespace limu {

struct Session;

// What a batch run reads from the data server once, before its first item, and uses unchanged
// for every item.
struct BatchTables {
    RuleTable rules;
    QString prefixTable;
    QString leafPart1;
};

// The rule request of the batch form, then the PrefixTable and LeafTable part 1.
BatchTables FetchBatchTables(Session& session);

} // namespace limu
