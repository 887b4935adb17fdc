#include "net/wait.h"

#include <QGuiApplication>
#include <cstdlib>

namespace limu {

namespace {

// Our own exit code for the local loop; anything else means QCoreApplication::exit() reached
// it (which exits every loop of the thread) or that the thread is quitting already.
constexpr int WakeCode = 0x4c4d;

bool programEnding = false;

} // namespace

bool ProgramEnding() {
    return programEnding;
}

Wait::Wait(const Clock& clock, ClockUnit unit, int limit)
    : clock_(clock)
    , unit_(unit)
    , limit_(limit)
    , startCount_(UnitCount(clock.now(), unit)) {
    boundaryTimer_.setSingleShot(true);
    boundaryTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&boundaryTimer_, &QTimer::timeout, &context_, [this] { wake(); });
    QObject::connect(&clock, &Clock::changed, &context_, [this] { wake(); });
    // The last window closing posts the program's quit, and every event loop that starts
    // throws a posted quit away: a wait begun after it would keep a program without windows
    // running. So the program counts as ending from that moment on, and no later wait runs
    // a loop of its own that could swallow the quit. A loop already running delivers it.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::lastWindowClosed, &context_, [] {
            if (QGuiApplication::quitOnLastWindowClosed())
                programEnding = true;
        });
    }
}

bool Wait::limitPassed() const {
    // A clock turned back (summer time ending, a corrected clock) ends the wait as one turned
    // forward does; otherwise a one-minute limit could last an hour.
    return std::abs(UnitCount(clock_.now(), unit_) - startCount_) >= limit_;
}

void Wait::wake() {
    if (loop_.isRunning())
        loop_.exit(WakeCode);
}

WaitResult Wait::until(const std::function<bool()>& done) {
    for (;;) {
        if (done())
            return WaitResult::Done;
        if (limitPassed())
            return WaitResult::TimedOut;
        if (programEnding)
            return WaitResult::Abandoned;
        // A few milliseconds past the boundary, so the limit test sees the new unit.
        boundaryTimer_.start(int(MsToNextBoundary(clock_.now(), unit_)) + 2);
        const int code = loop_.exec();
        boundaryTimer_.stop();
        if (code != WakeCode) {
            programEnding = true;
            return done() ? WaitResult::Done : WaitResult::Abandoned;
        }
    }
}

} // namespace limu
