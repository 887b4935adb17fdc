#pragma once

#include "base/clock.h"

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>

namespace limu {

enum class WaitResult {
    Done,      // the condition came true
    TimedOut,  // the limit passed with the condition still false
    Abandoned, // the program is ending: its event loops were told to exit
};

// The program's one way of waiting. It runs the message loop, so every window stays live,
// and sleeps until something it was told to wake on happens (a reply's signal, the login
// window's close, the next boundary of the clock unit) instead of polling. Anything may run
// while it waits: callers must expect their windows and SharedState to change meanwhile.
//
// The limit counts clock-unit boundaries: it has passed once the clock's unit count differs
// from the one noted at construction by `limit` or more.
class Wait {
public:
    Wait(const Clock& clock, ClockUnit unit, int limit);
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    // Re-test the condition whenever sender emits signal.
    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context_, [this] { wake(); });
    }

    // Runs the message loop until done() is true, the limit has passed or the program ends.
    // A condition that is true when the limit is found passed still counts as done.
    WaitResult until(const std::function<bool()>& done);

    bool limitPassed() const;

private:
    void wake();

    const Clock& clock_;
    ClockUnit unit_;
    int limit_;
    qint64 startCount_;
    QObject context_;
    QEventLoop loop_;
    QTimer boundaryTimer_;
};

// True once a wait has seen the program's event loops told to exit (the last window closed).
bool ProgramEnding();

} // namespace limu
