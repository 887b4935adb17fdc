#pragma once

namespace limu {

struct Session;

// Brings the session's login window to the front when it is open; otherwise creates it, shows
// it and runs its load step. A build without the embedded browser (LIMU_WEB_ENGINE off) has no
// login window: it tells the user so instead (no_browser.cpp).
void ShowLoginWindow(Session& session);

// Makes session.showLoginWindow open the login window. Without the embedded browser it tells
// the user that there is none and reports that no window opened: the hand-over is refused, and
// later ones are refused at once (LoginWindowOpenCount jumps as at "不再弹窗").
void InstallLoginWindow(Session& session);

} // namespace limu
