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

} // namespace limu
