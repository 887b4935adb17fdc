#include "net/fetch_page.h"

#include "limu/config.h"
#include "net/browser_check.h"
#include "net/fetch_page_utf8.h"
#include "net/http_get.h"
#include "text/text_rules.h"

namespace limu {

namespace {

bool IsSecurityCheckPage(const QString& body) {
    return body.contains(config::SecurityCheckHost()) ||
           body.contains(QStringLiteral("访问受限了")) ||
           body.contains(QStringLiteral("请提交验证码后继续"));
}

} // namespace

QString FetchPage(Session& session, QString& address, int waitMode) {
    if (address.startsWith(QLatin1String("//")))
        address = QLatin1String("https://") + address.mid(2);
    if (IsBlank(address) || !address.contains(QLatin1String("http")))
        return {};

    const QByteArray bytes = HttpGetBody(session, address, waitMode);
    const QString body =
        bytes.isEmpty() ? QString() : DecodeWithCharset(bytes, QStringLiteral("GBK"));

    if (address.contains(config::DetailSkipHost()))
        return body;
    const bool marketAddress =
        address.contains(config::MarketDomain()) || address.contains(config::MallDomain());
    if (marketAddress && IsSecurityCheckPage(body))
        return BrowserCheck(session, address);
    return body;
}

} // namespace limu
