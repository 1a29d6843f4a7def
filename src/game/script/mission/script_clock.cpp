/*
 * Floors absolute seconds to milliseconds before subtracting, so fractions carry over: 0.0019 s
 * then 0.0021 s become 1 and 2, a delta of 1.
 */
#include "script_clock.h"

#include <cmath>
#include <stdexcept>

namespace tovik {

std::pair<std::uint32_t, std::uint32_t> ScriptClock::advance_both(double seconds, bool paused) {
    if (!std::isfinite(seconds) || seconds < 0) {
        throw std::runtime_error("Script clock: bad elapsed time");
    }
    const double milliseconds = std::floor(seconds * 1000.0);
    // The bound is 2^63, the first double too large for the cast below.
    if (!std::isfinite(milliseconds) || milliseconds >= 9223372036854775808.0) {
        throw std::runtime_error("Script clock: absolute time out of range");
    }
    const auto now = static_cast<std::int64_t>(milliseconds);
    const std::int64_t previous = valid_ ? last_ : now;
    const std::int64_t delta = now - previous >= 1 ? now - previous : 0;
    if (delta > 2147483647) {
        throw std::runtime_error("Script clock: delta out of range");
    }
    // Stored after the checks, so a refused time changes nothing; a backward time is kept as the
    // new base.
    last_ = now;
    valid_ = true;
    const auto real = static_cast<std::uint32_t>(delta);
    return {real, paused ? 0u : real};
}

std::uint32_t ScriptClock::advance(double seconds, bool paused) {
    return advance_both(seconds, paused).second;
}

}  // namespace tovik
