/*
 * Takes an NPC AI controller through its ways of shutting down and checks what is cleared, who is
 * told and how far the epoch counter moves. Level supplies a controller on a one-node graph with a
 * recording actor, and running() adds the state a deactivation has to undo. The tests then enter
 * through destroy_component, deactivated, set_player_standin, reset_teardown or delete_spawned.
 * Refused calls are compared by their error text, and for the last two the epoch must still be 0
 * afterwards. Callbacks append to local lists or counters, so a release that runs twice or not at
 * all shows up.
 */
#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_test_actors.h"

namespace npc_teardown_test {
using namespace tovik;

NpcNodeGraph one_node() {
    NpcNodeGraph graph;
    graph.nodes.emplace_back();
    return graph;
}

// The order of the members matters, since they are initialised as declared: actors has to exist
// before body is made from it, and system, nodes and rng before npc receives them. Destruction
// runs the other way, so npc and body go first.
struct Level {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = one_node();
    std::uint64_t rng = 7;
    std::unique_ptr<SoloActorSimulation> body = actors.make("A");
    NpcAiController npc{system, nodes, 0, 5, rng};
    // Leaves the actor disabled, as delete_spawned demands. Tests that need a refusal change this
    // state: enabled = true stops delete_spawned, and root {1, 1, 0} stops reset_teardown.
    Level() {
        system.actors = &actors;
        actors.of(*body).enabled = false;
        actors.of(*body).root = {0, 1, 0};
    }
    // The NPC as its activation leaves it: running and in the think list.
    void running() {
        // Both halves are written by hand, without a call to activated. The list entry holds the
        // address of npc.component, so it is valid only as long as this Level.
        npc.component.inactive = 0;
        system.think_list.push_back({&npc.component, nullptr, nullptr, 5, nullptr, 1});
    }
};

// The message pass begins between the two queued messages, so the teardown has to empty current as
// well as incoming.
TEST(NpcTeardown, ASecondTeardownSkipsTheDeactivationButStillInvalidatesMessages) {
    Level level;
    level.running();
    level.npc.queue_message({3, 6, -1});
    level.npc.begin_message_pass();
    level.npc.queue_message({3, 7, -1});
    level.npc.destroy_component(*level.body, {});
    EXPECT_EQ(level.npc.epoch, 1u);
    EXPECT_TRUE(level.npc.incoming.empty());
    EXPECT_TRUE(level.npc.current.empty());
    EXPECT_TRUE(level.system.think_list.empty());
    EXPECT_EQ(level.npc.component.inactive, 1);
    // The count is kept so the second teardown can be shown to add no further notice. That second
    // call still raises the epoch from 1 to 2 and drops message 8, although the component is
    // already inactive.
    const std::size_t sends = level.npc.frame_record.sends.size();
    EXPECT_EQ(sends, 1u);  // the deactivation notice
    level.npc.queue_message({3, 8, -1});
    level.npc.destroy_component(*level.body, {});
    EXPECT_EQ(level.npc.epoch, 2u);
    EXPECT_TRUE(level.npc.incoming.empty());
    EXPECT_EQ(level.npc.frame_record.sends.size(), sends);
}

// A callback passed to destroy_component takes the place of release_hook; the two never both run.
// With loaded_with_level at 1 neither runs, and with neither set the teardown finishes without an
// error.
TEST(NpcTeardown, ReleaseCallbacksRunOnlyForGeneratorNpcs) {
    struct Case {
        std::uint8_t loaded_with_level;
        bool hook;
        bool given;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {1, true, true, {}},
        {0, true, false, {"hook"}},
        {0, true, true, {"given"}},
        {0, false, false, {}},
    };
    for (const Case& c : cases) {
        Level level;
        level.running();
        std::vector<std::string> calls;
        level.npc.loaded_with_level = c.loaded_with_level;
        if (c.hook) level.npc.release_hook = [&] { calls.push_back("hook"); };
        std::function<void()> given;
        if (c.given) given = [&] { calls.push_back("given"); };
        level.npc.destroy_component(*level.body, given);
        EXPECT_EQ(calls, c.calls) << int(c.loaded_with_level) << c.hook << c.given;
    }
}

// Key 0 means there is no owner, so nothing is released even though owner_present answers true. A
// key whose owner is absent is also passed over quietly. The unset release_owner is an error only
// in the last case, where key 0x30001 is present and really has to be released.
TEST(NpcTeardown, TheGeneratorReleaseAsksTheOwningObject) {
    struct Case {
        std::uint32_t key;
        bool present;
        bool release;
        std::vector<std::uint32_t> released;
        std::string error;
    };
    const Case cases[] = {
        {0, true, true, {}, ""},
        {0x30001, false, true, {}, ""},
        {0x30001, true, true, {0x30001}, ""},
        {0x30001,
         true,
         false,
         {},
         "NPC AI: Deactivate's generator release (the message 0x004a4a68 to the object of +150, "
         "00157c3c) has no network link"},
    };
    for (const Case& c : cases) {
        Level level;
        level.running();
        level.npc.loaded_with_level = 0;
        std::vector<std::uint32_t> released;
        level.npc.remote_link.owner_key = [k = c.key] { return k; };
        level.npc.remote_link.owner_present = [p = c.present](std::uint32_t) { return p; };
        if (c.release)
            level.npc.remote_link.release_owner = [&](std::uint32_t k) { released.push_back(k); };
        EXPECT_EQ(test::error_of([&] { level.npc.destroy_component(*level.body, {}); }), c.error);
        EXPECT_EQ(released, c.released) << c.key;
    }
    // loaded_with_level keeps its default here. The owner is present and release_owner is unset,
    // which raised the error in the last case above, so the false result shows that the origin is
    // checked first.
    Level loaded;
    loaded.npc.remote_link.owner_key = [] { return 1u; };
    loaded.npc.remote_link.owner_present = [](std::uint32_t) { return true; };
    EXPECT_FALSE(loaded.npc.generator_release());
}

// The actor's own deactivation of a generator-spawned NPC releases its
// generator through the network link, as the teardown does; an NPC loaded
// with the level releases nothing.
TEST(NpcTeardown, TheActorsDeactivationReleasesASpawnedNpcsGenerator) {
    for (const std::uint8_t loaded : {std::uint8_t{0}, std::uint8_t{1}}) {
        Level level;
        level.running();
        level.npc.loaded_with_level = loaded;
        std::vector<std::uint32_t> released;
        level.npc.remote_link.owner_key = [] { return 0x30001u; };
        level.npc.remote_link.owner_present = [](std::uint32_t) { return true; };
        level.npc.remote_link.release_owner = [&](std::uint32_t k) { released.push_back(k); };
        // Enters through the actor's callback instead of destroy_component and must reach the same
        // release link. The component becomes inactive for both origins; only the release depends
        // on the flag.
        level.npc.deactivated(*level.body);
        EXPECT_EQ(level.npc.component.inactive, 1);
        EXPECT_EQ(released,
                  loaded ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{0x30001})
            << int(loaded);
    }
}

// Repeating set_player_standin(true) must not count again: the epoch goes 0, 1, 1 and then 2 when
// the mode is switched off. The first switch also drops the queued message.
TEST(NpcTeardown, StandInModeCountsOneEpochPerChangeAndStaysInert) {
    Level level;
    level.npc.queue_message({3, 6, -1});
    level.npc.set_player_standin(true);
    level.npc.set_player_standin(true);
    EXPECT_EQ(level.npc.epoch, 1u);
    EXPECT_TRUE(level.npc.incoming.empty());
    // The actor is enabled first, so a disabled actor cannot be the reason the think list stays
    // empty after activated.
    level.actors.of(*level.body).enabled = true;
    level.npc.activated(*level.body);
    EXPECT_TRUE(level.system.think_list.empty());
    EXPECT_EQ(level.npc.controller_view(), (ActorAiController::ControllerView{1, 0, 0}));
    level.npc.set_player_standin(false);
    EXPECT_EQ(level.npc.epoch, 2u);
    EXPECT_EQ(level.npc.standin, 0);
}

// Only the third root value differs between the refused {1, 1, 0} and the accepted {1, 1, 1}.
TEST(NpcTeardown, AResetTeardownNeedsTheActorDeactivatedAndTheResetRestoresTheRecord) {
    Level level;
    level.actors.of(*level.body).root = {1, 1, 0};
    EXPECT_EQ(test::error_of([&] { level.npc.reset_teardown(*level.body); }),
              "00148600: reset component teardown requires the deactivated actor");
    EXPECT_EQ(level.npc.epoch, 0u);
    level.actors.of(*level.body).root = {1, 1, 1};
    level.npc.reset_teardown(*level.body);
    EXPECT_EQ(level.npc.epoch, 1u);

    // An untouched controller built with the same arguments supplies the expected mode and
    // ai_flags, so the test need not repeat those defaults. The fields below are set away from
    // their reset values first; otherwise a reset that skipped one would still pass.
    NpcAiController fresh{level.system, level.nodes, 0, 5, level.rng};
    level.npc.component.mode = 7;
    level.npc.component.pending_node = 0;
    level.npc.component.ai_flags = 0x84;
    level.npc.component.path.current_node = -1;
    level.npc.perception.sight_range = 9.0f;
    level.npc.perception.entries.resize(3);
    level.npc.path_event_seen = 1;
    level.npc.queue_message({3, 6, -1});
    level.npc.reset_ai_state();
    EXPECT_EQ(level.npc.component.mode, fresh.component.mode);
    EXPECT_EQ(level.npc.component.pending_node, -1);
    EXPECT_EQ(level.npc.component.ai_flags, fresh.component.ai_flags);
    EXPECT_EQ(level.npc.component.path.current_node, 0);
    EXPECT_EQ(level.npc.component.path.route_capacity, 100);
    EXPECT_EQ(level.npc.perception.sight_range, 0.0f);
    EXPECT_TRUE(level.npc.perception.entries.empty());
    EXPECT_EQ(level.npc.path_event_seen, 0);
    EXPECT_TRUE(level.npc.incoming.empty());
}

// A spawned NPC's deletion checks the deactivated actor, that no level
// loaded the NPC and the owner's release, in that order, before anything
// changes; then it tears down with that release.
TEST(NpcTeardown, ASpawnedDeleteChecksItsActorItsOriginAndItsRelease) {
    // The first case breaks all three conditions at once, so its message shows that the actor is
    // checked before the rest. The other two break one condition each.
    struct Case {
        bool enabled;
        std::uint8_t loaded_with_level;
        bool release;
        const char* error;
    };
    const Case cases[] = {
        {true, 1, false, "001b57c0: spawned controller teardown requires the deactivated actor"},
        {false, 1, true, "00158550: spawned delete requires actor +3598"},
        {false, 0, false, "00158550: spawned delete lacks 0042df20 service"},
    };
    for (const Case& c : cases) {
        Level level;
        level.actors.of(*level.body).enabled = c.enabled;
        level.npc.loaded_with_level = c.loaded_with_level;
        int released = 0;
        std::function<void()> release;
        // Without a release the std::function stays empty, which is what the third case is refused
        // for; a lambda that does nothing would count as a release.
        if (c.release) release = [&released] { ++released; };
        EXPECT_EQ(test::error_of([&] { level.npc.delete_spawned(*level.body, release); }), c.error);
        EXPECT_EQ(level.npc.epoch, 0u);
        EXPECT_EQ(released, 0);
    }
    Level level;
    level.running();
    level.npc.loaded_with_level = 0;
    int hooked = 0;
    level.npc.release_hook = [&hooked] { ++hooked; };
    int released = 0;
    level.npc.delete_spawned(*level.body, [&released] { ++released; });
    EXPECT_EQ(released, 1);
    EXPECT_EQ(hooked, 0);  // the owner's release stands in for the hook
    EXPECT_EQ(level.npc.epoch, 1u);
    EXPECT_TRUE(level.system.think_list.empty());
}

}  // namespace npc_teardown_test
