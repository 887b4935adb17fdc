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

QList<QNetworkCookie> MarketCookies(const QList<QNetworkCookie>& cookies) {
    QList<QNetworkCookie> market;
    for (const QNetworkCookie& cookie : cookies) {
        QString domain = cookie.domain();
        if (domain.startsWith(QLatin1Char('.')))
            domain.remove(0, 1);
        if (CookieHeaderAllowed(domain))
            market.append(cookie);
    }
    return market;
}

QByteArray CookieHeader(const QList<QNetworkCookie>& cookies) {
    QList<QByteArray> pairs;
    for (const QNetworkCookie& cookie : cookies)
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return pairs.join("; ");
}

} // namespace limu
