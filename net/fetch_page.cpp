#include "net/fetch_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/cookie_scope.h"
#include "net/fetch_page_utf8.h"
#include "net/http_get.h"
#include "text/text_rules.h"

namespace limu {

bool IsSecurityCheckPage(const QString& body) {
    return body.contains(config::SecurityCheckHost()) ||
           body.contains(QStringLiteral("访问受限了")) ||
           body.contains(QStringLiteral("请提交验证码后继续"));
}

bool CheckStandsInTheWay(bool before, const QString& text, FetchOutcome outcome) {
    if (IsBlank(text))
        return before || outcome == FetchOutcome::Blocked;
    return IsSecurityCheckPage(text);
}

QString FetchPage(Session& session, const QString& requested, WaitMode waitMode,
                  FetchOutcome* outcome) {
    FetchOutcome ignored;
    FetchOutcome& ended = outcome ? *outcome : ignored;
    ended = FetchOutcome::NotWebAddress;
    const QString address = SchemeRelativeToHttps(requested);
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return {};

    const HttpGetResult got = HttpGet(session, address, waitMode);
    ended = got.outcome;
    const QString body =
        got.body.isEmpty() ? QString() : DecodeWithCharset(got.body, QStringLiteral("GBK"));

    if (address.contains(config::DetailSkipHost()))
        return body;
    if (OnMarketHost(address) && IsSecurityCheckPage(body)) {
        ended = FetchOutcome::Blocked;
        return BrowserCheck(session, address);
    }
    return body;
}

} // namespace limu
