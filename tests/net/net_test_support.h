#pragma once

#include "app/session.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

namespace limu::test {

// A reading of the test clock on a fixed day.
inline QDateTime At(int hour, int minute, int second, int ms = 0) {
    return QDateTime(QDate(2026, 12, 22), QTime(hour, minute, second, ms));
}

// A loopback port nobody listens on: connections to it are refused at once.
inline quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Stands in for the login window on the session's hook, with the window's side of the
// hand-over: opening counts and remembers the address it navigates to; raising an open
// window does neither; closing writes marker, page and cookies, then tells the waits.
class FakeLoginWindow {
public:
    explicit FakeLoginWindow(Session& session)
        : session_(session) {
        session_.showLoginWindow = [this] { show(); };
    }

    // closeAfterMs < 0: the window stays open until close() is called.
    int closeAfterMs = 10;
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
        session_.state.CapturedPageHtml = pageFor(shownAddress);
        session_.state.CapturedCookies = QStringLiteral("t=1");
        emit session_.events.loginWindowClosed();
    }

private:
    Session& session_;
    QObject context_;
};

} // namespace limu::test
