#pragma once

#include "query/category_lookup.h"
#include "query/rule_table.h"

#include <QString>

namespace limu {

struct Session;

// What a batch run reads from the data server once and uses for every item: the rules, the
// PrefixTable and LeafTable part 1 before its first item, the later parts the first time an
// item needs each.
struct BatchTables {
    RuleTable rules;
    QString prefixTable;
    QString leafPart1;
    LaterLeafParts laterParts;
};

// The rule request of the batch form, then the PrefixTable and LeafTable part 1; no later part
// yet.
BatchTables FetchBatchTables(Session& session);

} // namespace limu
