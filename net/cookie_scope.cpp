#include "net/cookie_scope.h"

#include "limu/config.h"
#include "net/web_address.h"
#include "text/text_rules.h"

#include <QNetworkCookieJar>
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
    return ParseWebAddress(address).onMarketHost;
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

QByteArray CookieHeaderFor(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    if (!CookieHeaderAllowed(url.host()))
        return {};
    // A jar of their own applies the rules a browser keeps: domain and host, path, Secure
    // (https only) and expiry, the longer paths first.
    QNetworkCookieJar jar;
    for (const QNetworkCookie& cookie : cookies)
        jar.insertCookie(cookie);
    QList<QByteArray> pairs;
    const QList<QNetworkCookie> sent = jar.cookiesForUrl(url);
    for (const QNetworkCookie& cookie : sent)
        pairs.append(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return pairs.join("; ");
}

} // namespace limu
