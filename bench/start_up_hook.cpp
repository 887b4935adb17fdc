// Linked into start_up_limu beside the program's own main(): points the program at the data
// server the driver runs (LIMU_BENCH_SERVER, both bases) and reports the first paint of its
// main window (ShownReport). Runs as the application object is made, so main() runs whole and
// unchanged, application attributes included.
#include "bench/start_up_report.h"
#include "limu/config.h"

#include <QCoreApplication>

namespace {

void InstallBenchHook() {
    const QString base = QString::fromLocal8Bit(qgetenv("LIMU_BENCH_SERVER"));
    limu::config::Active().FirstServerBase = base;
    limu::config::Active().SecondServerBase = base;
    // Start-up's requests are over before main() shows the window.
    (new limu::bench::ShownReport(QCoreApplication::instance()))->ready();
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallBenchHook)
