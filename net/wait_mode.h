#pragma once

namespace limu {

// The time limit of each wait of FetchPage and FetchPageUtf8, counted in clock-unit boundaries.
enum class WaitMode {
    FiveSeconds, // second boundaries, limit 5: the start-up probes
    OneMinute,   // minute boundaries, limit 1: every other request
};

} // namespace limu
