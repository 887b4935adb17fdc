#pragma once

// Inline: it builds the program's own main window, and only tests that link the program's
// windows include this.

#include "app/main_window.h"
#include "base/session.h"
#include "limu/config.h"
#include "tests/support/data_server_fixture.h"

namespace limu::test {

// A fresh session and its main window, shown and idle, with one loopback data server as both
// its primary and its fallback server once listen() succeeds. Going, it closes the window,
// then the session, then the server, and gives the program's configuration back last.
struct WindowOnDataServer {
    WindowOnDataServer()
        : window(session) {
        window.SetIdle();
        window.show();
    }

    bool listen() {
        if (!data.listen())
            return false;
        session.state.PrimaryServerBase = data.base();
        session.state.FallbackServerBase = data.base();
        return true;
    }

    // First, so that it is built before the others and gone after them.
    struct ConfigRestore {
        config::Values saved = config::Active();
        ~ConfigRestore() { config::Active() = saved; }
    } restoreConfig;
    DataServerFixture data;
    Session session;
    MainWindow window;
};

} // namespace limu::test
