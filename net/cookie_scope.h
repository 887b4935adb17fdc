#pragma once

#include <QString>

namespace limu {

// True when host is domain itself or a name under it ("item.taobao.com" under "taobao.com",
// never "nottaobao.com"). An empty domain holds no host.
bool HostWithinDomain(const QString& host, const QString& domain);

// The captured cookies are the user's marketplace session: they may go only to hosts of the
// marketplace or of its mall.
bool CookieHeaderAllowed(const QString& host);

} // namespace limu
