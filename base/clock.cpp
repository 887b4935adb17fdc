#include "base/clock.h"

namespace limu {

namespace {

qint64 UnitMs(ClockUnit unit) {
    return unit == ClockUnit::Second ? 1000 : 60 * 1000;
}

qint64 FloorDiv(qint64 a, qint64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

QDateTime& FirstReading() {
    static QDateTime reading;
    return reading;
}

} // namespace

Clock::Clock() {
    if (FirstReading().isValid())
        offsetMs_ = QDateTime::currentDateTime().msecsTo(FirstReading());
}

void Clock::StartEveryClockAt(const QDateTime& time) {
    FirstReading() = time;
}

QDateTime Clock::now() const {
    return QDateTime::currentDateTime().addMSecs(offsetMs_);
}

void Clock::setNow(const QDateTime& time) {
    offsetMs_ = QDateTime::currentDateTime().msecsTo(time);
    emit changed();
}

qint64 UnitCount(const QDateTime& time, ClockUnit unit) {
    // Minutes of the local clock: the zone offset is added so that a zone with a
    // non-whole-minute offset still turns its minute where its clock shows it.
    const qint64 localMs = time.toMSecsSinceEpoch() + qint64(time.offsetFromUtc()) * 1000;
    return FloorDiv(localMs, UnitMs(unit));
}

qint64 MsToNextBoundary(const QDateTime& time, ClockUnit unit) {
    const qint64 localMs = time.toMSecsSinceEpoch() + qint64(time.offsetFromUtc()) * 1000;
    return (FloorDiv(localMs, UnitMs(unit)) + 1) * UnitMs(unit) - localMs;
}

} // namespace limu
