/*
 * Fetches one item's page in up to three attempts, stopping at the first that yields non-blank
 * text. Between the first and the second, the user is sent through BrowserCheck; the last goes
 * through FetchPageWithCookie with the market home page.
 */
#include "batch/batch_item_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/fetch_page.h"
#include "net/fetch_page_with_cookie.h"
#include "text/text_rules.h"

namespace limu {

BatchItemPage FetchBatchItemPage(Session& session, const QString& address,
                                 const QStringList& moreMarkers) {
    BatchItemPage page;
    FetchOutcome outcome = FetchOutcome::NotWebAddress;
    page.text = FetchPage(session, address, WaitMode::OneMinute, &outcome, moreMarkers);
    page.blocked = CheckStandsInTheWay(false, page.text, outcome, moreMarkers);
    if (!IsBlank(page.text))
        return page;
    // Only lets the user pass the check; the page captured there is not the item's page.
    BrowserCheck(session, address);
    page.text = FetchPage(session, address, WaitMode::OneMinute, &outcome, moreMarkers);
    // The verdict on the attempt before goes in as first argument, while text and outcome are
    // simply overwritten.
    page.blocked = CheckStandsInTheWay(page.blocked, page.text, outcome, moreMarkers);
    if (!IsBlank(page.text))
        return page;
    page.text = FetchPageWithCookie(session, address, config::MarketHomePage(), &outcome);
    page.blocked = CheckStandsInTheWay(page.blocked, page.text, outcome, moreMarkers);
    return page;
}

} // namespace limu
