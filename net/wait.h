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
// the clock reads `limit` or more after the start, whatever the time of day it began at. A wait
// may also limit silence: it then ends, too, once the clock has gone that long without a sign
// of life (a peer's bytes, say), however long the whole wait still had to run.
class Wait {
public:
    Wait(const Clock& clock, std::chrono::milliseconds limit);
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    // Re-test the condition whenever sender emits signal.
    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context_, [this] { wake(); });
    }

    // Also ends the wait once the clock reads `limit` or more after the last sign of life, or
    // after this call while none has come since: the silence is counted afresh from now.
    void limitSilence(std::chrono::milliseconds limit);

    // Count each emission of signal as a sign of life. It need not wake the wait: the timer set
    // for the silence's old end wakes it, finds the limit moved on and is set again.
    template <typename Sender, typename Signal> void heardOn(const Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &context_, [this] { lastHeard_ = clock_.now(); });
    }

    // Runs the message loop until done() is true, the limit has passed or the program ends.
    // A condition that is true when the limit is found passed still counts as done.
    WaitResult until(const std::function<bool()>& done);

    // The whole limit or the silence limit has passed.
    bool limitPassed() const;

private:
    void wake();
    qint64 elapsedMs() const;
    qint64 silentMs() const;
    qint64 remainingMs() const;

    const Clock& clock_;
    qint64 limitMs_;
    QDateTime start_;
    qint64 silenceLimitMs_ = -1; // none
    QDateTime lastHeard_;
    QObject context_;
    QEventLoop loop_;
    QTimer limitTimer_;
};

// True once a wait has seen the program's event loops told to exit (the last window closed).
bool ProgramEnding();

} // namespace limu
