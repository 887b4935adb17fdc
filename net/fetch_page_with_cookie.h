#pragma once

#include "net/fetch_outcome.h"
#include "net/web_address.h"

#include <QString>

namespace limu {

struct Session;

// Fetches address the way a desktop browser asks for a page: browser-like headers, the named
// referer and, for marketplace and mall hosts only, those of the cookies the login window
// captured (CapturedCookies) that a browser would send there: their domain, path, Secure flag
// and expiry decide (CookieHeaderFor). An address on another host is not fetched
// (OnMarketHost). Keeps off the shared cookie jar. Redirects are followed hop by hop, and every
// hop decides the cookie afresh, so they never reach another host. The text is read in the
// charset the response declares (see DecodeResponseText). Empty for an address without "ttp",
// a failed transfer, a redirect loop or a wait past its limits (a minute without a byte from
// the peer, or three minutes in all); the outcome says which.
FetchedPage FetchPageWithCookie(Session& session, const WebAddress& address,
                                const QString& referer);

} // namespace limu
