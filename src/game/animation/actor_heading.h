#pragma once
// The actor heading step: once per actor step, right after the animation
// step, it decides how the facing angle in the actor's heading history and
// the rotation of its floor root follow the actor's world rotation and
// turning state. It reads the actor and sends its commands through a host of
// synchronous callbacks; commands already sent stay applied when a later one
// fails.

#include <cstdint>
#include <functional>
#include <vector>

#include "animation_float.h"

namespace tovik {

struct ActorHeadingSnapshot {
    Float4 world_rotation{0.0f, 0.0f, 0.0f, 1.0f};  // unit quaternion (x, y, z, w)
    std::vector<float> history;                     // recent headings, 1 to 4096
    std::uint64_t history_index = 0;                // the current entry
    float turn_angle = 0.0f;                        // angle for floor-root commands
    float turn_rate = 0.0f;                         // radians per second
    float elapsed = 0.0f;                           // above 0
    std::int32_t mode = 0;                          // the action index; 16 is the ladder
    std::uint8_t heading_flags = 0;
    std::uint32_t state_flags = 0;
    std::uint32_t transition_flags = 0;
    std::uint8_t hold_a = 0;
    std::uint8_t hold_b = 0;
    std::int32_t transition_from = 0;
    std::int32_t transition_to = 0;
    Float4 transition_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    std::uint8_t mirror = 0;
    Float4 ladder_rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// Kinds: 0 write `angle` into the history at `index`; 1 set the current
// heading to `angle`; 2 set the floor-root rotation to `rotation`; 3 apply
// the stored floor-root rotation again as a restart; 4 set the actor's
// heading flag to `angle` != 0.
struct ActorHeadingCommand {
    std::int32_t kind = 0;
    std::uint64_t index = 0;
    float angle = 0.0f;
    Float4 rotation{};
    float blend = -1.0f;
    friend bool operator==(const ActorHeadingCommand&, const ActorHeadingCommand&) = default;
};

struct ActorHeadingHost {
    std::function<ActorHeadingSnapshot()> snapshot;
    std::function<void(const ActorHeadingCommand&)> send;
};

// A pure function of the snapshot; the last command is always kind 4.
std::vector<ActorHeadingCommand> produce_heading(const ActorHeadingSnapshot& snapshot);

void run_actor_heading_step(const ActorHeadingHost& host);

}  // namespace tovik
