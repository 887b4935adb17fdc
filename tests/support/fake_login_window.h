#pragma once

// Inline: it works the program's own session, and only tests that link it include this.

#include "base/session.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace limu::test {

// Stands in for the login window on the session's hook, with the window's side of the
// hand-over: opening counts and remembers the address it navigates to; raising an open
// window does neither; closing writes marker, page and cookies, then tells the waits.
class FakeLoginWindow {
public:
    explicit FakeLoginWindow(Session& session)
        : session_(session) {
        session_.showLoginWindow = [this] {
            show();
            return true;
        };
    }

    // closeAfterMs < 0: the window stays open until close() is called.
    int closeAfterMs = 10;
    // The user closes the window on a page that is no item page (the check once more).
    bool capturesNothing = false;
    int shows = 0;
    bool open = false;
    QString shownAddress; // what the window navigated to when it opened

    QString pageFor(const QString& address) const { return QStringLiteral("captured:") + address; }

    void show() {
        ++shows;
        if (open)
            return;
        open = true;
        ++session_.state.LoginWindowOpenCount;
        shownAddress = session_.state.LoginTargetAddress;
        if (closeAfterMs >= 0)
            QTimer::singleShot(closeAfterMs, &context_, [this] { close(); });
    }

    void close() {
        open = false;
        session_.state.LoginDoneMarker = QStringLiteral("ieok");
        session_.state.CapturedPageHtml = capturesNothing ? QString() : pageFor(shownAddress);
        QNetworkCookie cookie("t", "1");
        cookie.setDomain(QStringLiteral(".taobao.com"));
        session_.state.CapturedCookies = {cookie};
        emit session_.events.loginWindowClosed();
    }

private:
    Session& session_;
    QObject context_;
};

} // namespace limu::test
