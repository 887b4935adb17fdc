// Linked into every test executable: each Clock a test makes starts at noon on the dot, so a
// fetch whose count a test checks never straddles a minute boundary of the real wall clock
// (which would time it out and send it again).
#include "base/clock.h"

namespace {

const bool pinned = [] {
    limu::Clock::StartEveryClockAt(QDateTime(QDate::currentDate(), QTime(12, 0)));
    return true;
}();

} // namespace
