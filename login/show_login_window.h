#pragma once

namespace limu {

struct Session;

// Brings the session's login window to the front when it is open; otherwise creates it, shows
// it and runs its load step.
void ShowLoginWindow(Session& session);

// Makes session.showLoginWindow open the login window.
void InstallLoginWindow(Session& session);

} // namespace limu
