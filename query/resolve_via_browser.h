#pragma once

#include "net/web_address.h"

#include <QString>

namespace limu {

struct Session;

// Follows address in the main window's hidden browser to where it ends (redirects, script
// hops) and returns the browser's location then (session.followInHiddenBrowser). An address
// not beginning with lower-case "http", and any address in a session without that browser,
// gives the empty text without touching a browser.
QString ResolveViaBrowser(Session& session, const WebAddress& address);

} // namespace limu
