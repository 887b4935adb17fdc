// The login window and the hidden browser of a build without the embedded browser
// (LIMU_WEB_ENGINE off, as with a Qt that has no Qt WebEngine). "登录淘宝" and the first
// hand-over to the login window say in one message that this build has none; the hand-over is
// refused, and so is every later one at once, as after "不再弹窗": a blocked page would
// otherwise bring the same message up at each of its tries, and a batch at each of its items.
// The hidden browser's hooks stay empty, so the core goes on as without a browser.

#include "base/message_box.h"
#include "base/session.h"
#include "login/hidden_browser.h"
#include "login/show_login_window.h"

#include <QApplication>
#include <algorithm>

namespace limu {

namespace {

void TellThereIsNoBrowser(Session& session) {
    ShowMessage(QApplication::activeWindow(),
                QStringLiteral("此版本没有内置浏览器，无法打开登录窗口。"));
    int& count = session.state.LoginWindowOpenCount;
    count = std::max(count, NoMorePopUpsCount);
}

} // namespace

void InstallLoginWindow(Session& session) {
    session.showLoginWindow = [&session] {
        TellThereIsNoBrowser(session);
        return false;
    };
}

void InstallHiddenBrowser(Session&, QWidget*) {
}

} // namespace limu
