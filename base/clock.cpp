#include "base/clock.h"

namespace limu {

namespace {

QDateTime& FirstReading() {
    static QDateTime reading;
    return reading;
}

} // namespace

Clock::Clock() {
    if (FirstReading().isValid())
        offsetMs_ = QDateTime::currentDateTime().msecsTo(FirstReading());
}

void Clock::startEveryClockAt(const QDateTime& time) {
    FirstReading() = time;
}

QDateTime Clock::now() const {
    if (stillAt_.isValid())
        return stillAt_;
    return QDateTime::currentDateTime().addMSecs(offsetMs_);
}

void Clock::setNow(const QDateTime& time) {
    if (stillAt_.isValid())
        stillAt_ = time;
    else
        offsetMs_ = QDateTime::currentDateTime().msecsTo(time);
    emit changed();
}

void Clock::standStill() {
    stillAt_ = now();
}

void Clock::runOn() {
    if (!stillAt_.isValid())
        return;
    const QDateTime reading = stillAt_;
    stillAt_ = QDateTime();
    setNow(reading);
}

} // namespace limu
