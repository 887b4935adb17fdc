#include "net/cookie_scope.h"

#include "limu/config.h"
#include "text/text_rules.h"

#include <QUrl>

namespace limu {

bool HostWithinDomain(const QString& host, const QString& domain) {
    if (domain.isEmpty())
        return false;
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

bool CookieHeaderAllowed(const QString& host) {
    return HostWithinDomain(host, config::MarketDomain()) ||
           HostWithinDomain(host, config::MallDomain());
}

bool OnMarketHost(const QString& address) {
    const QUrl url(TrimBlanks(address));
    return url.isValid() && CookieHeaderAllowed(url.host());
}

} // namespace limu
