#pragma once

#include <QtGlobal>

namespace limu::bench {

// Nanoseconds on the monotonic clock. The emulated link, its timer and the benchmark's own
// measurements all read this one clock.
qint64 MonotonicNs();

// One direction of an emulated link.
struct DirectionShape {
    double bitsPerSecond = 0; // shared by every connection in this direction; 0: no limit
    qint64 delayNs = 0;       // added to the way of every byte
    // How many bytes may leave at once after the link was idle, ahead of the rate. At 0 no
    // transfer of n bytes takes less than n / rate, so no exchange can beat a bound computed
    // from the bytes at the rate.
    qint64 bucketBytes = 0;

    bool throttled() const { return bitsPerSecond > 0 || delayNs > 0; }
};

// Both directions, and whether opening a connection costs one round trip before its first
// request can go out (as the TCP handshake does on a real link).
struct LinkShape {
    DirectionShape up;   // program to server
    DirectionShape down; // server to program
    bool connectCostsRoundTrip = false;

    bool throttled() const { return up.throttled() || down.throttled(); }
    qint64 roundTripNs() const { return up.delayNs + down.delayNs; }
};

// A symmetric link: the bandwidth in each direction and the round trip it adds, half of it on
// each way; connections pay their handshake.
LinkShape SymmetricLink(double megabitsPerSecond, int roundTripMs);

// When bytes handed to one direction of the link arrive at its other end. The token bucket is
// kept in its virtual-time form: the time at which the link will have sent everything handed
// to it so far at its rate. Arrivals are computed from that time, never from when a timer
// actually fired, so a late wake-up of the proxy never slows the link down; it only delays one
// delivery.
class DirectionTiming {
public:
    explicit DirectionTiming(const DirectionShape& shape = {});

    // The arrival time of `bytes` handed to the link at readyNs, after everything handed to it
    // before. Never earlier than an arrival it returned before.
    qint64 arrival(qint64 readyNs, qint64 bytes);

private:
    DirectionShape shape_;
    double nsPerByte_ = 0;
    double sentAllNs_ = 0; // when everything handed so far has left at the rate
    qint64 lastLeaveNs_ = 0;
};

} // namespace limu::bench
