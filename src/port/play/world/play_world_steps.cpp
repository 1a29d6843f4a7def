/*
 * Advances the level's non-actor parts by one frame through a table of callable hooks.
 * run_play_world_steps moves the listed pathed objects and lifts first, then collects the path
 * events that are waiting and hands them one by one to handle_play_path_event, and last calls the
 * remaining steps in list order. Path events and moves depend on the mission script host; the
 * later steps do not. Empty step hooks are passed over.
 */
#include "play_world_steps.h"

namespace tovik::play {

namespace {

constexpr const char* kDelayEndTag = "00216cd8";

bool world_hook_says(const std::function<bool(std::uint32_t)>& hook, std::uint32_t key) {
    return hook && hook(key);
}

}  // namespace

void handle_play_path_event(const PlayWorldStepHooks& hooks, const PlayPathEvent& event,
                            std::uint32_t frame, std::ostream& out) {
    const std::uint32_t key = event.key;
    if (event.event == "pose") {
        const bool collision = world_hook_says(hooks.has_collision, key);
        const bool model = world_hook_says(hooks.has_render_model, key);
        // An object with neither shape leaves before placement is called, so that hook is only
        // asked about keys one of the two checks accepted. A pose writes no trace line.
        if (!collision && !model) return;
        const PlayPlacement placement = hooks.placement(key);
        if (collision) hooks.move_collision(key, placement);
        if (model) hooks.move_render_model(key, placement);
        return;
    }
    if (event.event == "delay_end") {
        if (hooks.lift_door_extra) hooks.lift_door_extra(key, kDelayEndTag);
        if (hooks.delay_end_sounds != nullptr && hooks.sound_objects_enabled) {
            const auto listed = hooks.delay_end_sounds->find(key);
            if (listed != hooks.delay_end_sounds->end()) {
                for (const std::uint32_t sound : listed->second) {
                    if (!world_hook_says(hooks.sound_object_known, sound)) continue;
                    if (hooks.triggered_sounds != nullptr) hooks.triggered_sounds->push_back(sound);
                    out << "Pathed object " << key << " (" << kDelayEndTag
                        << "): GOBJTriggerEventMsg -> sound object " << sound << " (queued)\n";
                }
            }
        }
        out << "Pathed object " << key << ": delay end (" << kDelayEndTag << ") at frame " << frame
            << "\n";
        return;
    }
    out << "Pathed object " << key << ": " << event.event << " (waypoint " << event.waypoint
        << ") at frame " << frame;
    if (event.event == "stopped" && world_hook_says(hooks.has_collision, key)) {
        const PlayPlacement placement = hooks.placement(key);
        // Elements 12 to 14 are the first three of row 3 (3 * 4 = 12), the position.
        out << ", its COL now at (" << placement[12] << ", " << placement[13] << ", " << placement[14]
            << ")";
    }
    out << "\n";
}

void list_empty_world_step_hooks(const PlayWorldStepHooks& hooks, EmptyHostSlots& empty) {
// The same list that declares the struct's members is expanded here as checks, so a hook added to
// it is also reported when empty.
#define TOVIK_WORLD_STEP_HOOK(name, serves, ...) \
    list_if_empty(empty, hooks.name, "PlayWorldStepHooks", #name, serves);
#include "play_world_step_hooks.inl"
#undef TOVIK_WORLD_STEP_HOOK
}

void run_play_world_steps(const PlayWorldStepHooks& hooks,
                          const std::vector<PlaySteppedObject>& stepped, float frame_time,
                          std::uint32_t frame, std::ostream& out) {
    if (hooks.mission_host) {
        for (const PlaySteppedObject& entry : stepped) {
            if (entry.kind == kSteppedPathedObject && hooks.advance_pathed) {
                hooks.advance_pathed(entry.id, frame_time);
            } else if (entry.kind == kSteppedLift && hooks.advance_lift) {
                hooks.advance_lift(entry.id, frame_time);
            }
        }
        // Events are taken once, after the whole list has moved, so a pose reads the placement
        // left by this frame's advance.
        if (hooks.take_path_events) {
            for (const PlayPathEvent& event : hooks.take_path_events()) {
                handle_play_path_event(hooks, event, frame, out);
            }
        }
    }
    // Pointers avoid copying the std::function objects, and the order of this list is the running
    // order.
    for (const auto* step : {&hooks.effect_components, &hooks.ni_events, &hooks.level_lights,
                             &hooks.particle_objects, &hooks.breakable_glass, &hooks.smoke_field,
                             &hooks.weather_field}) {
        if (*step) (*step)();
    }
}

}  // namespace tovik::play
