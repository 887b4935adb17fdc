#pragma once

#include <QDateTime>
#include <QObject>

namespace limu {

// The wall clock that every time limit of the program reads. Tests move it with setNow();
// it then runs on in real time from the new reading, unless the test made it stand still.
class Clock : public QObject {
    Q_OBJECT
public:
    Clock();

    QDateTime now() const;
    void setNow(const QDateTime& time);

    // Tests: every clock made from now on starts at this reading and runs on from there, so
    // the readings a test sees and moves are the same from run to run. The program never
    // calls it.
    static void startEveryClockAt(const QDateTime& time);

    // Tests: the clock stops at its reading and stands still until setNow() moves it (it then
    // stands at the new reading) or runOn() lets it run on in real time from where it stands.
    // A test whose readings sit exactly on a limit needs this: a running clock moves on by the
    // milliseconds between setting it and reading it. The program never calls it.
    void standStill();
    void runOn();

signals:
    // The reading jumped (setNow): waits re-arm their timers against the new reading.
    void changed();

private:
    qint64 offsetMs_ = 0;
    QDateTime stillAt_; // valid while the clock stands still
};

} // namespace limu
