/*
 * Turns a category id into path text, from the leaf and prefix tables first and from the category
 * page only when no leaf record is found. A record that is found settles the matter: if it is
 * incomplete, or its prefix or leaf comes out blank, the result is empty and the page is not
 * tried.
 */
#include "batch/resolve_batch_category_path.h"

#include "query/category_lookup.h"
#include "query/category_tables.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "text/text_rules.h"

namespace limu {

QString ResolveBatchCategoryPath(Session& session, BatchTables& tables, const QString& categoryId,
                                 const ItemId& itemId) {
    if (!ContainsMarker(tables.leafPart1, table_format::LeafTableMarker))
        return {};

    const LeafRecord record =
        SearchLeafParts(session, tables.leafPart1, tables.laterParts, categoryId);
    if (record.found) {
        if (!record.complete)
            return {};
        const QString prefix = LookupPrefix(tables.prefixTable, record.prefixKey);
        const QString leaf = DecodeTableText(record.leafText);
        if (IsBlank(prefix) || IsBlank(leaf))
            return {};
        return CategoryPathText(prefix, leaf);
    }

    const RuleTable& rules = tables.rules;
    const QString page = ReadCategoryPage(session, categoryId, rules);
    // A page that shows a path marker answers the question, even with an empty cut.
    if (!ContainsMarker(page, rules[rule_slot::CategoryPageMarker]) &&
        !ContainsMarker(page, rules[rule_slot::SecondPathMarker]))
        ReportMissingCategory(session, itemId, categoryId);
    // Runs after a report too, so the report does not by itself make the result empty.
    return CutCategoryPagePath(page, rules);
}

} // namespace limu
