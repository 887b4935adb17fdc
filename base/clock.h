#pragma once

#include <QDateTime>
#include <QObject>

namespace limu {

enum class ClockUnit { Second, Minute };

// The wall clock that every time limit of the program reads. Tests move it with setNow();
// it then runs on in real time from the new reading.
class Clock : public QObject {
    Q_OBJECT
public:
    Clock();

    QDateTime now() const;
    void setNow(const QDateTime& time);

    // Tests: every clock made from now on starts at this reading and runs on from there, so a
    // test's waits meet no unit boundary by chance. The program never calls it.
    static void StartEveryClockAt(const QDateTime& time);

signals:
    // The reading jumped (setNow): waits re-arm their timers against the new reading.
    void changed();

private:
    qint64 offsetMs_ = 0;
};

// Whole units of the clock since the epoch: the start and the current time of a limit are
// both truncated to this and subtracted, so limits count unit boundaries, not durations.
qint64 UnitCount(const QDateTime& time, ClockUnit unit);

// Milliseconds from time until the next boundary of unit.
qint64 MsToNextBoundary(const QDateTime& time, ClockUnit unit);

} // namespace limu
