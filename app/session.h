#pragma once

#include "app/shared_state.h"
#include "net/clock.h"
#include "net/shared_cookie_jar.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <functional>

namespace limu {

// Signals that the waits of the network routines wake on.
class SessionEvents : public QObject {
    Q_OBJECT
signals:
    // The login window has run its close step (LoginDoneMarker is "ieok" by now).
    void loginWindowClosed();
};

// Everything one run of the program shares: the SharedState record, the clock every time
// limit reads, the network access whose cookies the embedded browser shares, and the hooks
// through which the core reaches the windows. Created once in main(), before any window.
struct Session {
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SharedState state;
    Clock clock;
    QNetworkAccessManager network;
    SharedCookieJar* cookieJar; // owned by network
    SessionEvents events;

    // Shows the login window: creates it (running its load step) when it is not open,
    // otherwise only raises it. Set by the windows; empty in a session without them.
    std::function<void()> showLoginWindow;
};

} // namespace limu
