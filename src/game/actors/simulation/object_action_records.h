#pragma once
// What the interact-object routines read and answer: the action as they see
// it, the node it happens at, and the motions they installed.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

struct ObjectActionMessage {
    std::uint32_t action = 0;
    std::uint32_t kind = 7;
    std::uint64_t target = 0;
    std::uint8_t has_target = 0;
    std::int32_t motion_id = -1;
    float value = -1.0f;
    std::uint8_t flag = 0;
};

struct ObjectNodeView {
    std::array<float, 3> position{};
    float yaw = 0.0f;
    std::uint8_t has_node = 0;
    std::uint64_t push_key = 0;
};

struct ObjectActionResult {
    std::uint8_t ok = 0;
    std::uint8_t done = 0;                 // the action was only acknowledged
    std::array<std::uint8_t, 4> anchor{};  // "flor", "edge" or zero
    // The installed motions' names; an empty name for an installed retained motion.
    std::vector<std::string> motions;
    std::uint8_t pushed = 0;
    // A code the routine tells its target (5: an idle buddy climb at its node).
    std::optional<std::int32_t> target_code;
};

// The actor's side of an object action: the interact object it targets and
// whether it may push, and has pushed, a world object.
struct ObjectActionActorState {
    std::optional<std::uint64_t> target;
    std::uint8_t can_push = 0;
    std::uint8_t pushed = 0;
};

}  // namespace tovik
