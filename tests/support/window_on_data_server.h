#pragma once

// Inline: it builds the program's own main window, and only tests that link the program's
// windows include this.

#include "app/main_window.h"
#include "tests/support/session_on_data_server.h"

namespace limu::test {

// The session on its loopback data server, and its main window, shown and idle. Going, it
// closes the window first, then the session, then the server, and gives the program's
// configuration back last.
struct WindowOnDataServer : SessionOnDataServer {
    WindowOnDataServer()
        : window(session) {
        window.SetIdle();
        window.show();
    }

    MainWindow window;
};

} // namespace limu::test
