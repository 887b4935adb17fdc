#pragma once

#include "net/web_address.h"

#include <QString>

namespace limu {

struct Session;

// Hands address to the login window and waits, with every window live, until the user has
// closed it, then returns the page the window showed at that moment (CapturedPageHtml).
// Refused, with the empty text and no window, once LoginWindowOpenCount has reached 99, for
// an address not beginning with lower-case "http" or not on a host of the marketplace or its
// mall (OnMarketHost), in a session without windows, or once the program is ending. Refused
// as well, the address kept as LoginTargetAddress, when the program has no login window to
// show (showLoginWindow says so). Also empty when the user leaves the window open for 30
// minutes: CapturedPageHtml would then still hold the page of an earlier hand-over, not one of
// this address.
QString BrowserCheck(Session& session, const WebAddress& address);
QString BrowserCheck(Session& session, const QString& address);

} // namespace limu
