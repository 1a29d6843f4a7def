/*
 * Tests how side effects queued during an actor's simulation step are replayed between steps:
 * water hits become sounds, ripples and wounds reach spawn callbacks. A scripted step pushes
 * records, drains up to each actor before running it, then drains the rest, and one shared log
 * shows the resulting order. Separate tests cover the rule for a single queue, the errors, and a
 * static sound posted directly to the sound manager.
 */
#include "frame_event_drains.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "game_sound_fake_host.h"

namespace frame_event_drains_test {
namespace {

using namespace tovik;
using tovik::play::FrameEventDrains;
using tovik::test::error_of;

// A play step over three actors whose simulation queues side effects while
// each runs: every drain call logs what it handled, so the log shows where
// the records came out between the steps.
struct ScriptedStep {
    // The drains point at the manager inside level, at ids and at out, and the callbacks capture
    // this, so a ScriptedStep must not be copied or moved.
    gsm_test::LoadedLevel level;
    FrameEventDrains drains;
    // Records name actors by index and the report prints the id found here, so index 2 appears as
    // 702.
    std::vector<std::uint32_t> ids{700, 701, 702};
    std::vector<std::string> log;
    std::ostringstream out;
    // How far into the sound queue the log has got. It only moves forward, so the queue must not
    // be emptied during a test.
    std::size_t sounds_seen = 0;

    ScriptedStep() {
        drains.sounds = &level.manager;
        drains.wound_ids = {11, 12, 13, 14, 15};
        drains.actor_ids = &ids;
        drains.frame = 9;
        drains.out = &out;
        drains.spawn_wound_effect = [this](std::int32_t effect, const std::array<float, 3>&,
                                           const std::array<float, 4>& direction) {
            // Sounds queued before this callback are logged first; without this call they would
            // appear after the effect and the log would show a false order.
            note_sounds();
            log.push_back("wound effect " + std::to_string(effect));
            // The sign of the direction's x lets a record choose its outcome: positive counts as
            // spawned, anything else as a failed spawn.
            return direction[0] > 0.0f ? 1 : 0;
        };
        drains.start_ripple = [this](const play::WaterRippleEvent& r) {
            note_sounds();
            log.push_back("ripple of " + std::to_string(r.actor));
        };
    }

    // New queued sounds become log lines.
    void note_sounds() {
        const auto& queue = level.manager.queue();
        for (; sounds_seen < queue.size(); ++sounds_seen) {
            const GameSoundMessage& m = queue[sounds_seen];
            log.push_back(std::string("sound ") + m.request.name.data() + " at " +
                          std::to_string(int(m.request.position[0])));
        }
    }

