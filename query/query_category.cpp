#include "query/query_category.h"

#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "query/category_lookup.h"
#include "query/data_server.h"
#include "query/item_address.h"
#include "query/mobile_address.h"
#include "query/read_item_page.h"
#include "query/resolve_via_browser.h"
#include "query/rule_extensions.h"
#include "query/rule_table.h"
#include "text/text_rules.h"

namespace limu {

namespace {

struct ItemPage {
    QString text;
    bool blocked = false; // the marketplace's check stands where the page should be
};

// The item page, tried directly, then at the address the hidden browser ends on, then once
// more after the user had the chance to pass the marketplace's check in the login window.
// moreMarkers: the rules' further blocked-page markers.
ItemPage FetchItemPage(Session& session, const WebAddress& address,
                       const QStringList& moreMarkers) {
    ItemPage page;
    const auto took = [&](const FetchedPage& fetched) {
        page.text = fetched.text;
        page.blocked = CheckStandsInTheWay(page.blocked, fetched, moreMarkers);
    };
    took(FetchPage(session, address, WaitMode::OneMinute, moreMarkers));
    if (IsBlank(page.text))
        took(FetchPage(session, ResolveViaBrowser(session, address), WaitMode::OneMinute,
                       moreMarkers));
    if (IsBlank(page.text)) {
        BrowserCheck(session, address);
        took(FetchPage(session, address, WaitMode::OneMinute, moreMarkers));
    }
    return page;
}

PathReason ReasonOf(const QString& path, const QString& categoryId, bool blocked) {
    if (path == FrozenCategoryText())
        return PathReason::Frozen;
    if (!IsBlank(path))
        return PathReason::Found;
    if (blocked)
        return PathReason::NeedsLogin;
    return IsBlank(categoryId) ? PathReason::NoCategoryInPage : PathReason::NotInTables;
}

} // namespace

QueryResult QueryCategory(Session& session, const QString& input) {
    const RuleTable rules = FetchRuleTable(session);
    // From here on the address is the one fetched: a mobile address becomes the canonical one,
    // and one beginning with "//" its https form, which the item id is then cut from.
    const ItemAddress address = ParseItemAddress(RewriteMobileAddress(session, input, rules));
    const ItemPage page = FetchItemPage(session, address.web, MoreBlockedPageMarkers(rules));

    QueryResult result;
    if (IsBlank(page.text)) {
        result.reason = page.blocked ? PathReason::NeedsLogin : PathReason::PageNotOpened;
        return result;
    }
    result.pageRead = true;
    const ItemReading item = ReadItemPage(session, address.web, page.text, page.blocked, rules);
    result.title = item.title;
    result.path = ResolveCategoryPath(session, item.categoryId, address.itemId, rules);
    result.reason = ReasonOf(result.path, item.categoryId, page.blocked);
    return result;
}

} // namespace limu
