#pragma once

#include "bench/bench_process.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace limu::bench {

// Nanoseconds of the real-time clock: the driver takes the launch moment on this clock before
// it starts the process, and hands it over in LIMU_BENCH_LAUNCHED_NS.
inline long long RealTimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// Watches the application for the first paint of a top-level window. Once that paint has been
// handled, the loop is idle again and the process has done its network work (ready()), prints
// "<ms from launch to the paint> <resident bytes> <threads>" and ends the program.
class ShownReport : public QObject {
public:
    explicit ShownReport(QObject* parent)
        : QObject(parent)
        , launchedNs_(std::atoll(qgetenv("LIMU_BENCH_LAUNCHED_NS").constData())) {
        qApp->installEventFilter(this);
    }

    // The process's own network work is over (the bare window's one request).
    void ready() {
        ready_ = true;
        reportIfDone();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && shownNs_ == 0 && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            shownNs_ = RealTimeNs();
            QTimer::singleShot(0, this, [this] { reportIfDone(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void reportIfDone() {
        if (!ready_ || shownNs_ == 0 || reported_)
            return;
        reported_ = true;
        std::printf("%.1f %lld %d\n", double(shownNs_ - launchedNs_) / 1e6, ResidentBytes(),
                    ThreadCount());
        std::fflush(stdout);
        QApplication::exit(0);
    }

    long long launchedNs_;
    long long shownNs_ = 0;
    bool ready_ = false;
    bool reported_ = false;
};

} // namespace limu::bench