    // Sounds have no callback of their own, so the ones left in the queue after the drain are
    // picked up here.
    void drain_to(std::uint64_t actor) {
        drains.drain_to(actor);
        note_sounds();
    }
};

TEST(FrameEventDrains, RecordsComeOutBetweenTheActorsSteps) {
    ScriptedStep s;
    // Actor 0 hits water and makes a ripple, actor 1 wounds actor 2 twice
    // (one spawn fails), actor 2 hits water; a record of actor 5 (past the
    // last actor) waits for the final drain.
    const auto step = [&](std::uint64_t actor) {
        s.log.push_back("step " + std::to_string(actor));
        if (actor == 0) {
            s.drains.water_hits.records.push_back({{10, 0, 0, 1}, 0});
            s.drains.ripples.records.push_back({0.5f, 1.0f, {10, 0, 0, 1}, 0});
        } else if (actor == 1) {
            s.drains.wounds.records.push_back({2, 1, {1, 2, 3}, {1, 0, 0, 0}, 1});
            s.drains.wounds.records.push_back({2, 3, {4, 5, 6}, {-1, 0, 0, 0}, 1});
        } else {
            s.drains.water_hits.records.push_back({{20, 0, 0, 1}, 2});
            s.drains.water_hits.records.push_back({{50, 0, 0, 1}, 5});
        }
    };
    for (std::uint64_t actor = 0; actor < 3; ++actor) {
        // Draining comes before the step, so what actor 0 queues is handled just before actor 1
        // runs, and the log shows it between the two steps.
        s.drain_to(actor);
        step(actor);
    }
    // Handles what the last step queued, including the record of actor 5, which no drain in the
    // loop reaches.
    s.drains.drain_rest();
    s.note_sounds();
    EXPECT_EQ(s.log, (std::vector<std::string>{"step 0", "sound B_HIT_WATER at 10", "ripple of 0", "step 1",
                                               "wound effect 12", "wound effect 14", "step 2",
                                               "sound B_HIT_WATER at 20", "sound B_HIT_WATER at 50"}));
    EXPECT_EQ(s.out.str(),
              "Wound effect at frame 9: 702 table index 1 (id 12) at (1, 2, 3)\n"
              "Wound effect at frame 9: 702 table index 3 (id 14) at (4, 5, 6)\n");
    // Both wounds are seen, under table indices 1 and 3, but only the first was spawned, because
    // the direction of the second points to negative x.
    EXPECT_EQ(s.drains.wound_counts.seen, (std::array<std::uint64_t, 5>{0, 1, 0, 1, 0}));
    EXPECT_EQ(s.drains.wound_counts.spawned, (std::array<std::uint64_t, 5>{0, 1, 0, 0, 0}));
    EXPECT_EQ(s.drains.ripple_count, 1u);
    // All three water hits are behind the cursor; the records themselves stay in the vector.
    EXPECT_EQ(s.drains.water_hits.cursor, 3u);
}

TEST(FrameEventDrains, AQueueWaitsForItsFirstRecordsActor) {
    play::FrameEventQueue<play::WaterHitEvent> queue;
    // Only the front record decides. Draining to actors 0, 1 and 2 stops at the first 3, even
    // though a record of actor 1 sits behind it; once the front is released, that record follows
    // in queue order. The record of actor 4 comes out when draining to 4 itself, so the bound is
    // inclusive.
    queue.records = {{{}, 3}, {{}, 3}, {{}, 1}, {{}, 4}};  // a later record of an earlier actor waits
    std::vector<std::uint64_t> handled;
    for (std::uint64_t actor = 0; actor < 5; ++actor) {
        play::drain_frame_events(queue, actor, [&](const play::WaterHitEvent& e) { handled.push_back(e.actor); });
        if (actor < 3) {
            EXPECT_EQ(queue.cursor, 0u) << actor;
        }
    }
    EXPECT_EQ(handled, (std::vector<std::uint64_t>{3, 3, 1, 4}));
}

TEST(FrameEventDrains, ErrorsOfTheStep) {
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"wound index past the table",
         [] {
             ScriptedStep s;
             // The table has five wound ids, indices 0 to 4, so 5 is the first index outside it.
             // The record belongs to actor 0, so draining to 0 already reaches it.
             s.drains.wounds.records.push_back({0, 5, {}, {}, 0});
             s.drains.drain_to(0);
         },
         "Effect service: 00188760(5): past the wound ids 004933d0"},
        {"an unknown static sound",
         [] {
             gsm_test::LoadedLevel level;
             play::post_static_sound(level.manager, 0x4ef0b4, {});
         },
         "Game sound: 004ef0b4 is not a static sound descriptor"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.message) << c.name;
}

TEST(FrameEventDrains, AStaticSoundPlaysAtItsPosition) {
    gsm_test::LoadedLevel level;
    play::post_static_sound(level.manager, 0x4ef250, {1, 2, 3, 1});
    // The size is asserted before the entry is read, so an empty queue ends the test here instead
    // of being indexed.
    ASSERT_EQ(level.manager.queue().size(), 1u);
    EXPECT_STREQ(level.manager.queue()[0].request.name.data(), "B_HIT_NPC_M");
    EXPECT_EQ(level.manager.queue()[0].request.position, (std::array<float, 4>{1, 2, 3, 1}));
}

}  // namespace
}  // namespace frame_event_drains_test
