#pragma once
// The side effects the actor simulation of one play step queues in actor
// order (water-hit sounds, wound effects, water ripples) come out
// interleaved with the actors: before the step handles actor i it drains
// every queued record of an actor up to i, and after the last actor it
// drains the rest. Beside the drains: a static sound posted at a position.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

namespace tovik {
class GameSoundManager;
}

namespace tovik::play {

struct WaterHitEvent {
    std::array<float, 4> position{};
    std::uint64_t actor = 0;  // the owning actor
};

struct WoundEvent {
    std::uint64_t wounded = 0;      // the wounded actor
    std::uint32_t table_index = 0;  // 0..4 of the wound effect table
    std::array<float, 3> position{};
    std::array<float, 4> direction{};  // the hit record's four floats after its first word
    std::uint64_t actor = 0;
};

struct WaterRippleEvent {
    float radius = 0.0f;
    float surface = 0.0f;
    std::array<float, 4> position{};
    std::uint64_t actor = 0;
};

template <class Record>
struct FrameEventQueue {
    std::vector<Record> records;
    std::uint64_t cursor = 0;
};

// Handles, in queue order, every record from the cursor on while it belongs
// to an actor index of at most `actor`, advancing the cursor past each.
template <class Record, class Handle>
void drain_frame_events(FrameEventQueue<Record>& queue, std::uint64_t actor, Handle&& handle) {
    while (queue.cursor < queue.records.size() && queue.records[queue.cursor].actor <= actor) {
        handle(queue.records[queue.cursor]);
        ++queue.cursor;
    }
}

// The wound table's counts: wounds seen and effects spawned, per index.
struct WoundEffectCounts {
    std::array<std::uint64_t, 5> seen{};
    std::array<std::uint64_t, 5> spawned{};
};

class FrameEventDrains {
public:
    FrameEventQueue<WaterHitEvent> water_hits;
    FrameEventQueue<WoundEvent> wounds;
    FrameEventQueue<WaterRippleEvent> ripples;

    // What the drains reach.
    GameSoundManager* sounds = nullptr;  // water-hit sounds; none: no sound
    std::array<std::int32_t, 5> wound_ids{};
    // The oriented spawn of a wound effect into the scheduled effect
    // components: 1 when it started, 0 when not.
    std::function<int(std::int32_t effect, const std::array<float, 3>& position,
                      const std::array<float, 4>& direction)>
        spawn_wound_effect;
    // The world's water-effect set with its sink.
    std::function<void(const WaterRippleEvent&)> start_ripple;
    const std::vector<std::uint32_t>* actor_ids = nullptr;  // the per-actor id table
    std::uint32_t frame = 0;
    std::ostream* out = nullptr;

    WoundEffectCounts wound_counts;
    std::uint64_t ripple_count = 0;

    // Each queue up to and including `actor`: water hits, then wounds, then
    // ripples.
    void drain_water_hits(std::uint64_t actor);
    void drain_wounds(std::uint64_t actor);
    void drain_ripples(std::uint64_t actor);
    void drain_to(std::uint64_t actor);
    // After the last actor: every record left, whatever its actor.
    void drain_rest();
};

// Plays the static sound descriptor `identifier` at `position` at the next
// sound pump; an unknown identifier raises the sound manager's error.
void post_static_sound(GameSoundManager& sounds, std::uint32_t identifier,
                       const std::array<float, 4>& position);

}  // namespace tovik::play
