#include "net/wait.h"

#include <QGuiApplication>
#include <algorithm>
#include <climits>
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

Wait::Wait(const Clock& clock, std::chrono::milliseconds limit)
    : clock_(clock)
    , limitMs_(limit.count())
    , start_(clock.now()) {
    limitTimer_.setSingleShot(true);
    limitTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limitTimer_, &QTimer::timeout, &context_, [this] { wake(); });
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

qint64 Wait::elapsedMs() const {
    return start_.msecsTo(clock_.now());
}

bool Wait::limitPassed() const {
    // A clock turned back by the limit or more (a corrected clock) ends the wait as one turned
    // forward does; otherwise a one-minute limit could last an hour.
    return std::abs(elapsedMs()) >= limitMs_;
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
        // A millisecond past the limit, so the limit test finds it passed. A clock set back
        // meanwhile makes the rest longer; the clock's change signal re-arms the timer then.
        limitTimer_.start(int(std::min<qint64>(limitMs_ - elapsedMs(), INT_MAX - 1)) + 1);
        const int code = loop_.exec();
        limitTimer_.stop();
        if (code != WakeCode) {
            programEnding = true;
            return done() ? WaitResult::Done : WaitResult::Abandoned;
        }
    }
}

} // namespace limu
