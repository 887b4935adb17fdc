#include "login/in_process_browser.h"

#include "base/session.h"
#include "login/follow_address.h"
#include "login/login_window.h"
#include "login/render_address.h"
#include "login/web_browser.h"

#include <QApplication>
#include <QPointer>
#include <memory>

namespace limu {

LoginWindow* OpenLoginWindow(const Session& session) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* widget : windows) {
        auto* window = qobject_cast<LoginWindow*>(widget);
        if (window && &window->session() == &session && !window->closing())
            return window;
    }
    return nullptr;
}

LoginWindow* ShowLoginWindow(Session& session) {
    if (LoginWindow* open = OpenLoginWindow(session)) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return open;
    }
    auto* window = new LoginWindow(session); // deletes itself when closed
    window->show();
    window->load();
    return window;
}

void InstallInProcessLoginWindow(Session& session) {
    session.showLoginWindow = [&session] {
        ShowLoginWindow(session);
        return true;
    };
}

void InstallInProcessHiddenBrowser(Session& session, QObject* slot) {
    const auto made = std::make_shared<QPointer<WebBrowser>>();
    const auto browser = [&session, slot, made]() -> WebBrowser& {
        if (!*made)
            *made = new WebBrowser(session, slot);
        return **made;
    };
    session.followInHiddenBrowser = [&session, browser](const QString& address) {
        return FollowAddress(session, browser(), address);
    };
    using Found = std::function<bool(const QString& markup)>;
    session.renderInHiddenBrowser = [&session, browser](const QString& address,
                                                        const Found& found) {
        return RenderAddress(session, browser(), address, found);
    };
}

} // namespace limu
