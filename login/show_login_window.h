#pragma once

namespace limu {

struct Session;

// Makes session.showLoginWindow open the login window, which runs in the program's browser
// process (limu-browser, started at the first need: BrowserHelper). Without the embedded
// browser (LIMU_WEB_ENGINE off), or when that process cannot start, it tells the user that
// there is none and reports that no window opened: the hand-over is refused, and later ones
// are refused at once (LoginWindowOpenCount jumps as at "不再弹窗").
void InstallLoginWindow(Session& session);

} // namespace limu
