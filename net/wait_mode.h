#pragma once

#include <chrono>

namespace limu {

// The time limit of each wait of FetchPage and FetchPageUtf8.
enum class WaitMode {
    FiveSeconds, // five seconds: the start-up probes
    OneMinute,   // one minute: every other request
};

// How long one wait of the mode lasts at most, measured from the request's start.
constexpr std::chrono::milliseconds WaitLimit(WaitMode mode) {
    return mode == WaitMode::FiveSeconds ? std::chrono::milliseconds(std::chrono::seconds(5))
                                         : std::chrono::milliseconds(std::chrono::minutes(1));
}

} // namespace limu
