/*
 * Gathers the rules, then the prefix table and the first leaf part, in that order; laterParts is
 * left default-constructed.
 */
#include "batch/batch_tables.h"

#include "base/session.h"
#include "query/data_server.h"

namespace limu {

BatchTables FetchBatchTables(Session& session) {
    BatchTables tables;
    tables.rules = FetchRules(session, protocol::BatchRules);
    tables.prefixTable = FetchCategoryTable(session, CategoryTable::Prefix);
    tables.leafPart1 = FetchCategoryTable(session, CategoryTable::Leaf1);
    return tables;
}

} // namespace limu
