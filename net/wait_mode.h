#pragma once

namespace limu::wait_mode {

// The second argument of FetchPage and FetchPageUtf8: 2 is the five-second mode, any other
// value the one-minute mode, both counted in clock-unit boundaries.
inline constexpr int FiveSeconds = 2;
inline constexpr int OneMinute = 1;

} // namespace limu::wait_mode
