#include "login/show_login_window.h"

#include "base/session.h"
#include "login/login_window.h"

#include <QApplication>

namespace limu {

namespace {

LoginWindow* OpenLoginWindow(const Session& session) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        auto* window = qobject_cast<LoginWindow*>(widget);
        if (window && &window->session() == &session && !window->closing())
            return window;
    }
    return nullptr;
}

} // namespace

void ShowLoginWindow(Session& session) {
    if (LoginWindow* open = OpenLoginWindow(session)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* window = new LoginWindow(session); // deletes itself when closed
    window->show();
    window->load();
}

void InstallLoginWindow(Session& session) {
    session.showLoginWindow = [&session] {
        ShowLoginWindow(session);
        return true;
    };
}

} // namespace limu
