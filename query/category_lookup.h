#pragma once

#include "query/category_tables.h"
#include "query/item_address.h"
#include "query/rule_table.h"
#include "query/table_format.h"

#include <QString>
#include <array>

namespace limu {

struct Session;

enum class LookupOutcome {
    Found,       // a LeafTable part holds the id; the path may still be empty
    Missing,     // no part holds the id
    Unavailable, // no usable LeafTable part 1 arrived
};

struct CategoryLookup {
    LookupOutcome outcome = LookupOutcome::Unavailable;
    QString path;
};

// LeafTable parts 2 to 4 as far as searches have needed them. A single query starts with none;
// a batch run keeps one set for all its items, so that each part is fetched once. Only a text
// that holds the table's validity marker is kept: a part whose fetch failed is asked for again
// by the next search that needs it.
struct LaterLeafParts {
    std::array<QString, table_format::LeafTablePartCount - 1> texts; // empty: not in hand
};

// Searches the part 1 text already in hand, then parts 2, 3 and 4 in turn, each only while the
// id has not been found, fetching a part that later does not hold yet. A part whose fetch
// failed simply lacks the id.
LeafRecord SearchLeafParts(Session& session, const QString& part1Text, LaterLeafParts& later,
                           const QString& categoryId);

// The id's path from the category tables, fetched afresh for this call.
CategoryLookup LookupCategoryPath(Session& session, const QString& categoryId);

// The marketplace's category page of the id: the rules' category page address followed by the
// id, as a query value. When the page lacks the rules' category page marker the address goes
// to the login window first and the page is read once more.
QString ReadCategoryPage(Session& session, const QString& categoryId, const RuleTable& rules);

// The path cut from a category page: by the first path cut when the page marker is there, else
// by the second when its second marker is there, else empty; ">>" shown as "==>". Not trimmed.
QString CutCategoryPagePath(const QString& page, const RuleTable& rules);

// What a category page that marks its category frozen gives instead of a path.
QString FrozenCategoryText();

// The path the category page gives, or the frozen text when the page marks the category frozen,
// or the empty text.
QString LookupCategoryPage(Session& session, const QString& categoryId, const RuleTable& rules);

// The address that tells the report site the category of an item is wrong or missing; both ids
// are sent as query values, so nothing cut from a page can add keys.
QString ReportRequestAddress(const QString& itemId, const QString& categoryId, const QString& kind);

// Tells the report site that the tables lack the id; nothing is sent for an absent item id.
// The answer is not read.
void ReportMissingCategory(Session& session, const ItemId& itemId, const QString& categoryId);

// The category path of the single query: from the tables, or for an id they lack from the
// category page, which is then reported. Empty when nothing gave a path.
QString ResolveCategoryPath(Session& session, const QString& categoryId, const ItemId& itemId,
                            const RuleTable& rules);

} // namespace limu
