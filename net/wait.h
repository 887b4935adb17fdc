#pragma once

#include "base/clock.h"

#include <QDateTime>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace limu {

enum class WaitResult {
    Done,      // the condition came true
    TimedOut,  // the limit passed with the condition still false
    Abandoned, // the program is ending: its event loops were told to exit
};

// The program's one way of waiting. It runs the message loop, so every window stays live,
// and sleeps until something it was told to wake on happens (a reply's signal, the login
// window's close, the end of the limit) instead of polling. Anything may run while it waits:
// callers must expect their windows and SharedState to change meanwhile.
//
// The limit is a duration read on the clock from the wait's construction: it has passed once
// the clock reads `limit` or more after the start, whatever the time of day it began at.
class Wait {
public:
    Wait(const Clock& clock, std::chrono::milliseconds limit);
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
    qint64 elapsedMs() const;

    const Clock& clock_;
    qint64 limitMs_;
    QDateTime start_;
    QObject context_;
    QEventLoop loop_;
    QTimer limitTimer_;
};

// True once a wait has seen the program's event loops told to exit (the last window closed).
bool ProgramEnding();

} // namespace limu
