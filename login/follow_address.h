#pragma once

#include <QString>

namespace limu {

struct Session;
class WebBrowser;

// Navigates browser (silent) to address and waits, every window live, until its document
// completes or a minute has passed on the session's clock, stopping it then. Returns
// the browser's location at that moment, whether the page completed or was stopped.
QString FollowAddress(Session& session, WebBrowser& browser, const QString& address);

} // namespace limu
