#include "bench/link_timing.h"

#include <algorithm>
#include <chrono>

namespace limu::bench {

qint64 MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LinkShape SymmetricLink(double megabitsPerSecond, int roundTripMs) {
    LinkShape shape;
    shape.up.bitsPerSecond = megabitsPerSecond * 1e6;
    shape.down.bitsPerSecond = megabitsPerSecond * 1e6;
    shape.up.delayNs = qint64(roundTripMs) * 1000000 / 2;
    shape.down.delayNs = qint64(roundTripMs) * 1000000 - shape.up.delayNs;
    shape.connectCostsRoundTrip = true;
    return shape;
}

DirectionTiming::DirectionTiming(const DirectionShape& shape)
    : shape_(shape)
    , nsPerByte_(shape.bitsPerSecond > 0 ? 8e9 / shape.bitsPerSecond : 0) {
}

qint64 DirectionTiming::arrival(qint64 readyNs, qint64 bytes) {
    qint64 leaveNs = readyNs;
    if (nsPerByte_ > 0) {
        sentAllNs_ = std::max(sentAllNs_, double(readyNs)) + double(bytes) * nsPerByte_;
        const double burstNs = double(shape_.bucketBytes) * nsPerByte_;
        // Rounded up: the bytes are there only once the last of them has fully left.
        leaveNs = std::max(readyNs, qint64(sentAllNs_ - burstNs + 0.999));
    }
    leaveNs = std::max(leaveNs, lastLeaveNs_);
    lastLeaveNs_ = leaveNs;
    return leaveNs + shape_.delayNs;
}

} // namespace limu::bench
