#pragma once
// What the play session answers to the generic messages' part through its
// hooks: named by the part's own members and by the records that carry
// them, so both include this and neither includes the other.

#include <array>
#include <cstdint>

namespace tovik::lan {

// What the play session answers for a SpecFx's inner object: the object and
// its pose (position and scale).
struct SpecFxTarget {
    std::uint64_t object = 0;
    std::array<float, 3> position{};
    float scale = 1.0f;
    bool operator==(const SpecFxTarget&) const = default;
};

// The script receiver a cTimerExpiredMsg reaches: its script actor, the
// second word of its runtime handle and the actor's key.
struct TimerExpiredBinding {
    std::uint32_t script_actor = 0;
    std::uint32_t handle_word = 0;
    std::uint32_t actor_key = 0;
    bool operator==(const TimerExpiredBinding&) const = default;
};

}  // namespace tovik::lan
