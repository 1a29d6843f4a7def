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
    std::function<void(std::uint32_t id, float frame_time)> advance_pathed;
    // Advances the lift and runs its trigger and door step; false for an
    // unknown lift id (skipped without a line).
    std::function<bool(std::uint32_t id, float frame_time)> advance_lift;
    std::function<std::vector<PlayPathEvent>()> take_path_events;
    std::function<PlayPlacement(std::uint32_t key)> placement;
    // Each answers whether the key has one; `move_*` move it to a placement.
    std::function<bool(std::uint32_t key)> has_collision;
    std::function<void(std::uint32_t key, const PlayPlacement& placement)> move_collision;
    std::function<bool(std::uint32_t key)> has_render_model;
    std::function<void(std::uint32_t key, const PlayPlacement& placement)> move_render_model;
    // The lift door extra sound of a door key, logged under `tag`.
    std::function<void(std::uint32_t key, const char* tag)> lift_door_extra;
    const std::map<std::uint32_t, std::vector<std::uint32_t>>* delay_end_sounds = nullptr;
    bool sound_objects_enabled = false;
    std::function<bool(std::uint32_t sound_object)> sound_object_known;
    std::vector<std::uint32_t>* triggered_sounds = nullptr;

    std::function<void()> effect_components;
    std::function<void()> ni_events;
    std::function<void()> level_lights;
    std::function<void()> particle_objects;
    std::function<void()> breakable_glass;
    std::function<void()> smoke_field;
    std::function<void()> weather_field;
};

void run_play_world_steps(const PlayWorldStepHooks& hooks,
                          const std::vector<PlaySteppedObject>& stepped, float frame_time,
                          std::uint32_t frame, std::ostream& out);

// One path event's handling and lines.
void handle_play_path_event(const PlayWorldStepHooks& hooks, const PlayPathEvent& event,
                            std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play
