#pragma once

// Inline: it builds the program's own session, and only tests that link the core include this.

#include "base/session.h"
#include "limu/config.h"
#include "tests/support/data_server_fixture.h"
#include "tests/support/scoped_config.h"

namespace limu::test {

// A fresh session with one loopback data server as its primary and fallback server and as the
// report site once listen() succeeds. Hand-overs are refused at once: no login window is
// installed, and the count has reached the limit; a test that lets one through lowers it and
// installs a window of its own. Going, it gives the program's configuration back last.
struct SessionOnDataServer {
    SessionOnDataServer() { session.state.LoginWindowOpenCount = LoginOpenCountLimit; }

    bool listen() {
        if (!data.listen())
            return false;
        session.state.PrimaryServerBase = data.base();
        session.state.FallbackServerBase = data.base();
        config::Active().ReportBase = data.base();
        return true;
    }

    // First, so that it is built before the others and gone after them.
    ScopedConfig restoreConfig;
    DataServerFixture data;
    Session session;
};

} // namespace limu::test
