#pragma once

#include <QString>
#include <functional>

namespace limu {

struct Session;
class WebBrowser;

// Loads address in browser (silent) and waits, every window live, until the load has finished
// and found() holds for the rendered markup, or 15 seconds of the session's clock have passed
// since the load began (a load still running then is stopped), or the program ends. Returns
// the markup at that moment as the login window captures a page (CapturePageHtml).
QString RenderAddress(Session& session, WebBrowser& browser, const QString& address,
                      const std::function<bool(const QString& markup)>& found);

} // namespace limu
