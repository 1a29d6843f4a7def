#pragma once
// The level's non-actor world, advanced by one frame inside the message
// pump before the partners and the actors' message delivery, always in this
// order: pathed objects and lifts with their path events, effect
// components, the NI event world, the level lights, particle runtime
// objects, breakable glass, the smoke field and the weather field. The
// objects belong to their own areas; this fixes the order, what is handed
// over and the path events' lines. A hook left empty is a part the level
// does not have.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host_slot.h"

namespace tovik::play {

inline constexpr std::int32_t kSteppedPathedObject = 2;
inline constexpr std::int32_t kSteppedLift = 3;

struct PlaySteppedObject {
    std::int32_t kind = 0;  // 2 a pathed object, 3 a lift; others are skipped
    std::uint32_t id = 0;
};

struct PlayPathEvent {
    std::uint32_t key = 0;
    std::string event;
    std::int32_t waypoint = 0;
};

// Row-major: three orientation rows (w 0), then the position (w 1).
using PlayPlacement = std::array<float, 16>;

struct PlayWorldStepHooks {
    // Pathed objects and lifts run only when a mission script host exists.
    bool mission_host = false;
    bool sound_objects_enabled = false;
#define TOVIK_WORLD_STEP_HOOK(name, serves, ...) __VA_ARGS__ name{};
#include "play_world_step_hooks.inl"
#undef TOVIK_WORLD_STEP_HOOK
};

// The hooks `hooks` leaves empty, under the owner "PlayWorldStepHooks".
void list_empty_world_step_hooks(const PlayWorldStepHooks& hooks, EmptyHostSlots& empty);

void run_play_world_steps(const PlayWorldStepHooks& hooks,
                          const std::vector<PlaySteppedObject>& stepped, float frame_time,
                          std::uint32_t frame, std::ostream& out);

// One path event's handling and lines.
void handle_play_path_event(const PlayWorldStepHooks& hooks, const PlayPathEvent& event,
                            std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play
