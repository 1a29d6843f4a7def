#pragma once
// Turns the level's accumulated game time (seconds) into whole milliseconds
// for the script scheduler. The clock moves on while paused, so no time piles
// up: after a pause the first delta counts only the time since the last
// advance. Time that goes backwards yields 0.

#include <cstdint>
#include <utility>

namespace tovik {

class ScriptClock {
public:
    // The script delta in milliseconds (0 while paused; 0 on the first call).
    std::uint32_t advance(double seconds, bool paused);
    // (real delta, script delta): the script delta is 0 while paused.
    std::pair<std::uint32_t, std::uint32_t> advance_both(double seconds, bool paused);

private:
    std::int64_t last_ = 0;
    bool valid_ = false;
};

}  // namespace tovik
