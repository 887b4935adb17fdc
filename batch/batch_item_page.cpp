#include "batch/batch_item_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "net/fetch_page_with_cookie.h"
#include "text/text_rules.h"

namespace limu {

BatchItemPage FetchBatchItemPage(Session& session, const WebAddress& address,
                                 const QStringList& moreMarkers) {
    BatchItemPage page;
    const auto took = [&](const FetchedPage& fetched) {
        page.text = fetched.text;
        page.blocked = CheckStandsInTheWay(page.blocked, fetched, moreMarkers);
        return !IsBlank(page.text);
    };
    if (took(FetchPage(session, address, WaitMode::OneMinute, moreMarkers)))
        return page;
    // Only lets the user pass the check; the page captured there is not the item's page.
    BrowserCheck(session, address);
    if (took(FetchPage(session, address, WaitMode::OneMinute, moreMarkers)))
        return page;
    took(FetchPageWithCookie(session, address, config::MarketHomePage()));
    return page;
}

} // namespace limu
