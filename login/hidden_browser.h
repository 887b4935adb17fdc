#pragma once

class QWidget;

namespace limu {

struct Session;

// Points session.followInHiddenBrowser and session.renderInHiddenBrowser at the hidden browser
// of the program's browser process (BrowserHelper), which never shows a view; slot is the main
// window's place for it, whose window's close ends that process at once. A build without the
// embedded browser (LIMU_WEB_ENGINE off) leaves both hooks empty, so the core goes on as
// without a browser (no_browser.cpp).
void InstallHiddenBrowser(Session& session, QWidget* slot);

} // namespace limu
