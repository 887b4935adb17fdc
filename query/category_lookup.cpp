#include "query/category_lookup.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "net/fetch_page_utf8.h"
#include "query/data_server.h"
#include "query/server_protocol.h"
#include "query/table_format.h"
#include "query/table_text.h"
#include "text/marker_cuts.h"

#include <QUrl>
#include <iterator>
#include <tuple>

namespace limu {

namespace tf = table_format;

namespace {

QString QueryValue(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ShownPath(QString cut) {
    return cut.replace(QLatin1String(">>"), QLatin1String("==>"));
}

} // namespace

LeafRecord SearchLeafParts(Session& session, const QString& part1Text, LaterLeafParts& later,
                           const QString& categoryId) {
    static constexpr CategoryTable LaterParts[] = {CategoryTable::Leaf2, CategoryTable::Leaf3,
                                                   CategoryTable::Leaf4};
    static_assert(std::size(LaterParts) == std::tuple_size_v<decltype(later.texts)>);
    LeafRecord record = FindLeafRecord(part1Text, categoryId);
    for (size_t i = 0; i < later.texts.size() && !record.found; ++i) {
        QString text = later.texts[i];
        if (text.isEmpty()) {
            text = FetchCategoryTable(session, LaterParts[i]);
            if (text.contains(tf::LeafTableMarker))
                later.texts[i] = text;
        }
        record = FindLeafRecord(text, categoryId);
    }
    return record;
}

CategoryLookup LookupCategoryPath(Session& session, const QString& categoryId) {
    const QString prefixTable = FetchCategoryTable(session, CategoryTable::Prefix);
    const QString part1 = FetchCategoryTable(session, CategoryTable::Leaf1);
    if (!part1.contains(tf::LeafTableMarker))
        return {LookupOutcome::Unavailable, {}};

    LaterLeafParts later;
    const LeafRecord record = SearchLeafParts(session, part1, later, categoryId);
    if (!record.found)
        return {LookupOutcome::Missing, {}};
    if (!record.complete)
        return {LookupOutcome::Found, {}};
    return {LookupOutcome::Found, CategoryPathText(LookupPrefix(prefixTable, record.prefixKey),
                                                   DecodeTableText(record.leafText))};
}

QString ReadCategoryPage(Session& session, const QString& categoryId, const RuleTable& rules) {
    const QString address = rules[rule_slot::CategoryPageAddress] + QueryValue(categoryId);
    QString page = FetchPageUtf8(session, address, WaitMode::OneMinute).text;
    if (!ContainsMarker(page, rules[rule_slot::CategoryPageMarker])) {
        // Only lets the user pass the marketplace's check; the page read after it counts.
        BrowserCheck(session, address);
        page = FetchPageUtf8(session, address, WaitMode::OneMinute).text;
    }
    return page;
}

QString CutCategoryPagePath(const QString& page, const RuleTable& rules) {
    if (ContainsMarker(page, rules[rule_slot::CategoryPageMarker]))
        return ShownPath(CutBySlots(page, rules, rule_slot::FirstPathCut));
    if (ContainsMarker(page, rules[rule_slot::SecondPathMarker]))
        return ShownPath(CutBySlots(page, rules, rule_slot::SecondPathCut));
    return {};
}

QString FrozenCategoryText() {
    return QStringLiteral("该类目已被冻结，现在不能发布商品，原商品是以前发布的");
}

QString LookupCategoryPage(Session& session, const QString& categoryId, const RuleTable& rules) {
    const QString page = ReadCategoryPage(session, categoryId, rules);
    if (ContainsMarker(page, rules[rule_slot::FrozenMarker]))
        return FrozenCategoryText();
    return CutCategoryPagePath(page, rules);
}

QString ReportRequestAddress(const QString& itemId, const QString& categoryId,
                             const QString& kind) {
    return config::ReportBase() + protocol::ReportPath + QStringLiteral("?id=") +
           QueryValue(itemId) + QStringLiteral("&lmid=") + QueryValue(categoryId) +
           QStringLiteral("&ws=") + protocol::ReportSource + QStringLiteral("&f=") + kind;
}

void ReportMissingCategory(Session& session, const ItemId& itemId, const QString& categoryId) {
    if (!itemId)
        return;
    QString address = ReportRequestAddress(*itemId, categoryId, protocol::NoCategoryKind);
    FetchPage(session, address, WaitMode::OneMinute);
}

QString ResolveCategoryPath(Session& session, const QString& categoryId, const ItemId& itemId,
                            const RuleTable& rules) {
    const CategoryLookup lookup = LookupCategoryPath(session, categoryId);
    if (lookup.outcome != LookupOutcome::Missing)
        return lookup.path;
    const QString path = LookupCategoryPage(session, categoryId, rules);
    ReportMissingCategory(session, itemId, categoryId);
    return path;
}

} // namespace limu
