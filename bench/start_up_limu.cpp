// Start-up of the program as main() does it, to its idle main window: prints the time since
// the moment given as the first argument (nanoseconds of the real-time clock, taken by the
// caller just before starting this process) and the resident memory once the window shows.
#include "app/main_window.h"
#include "app/start_up.h"
#include "base/session.h"
#include "bench/bench_process.h"
#include "bench/start_up_report.h"
#include "limu/config.h"
#include "login/show_login_window.h"

#include <QApplication>
#include <QTcpServer>

int main(int argc, char* argv[]) {
    const long long launchedNs = argc > 1 ? std::atoll(argv[1]) : 0;
    QApplication application(argc, argv);
    // Both data servers refuse at once, as an unreachable server on a working network does;
    // a real server's answers would only add their own network time.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    limu::config::Active().FirstServerBase = closed;
    limu::config::Active().SecondServerBase = closed;

    limu::Session session;
    limu::InstallLoginWindow(session);
    limu::MainWindow window(session);
    if (!limu::StartUp(session, window))
        return 1;
    window.show();
    return limu::bench::ReportWhenShown(window, launchedNs);
}
