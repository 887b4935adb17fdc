#include "batch/batch_item_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "net/fetch_page_with_cookie.h"
#include "text/text_rules.h"

namespace limu {

QString FetchBatchItemPage(Session& session, const QString& address) {
    QString fetchAddress = address; // the fetch may rewrite it; the row keeps the imported one
    QString page = FetchPage(session, fetchAddress, wait_mode::OneMinute);
    if (!IsBlank(page))
        return page;
    // Only lets the user pass the check; the page captured there is not the item's page.
    BrowserCheck(session, address);
    fetchAddress = address;
    page = FetchPage(session, fetchAddress, wait_mode::OneMinute);
    if (!IsBlank(page))
        return page;
    return FetchPageWithCookie(session, address, config::MarketHomePage());
}

} // namespace limu
