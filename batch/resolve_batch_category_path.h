#pragma once

#include "batch/batch_tables.h"
#include "query/item_address.h"

#include <QString>

namespace limu {

struct Session;

// The category path of one batch item. Stricter than the single query: a path from the
// tables needs both its prefix and its leaf, and the frozen mark of the category page is not
// read. LeafTable parts 2 to 4 are searched as far as needed, each fetched the first time an
// item of the run needs it and kept in tables from then on. An id the
// tables lack is read from the category page, and reported only when that page shows neither
// of its path markers. Empty when the run's part 1 is no table: nothing is read then.
QString ResolveBatchCategoryPath(Session& session, BatchTables& tables, const QString& categoryId,
                                 const ItemId& itemId);

} // namespace limu
