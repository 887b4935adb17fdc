// Linked into every test executable: each Clock a test makes starts at noon on the dot, so
// the readings a test sees and moves are the same from run to run.
#include "base/clock.h"

namespace {

const bool pinned = [] {
    limu::Clock::startEveryClockAt(QDateTime(QDate::currentDate(), QTime(12, 0)));
    return true;
}();

} // namespace
