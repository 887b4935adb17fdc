#include "net/fetch_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/fetch_page_utf8.h"
#include "net/http_get.h"
#include "net/revalidated_get.h"
#include "text/text_rules.h"

#include <algorithm>

namespace limu {

bool IsSecurityCheckPage(const QString& body, const QStringList& moreMarkers) {
    if (body.contains(config::SecurityCheckHost()) || body.contains(QStringLiteral("访问受限了")) ||
        body.contains(QStringLiteral("请提交验证码后继续")))
        return true;
    return std::any_of(moreMarkers.begin(), moreMarkers.end(), [&body](const QString& marker) {
        return !marker.isEmpty() && body.contains(marker);
    });
}

bool CheckStandsInTheWay(bool before, const FetchedPage& page, const QStringList& moreMarkers) {
    if (IsBlank(page.text))
        return before || page.outcome == FetchOutcome::Blocked;
    return IsSecurityCheckPage(page.text, moreMarkers);
}

FetchedPage HandOverBlockedPage(Session& session, const WebAddress& address,
                                const FetchedPage& fetched, const QStringList& moreMarkers) {
    if (address.text.contains(config::DetailSkipHost()))
        return fetched;
    if (address.onMarketHost && IsSecurityCheckPage(fetched.text, moreMarkers))
        return {BrowserCheck(session, address), FetchOutcome::Blocked};
    return fetched;
}

namespace {

using Get = HttpGetResult (*)(Session& session, const WebAddress& address, WaitMode waitMode);

HttpGetResult PlainGet(Session& session, const WebAddress& address, WaitMode waitMode) {
    return HttpGet(session, address, waitMode);
}

FetchedPage FetchPageBy(Get get, Session& session, const WebAddress& address, WaitMode waitMode,
                        const QStringList& moreMarkers) {
    if (IsBlank(address.text) || !address.text.contains(QLatin1String("http")))
        return {};
    const HttpGetResult got = get(session, address, waitMode);
    FetchedPage page;
    page.outcome = got.outcome;
    if (!got.body.isEmpty())
        page.text = DecodeWithCharset(got.body, QStringLiteral("GBK"));
    return HandOverBlockedPage(session, address, page, moreMarkers);
}

} // namespace

FetchedPage FetchPage(Session& session, const WebAddress& address, WaitMode waitMode,
                      const QStringList& moreMarkers) {
    return FetchPageBy(PlainGet, session, address, waitMode, moreMarkers);
}

FetchedPage FetchPage(Session& session, const QString& address, WaitMode waitMode,
                      const QStringList& moreMarkers) {
    return FetchPage(session, ParseWebAddress(SchemeRelativeToHttps(address)), waitMode,
                     moreMarkers);
}

FetchedPage FetchPageRevalidated(Session& session, const QString& address, WaitMode waitMode) {
    return FetchPageBy(RevalidatedGet, session, ParseWebAddress(SchemeRelativeToHttps(address)),
                       waitMode, {});
}

} // namespace limu
