/*
 * Passes queued water hits, wounds and ripples on to the sound manager and the two callbacks, up
 * to a given actor index. Each queue has its own cursor, so a record is handled once and a
 * repeated call with the same actor finds nothing new. A drain stops at the first record of a
 * later actor, so each queue must be filled in rising actor order.
 */
#include "frame_event_drains.h"

#include <limits>
#include <ostream>
#include <stdexcept>

#include "effect_service.h"
#include "game_sound_manager.h"
#include "sound_descriptors.h"

namespace tovik::play {

void FrameEventDrains::drain_water_hits(std::uint64_t actor) {
    drain_frame_events(water_hits, actor, [this](const WaterHitEvent& hit) {
        // The cursor still moves past the hit, so it is not played later if a manager is set.
        if (sounds == nullptr) return;
        const GameSoundRequest request = sounds->make_request(1, "B_HIT_WATER", 0, 0);
        sounds->post(sounds->play_at_message(request, hit.position));
    });
}

void FrameEventDrains::drain_wounds(std::uint64_t actor) {
    drain_frame_events(wounds, actor, [this](const WoundEvent& wound) {
        const std::int32_t effect = wound_effect_id(wound_ids, wound.table_index);
        // Both count arrays have five entries and are indexed directly, so table_index must be 0
        // to 4.
        ++wound_counts.seen[wound.table_index];
        // Without a spawn callback the wound counts as seen but not as spawned.
        const int started =
            spawn_wound_effect ? spawn_wound_effect(effect, wound.position, wound.direction) : 0;
        wound_counts.spawned[wound.table_index] += started != 0 ? 1 : 0;
        if (out == nullptr) return;
        // The id table serves only the report line, so it is required only when out is set.
        if (actor_ids == nullptr || wound.wounded >= actor_ids->size()) {
            throw std::runtime_error("Wound effect at frame " + std::to_string(frame) + ": the wounded actor " +
                                     std::to_string(wound.wounded) + " has no entry in the actor id table.");
        }
        *out << "Wound effect at frame " << frame << ": " << (*actor_ids)[wound.wounded] << " table index "
             << wound.table_index << " (id " << effect << ") at (" << wound.position[0] << ", "
             << wound.position[1] << ", " << wound.position[2] << ")\n";
    });
}

void FrameEventDrains::drain_ripples(std::uint64_t actor) {
    drain_frame_events(ripples, actor, [this](const WaterRippleEvent& ripple) {
        if (start_ripple) start_ripple(ripple);
        ++ripple_count;
    });
}

void FrameEventDrains::drain_to(std::uint64_t actor) {
    drain_water_hits(actor);
    drain_wounds(actor);
    drain_ripples(actor);
}

// No actor index exceeds the largest value, so the actor test passes for every record left.
void FrameEventDrains::drain_rest() { drain_to(std::numeric_limits<std::uint64_t>::max()); }

void post_static_sound(GameSoundManager& sounds, std::uint32_t identifier,
                       const std::array<float, 4>& position) {
    const GameSoundRequest request = static_sound_request(find_static_sound_descriptor(identifier));
    sounds.post(sounds.play_at_message(request, position));
}

}  // namespace tovik::play
