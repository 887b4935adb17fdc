#include "net/fetch_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/cookie_scope.h"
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

bool CheckStandsInTheWay(bool before, const QString& text, FetchOutcome outcome,
                         const QStringList& moreMarkers) {
    if (IsBlank(text))
        return before || outcome == FetchOutcome::Blocked;
    return IsSecurityCheckPage(text, moreMarkers);
}

QString HandOverBlockedPage(Session& session, const QString& requested, const QString& body,
                            const QStringList& moreMarkers, FetchOutcome* outcome) {
    const QString address = SchemeRelativeToHttps(requested);
    if (address.contains(config::DetailSkipHost()))
        return body;
    if (OnMarketHost(address) && IsSecurityCheckPage(body, moreMarkers)) {
        if (outcome)
            *outcome = FetchOutcome::Blocked;
        return BrowserCheck(session, address);
    }
    return body;
}

namespace {

using Get = HttpGetResult (*)(Session& session, const QString& address, WaitMode waitMode);

HttpGetResult PlainGet(Session& session, const QString& address, WaitMode waitMode) {
    return HttpGet(session, address, waitMode);
}

QString FetchPageBy(Get get, Session& session, const QString& requested, WaitMode waitMode,
                    FetchOutcome* outcome, const QStringList& moreMarkers) {
    FetchOutcome ignored;
    FetchOutcome& ended = outcome ? *outcome : ignored;
    ended = FetchOutcome::NotWebAddress;
    const QString address = SchemeRelativeToHttps(requested);
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return {};

    const HttpGetResult got = get(session, address, waitMode);
    ended = got.outcome;
    const QString body =
        got.body.isEmpty() ? QString() : DecodeWithCharset(got.body, QStringLiteral("GBK"));
    return HandOverBlockedPage(session, address, body, moreMarkers, &ended);
}

} // namespace

QString FetchPage(Session& session, const QString& address, WaitMode waitMode,
                  FetchOutcome* outcome, const QStringList& moreMarkers) {
    return FetchPageBy(PlainGet, session, address, waitMode, outcome, moreMarkers);
}

QString FetchPageRevalidated(Session& session, const QString& address, WaitMode waitMode,
                             FetchOutcome* outcome) {
    return FetchPageBy(RevalidatedGet, session, address, waitMode, outcome, {});
}

} // namespace limu
