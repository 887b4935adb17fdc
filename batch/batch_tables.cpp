#include "batch/batch_tables.h"

#include "app/session.h"
#include "query/data_server.h"

namespace limu {

BatchTables FetchBatchTables(Session& session) {
    const QString request = QStringLiteral("plsplm/get_lm2.asp?j=") + session.state.InstallationId;
    BatchTables tables;
    tables.rules = FetchRules(session, request + QStringLiteral("&t=822434221"),
                              request + QStringLiteral("&t=124333221"));
    tables.prefixTable = FetchCategoryTable(session, CategoryTable::Prefix);
    tables.leafPart1 = FetchCategoryTable(session, CategoryTable::Leaf1);
    return tables;
}

} // namespace limu
