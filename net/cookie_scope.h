#pragma once

#include <QString>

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

} // namespace limu
