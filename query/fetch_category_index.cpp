#include "query/fetch_category_index.h"

#include "query/data_server.h"
#include "query/table_format.h"

namespace limu {

namespace tf = table_format;

FetchedCategoryIndex FetchCategoryIndex(Session& session) {
    FetchedCategoryIndex fetched;
    CategoryTableTexts tables;
    tables.prefixTable = FetchCategoryTable(session, CategoryTable::Prefix);
    if (!tables.prefixTable.contains(tf::PrefixTableMarker))
        return fetched;
    const CategoryTable parts[] = {CategoryTable::Leaf1, CategoryTable::Leaf2, CategoryTable::Leaf3,
                                   CategoryTable::Leaf4};
    bool complete = true;
    for (size_t part = 0; part < tables.leafParts.size(); ++part) {
        QString text = FetchCategoryTable(session, parts[part]);
        if (!text.contains(tf::LeafTableMarker)) {
            if (part == 0)
                return fetched;
            complete = false;
            continue;
        }
        tables.leafParts[part] = std::move(text);
    }
    fetched.index = BuildCategoryIndex(tables);
    fetched.outcome = complete ? IndexOutcome::Complete : IndexOutcome::Partial;
    return fetched;
}

} // namespace limu
