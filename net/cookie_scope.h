#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

namespace limu {

// True when host is domain itself or a name under it ("item.taobao.com" under "taobao.com",
// never "nottaobao.com"). An empty domain holds no host.
bool HostWithinDomain(const QString& host, const QString& domain);

// The captured cookies are the user's marketplace session: they may go only to hosts of the
// marketplace or of its mall.
bool CookieHeaderAllowed(const QString& host);

// True when the host of address, read as a web address, is one of the marketplace's or its
// mall's (CookieHeaderAllowed). Only such addresses are handed to the login window or fetched
// with the user's cookies: "http://127.0.0.1/item.htm?from=taobao.com" names another site,
// although the domain stands in its text.
bool OnMarketHost(const QString& address);

// The cookies among these that belong to the marketplace or its mall: those whose domain (a
// host, or a domain with its leading dot) is within MarketDomain or MallDomain.
QList<QNetworkCookie> MarketCookies(const QList<QNetworkCookie>& cookies);

// The Cookie header that carries these cookies to url: for a host of the marketplace or its
// mall only (CookieHeaderAllowed), and of the cookies only those a cookie jar would send there.
// Empty when none goes.
QByteArray CookieHeaderFor(const QList<QNetworkCookie>& cookies, const QUrl& url);

} // namespace limu
