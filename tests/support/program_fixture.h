#pragma once

// Inline: it builds the program's own main window, and only tests that link the program's
// windows include this.

#include "app/main_window.h"
#include "base/session.h"
#include "limu/config.h"
#include "tests/support/message_recorder.h"
#include "tests/support/program_windows.h"
#include "tests/support/scoped_config.h"

#include <memory>

namespace limu::test {

// Points the program at a data server and the demo's marketplace pages (tools/demo/site),
// dataServer and market both "http://host:port/": the addresses tools/demo/run-demo.sh builds
// the program with. The marketplace's domain is left to the caller.
inline void PointAtDemoSite(config::Values& values, const QString& dataServer,
                            const QString& market) {
    values.FirstServerBase = dataServer;
    values.SecondServerBase = dataServer;
    values.ReportBase = dataServer;
    values.DownloadPageUrl = dataServer + QStringLiteral("tblm.asp");
    values.CompanionSoftwarePage = dataServer + QStringLiteral("derezura.html");
    values.ItemPageBase = market + QStringLiteral("demo/item.taobao.com/");
    values.LoginPageAddress = market + QStringLiteral("demo/login.htm");
    values.MarketHomePage = market + QStringLiteral("demo/index.htm");
}

// The whole program, its session and its main window, for the tests that run it from its
// start-up on against servers they start themselves. A test class derives from it beside
// QObject; its initTestCase() starts the servers, sets the configuration through config_ and
// ends with startProgram(); its cleanupTestCase() calls stopProgram().
class ProgramFixture {
protected:
    // From now on every message is recorded. The session refuses hand-overs at once: the
    // login window opens only where a test lets it, and elsewhere one would be a fault that
    // waits for a user who is not there. The main window is made, not shown.
    void startProgram() {
        messages_.start();
        session_ = std::make_unique<Session>();
        session_->state.LoginWindowOpenCount = LoginOpenCountLimit;
        window_ = std::make_unique<MainWindow>(*session_);
    }

    // Throws away the results tables, then the window and the session; gives the message
    // boxes and the configuration back. Safe when startProgram() never ran.
    void stopProgram() {
        DeleteResultsWindows();
        window_.reset();
        session_.reset();
        messages_.stop();
        config_.restore();
    }

    ScopedConfig config_;
    MessageRecorder messages_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace limu::test
