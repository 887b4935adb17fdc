#pragma once

#include "bench/bench_process.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace limu::bench {

// Once the window's first paint has been handled and the loop is idle again, prints
// "<ms since launch> <resident bytes>" and ends the program.
inline int ReportWhenShown(QWidget& window, long long launchedNs) {
    QTimer::singleShot(0, &window, [launchedNs] {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const long long nowNs = now.tv_sec * 1000000000LL + now.tv_nsec;
        std::printf("%.1f %lld\n", double(nowNs - launchedNs) / 1e6, ResidentBytes());
        std::fflush(stdout);
        QApplication::exit(0);
    });
    return QApplication::exec();
}

} // namespace limu::bench
