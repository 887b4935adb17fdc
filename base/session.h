#pragma once

#include "base/clock.h"
#include "base/kept_answers.h"
#include "base/shared_cookie_jar.h"
#include "base/shared_state.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <functional>

namespace limu {

// Signals that the waits of the network routines wake on.
class SessionEvents : public QObject {
    Q_OBJECT
signals:
    // The login window has run its close step (LoginDoneMarker holds LoginDoneValue by now).
    void loginWindowClosed();
};

// Everything one run of the program shares: the SharedState record, the clock every time
// limit reads, the network access whose cookies the embedded browser shares, the table files
// kept for revalidation, and the hooks through which the core reaches the windows. Created
// once in main(), before any window.
struct Session {
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    SharedState state;
    Clock clock;
    QNetworkAccessManager network;
    SharedCookieJar* cookieJar; // owned by network
    SessionEvents events;
    // Table files the data server sent with validators; in memory only, used only when the
    // server answers that they are still current.
    KeptAnswers keptAnswers;

    // The hooks through which the core reaches the windows: set by the windows, empty in a
    // session without them.

    // Shows the login window: creates it (running its load step) when it is not open,
    // otherwise only raises it. False when the program has no login window to show (a build
    // without the embedded browser), once the user has been told so.
    std::function<bool()> showLoginWindow;

    // Follows an address in the main window's hidden browser until the document completes or
    // a minute has passed on the clock (then stopping it), and returns the browser's
    // location at that moment.
    std::function<QString(const QString& address)> followInHiddenBrowser;

    // Loads address in the main window's hidden browser and waits, every window live, until the
    // load has finished and found() holds for the page's rendered markup, or 15 seconds have
    // passed from the start of the load, or the program ends. Returns the rendered markup at that
    // moment (as the login window captures a page), empty when the browser holds no document.
    std::function<QString(const QString& address,
                          const std::function<bool(const QString& markup)>& found)>
        renderInHiddenBrowser;
};

} // namespace limu
