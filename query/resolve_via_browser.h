#pragma once

#include <QString>

namespace limu {

struct Session;
class WebBrowser;

// Follows address in browser to where it ends (redirects, script hops) and returns the
// browser's location then. Waits for the document to complete until the next minute of the
// session's clock has begun, and stops the browser if it has not. An address beginning with
// "//" is read as https; anything else not beginning with lower-case "http" gives the empty
// text without touching the browser.
QString ResolveViaBrowser(Session& session, WebBrowser& browser, QString address);

} // namespace limu
