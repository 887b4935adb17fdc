#pragma once

class QObject;

namespace limu {

struct Session;
class LoginWindow;

// The embedded browser in the process that runs it: limu-browser, and the browser's own tests.
// The program itself reaches it through its browser process (show_login_window.h,
// hidden_browser.h).

// The session's login window when one is open and not on its way out, else null.
LoginWindow* OpenLoginWindow(const Session& session);

// Brings the session's login window to the front when it is open; otherwise creates it, shows
// it and runs its load step. Returns the window.
LoginWindow* ShowLoginWindow(Session& session);

// Makes session.showLoginWindow open the login window here.
void InstallInProcessLoginWindow(Session& session);

// Points session.followInHiddenBrowser and session.renderInHiddenBrowser at one hidden browser
// (FollowAddress, RenderAddress), a child of slot made on first use, since a browser costs much
// memory once it browses. It never shows a view. slot must outlive the hooks: whoever owns it
// empties them first.
void InstallInProcessHiddenBrowser(Session& session, QObject* slot);

} // namespace limu
