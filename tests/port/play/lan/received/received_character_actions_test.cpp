// The typed character actions as they reach the local player (actor 0) of a
// host console: which operation each class, kind and action selects on the
// ordered and the per-frame path, and what is refused.

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "play_lan_fixture.h"
#include "lan_net_received.h"
#include "received_character_actions.h"
#include "lan_net_object_manager.h"
#include "peer_message_rejected.h"

namespace tovik::character_actions_test {
namespace {

using lan::LanNetCore;
using play::CharacterActionWorld;

// Each actor is live, and its handle is 0x500 plus its number. Handle and number thus cannot be
// mixed up unnoticed: the local player, actor 0, shows up as 1280 in the expected texts.
class NoStates final : public play::netbind::LanActorStates {
public:
    bool deleted(std::uint64_t) const override { return false; }
    bool traversable(std::uint64_t) const override { return true; }
    std::uint64_t handle(std::uint64_t a) const override { return 0x500 + a; }
};

// Binds each operation of the action world to a callback that records a short text, so a test can
// name the operation that was selected. The keys are built from rosters, core and states, which
// must stay declared before them.
class CharacterActions : public ::testing::Test {
protected:
    play_lan_test::PeerCores cores;
    LanNetCore& core = *cores.receiver.core;
    NoStates states;
    play::netbind::NetworkRosters rosters;
    play::netbind::LanActorKeys keys{rosters, &core, states};
    // Support key 9 stands for handle 0x900, which the interaction test reads as 2304.
    std::map<std::uint32_t, std::uint64_t> support{{9, 0x900}};
    CharacterActionWorld world;
    std::vector<std::string> calls;
    // Holds the work a queued ignition would do later, so that a test can run it at a moment of
    // its choice.
    std::function<void()> queued_ignition;
    // The stamp reported for the actor. An ordered ignition has to carry a higher one to be
    // applied.
    std::uint32_t stamp_now = 5;
    std::ostringstream out;

    void SetUp() override {
        world.out = &out;
        world.states = &states;
        world.support = &support;
        // The callbacks below capture by value and so keep their own copy of this local recorder
        // after SetUp has returned. The recorder reaches calls through this.
        const auto record = [this](std::string what) { calls.push_back(std::move(what)); };
        world.receive_network_locomotion = [=](auto, auto&, float, float, std::uint8_t) { record("locomotion"); };
        world.receive_interact_action = [=](auto, std::uint8_t, std::uint32_t, std::optional<std::uint64_t> s,
                                            auto&, auto&) {
            // An unresolved support is recorded as its own text, so the tests can tell an
            // operation called without a support from one that was not called.
            record(s ? "interact " + std::to_string(*s) : std::string("interact not found"));
        };
        world.set_locomotion_byte = [=](auto, std::uint32_t b, bool on) {
            record("byte " + std::to_string(b) + " " + std::to_string(on));
        };
        world.set_paired_state_bytes = [=](auto, std::uint8_t v) { record("paired " + std::to_string(v)); };
        world.receive_stunned_action = [=](auto, std::uint32_t) { record("stunned"); };
        world.receive_cancel = [=](auto, std::uint8_t, std::uint32_t) { record("receive cancel"); };
        world.request_cancel = [=](auto, std::uint8_t, std::uint32_t) { record("request cancel"); };
        world.receive_target_message = [=](auto, std::uint64_t h, std::uint8_t) {
            record("receive target " + std::to_string(h));
        };
        world.queue_target_message = [=](auto, std::uint64_t h, std::uint8_t) {
            record("queue target " + std::to_string(h));
        };
        world.receive_coded_action = [=](auto, std::uint8_t, std::uint32_t, std::uint32_t) { record("receive coded"); };
        world.queue_coded_action = [=](auto, std::uint8_t, std::uint32_t, std::uint32_t) { record("queue coded"); };
        world.receive_object_action = [=](auto, auto&) { record("receive object"); };
        world.queue_object_action = [=](auto, auto&) { record("queue object"); };
        world.receive_vector_message = [=](auto, std::uint8_t, auto&) { record("receive vector"); };
        world.queue_vector_message = [=](auto, std::uint8_t, auto&) { record("queue vector"); };
        world.network_stamp = [this](std::uint64_t) { return stamp_now; };
        // Only stores the work and does not run it. The recorded text carries the stamp, which
        // shows that it was passed along with the queued call.
        world.queue_ignition = [this](std::uint64_t, std::uint32_t s, std::function<void()> apply) {
            calls.push_back("queue ignition " + std::to_string(s));
            queued_ignition = std::move(apply);
        };
        world.receive_sensory_action = [=](auto, std::uint8_t, float) { record("sensory"); };
        world.ignite = [=](auto, std::optional<std::uint64_t> source, std::uint32_t) {
            record(source ? "ignite from " + std::to_string(*source) : std::string("ignite"));
        };
        world.receive_actor_action = [=](auto, const play::NetworkCombatAction& c) {
            record("receive combat " + std::to_string(c.action));
        };
        world.queue_actor_action = [=](auto, const play::NetworkCombatAction& c) {
            record("queue combat " + std::to_string(c.action));
        };
    }

    // Tests that do not call this see how the actions behave in a level without combat.
    void with_combat() {
        world.combat = true;
        world.combat_throws = true;
    }

    // Builds an action aimed at the local player. Only the first word is set from the parameter;
    // tests that need a stamp or other words fill them in afterwards.
    tovik::lan::RemoteTypedCharAction action(std::uint32_t class_word, std::uint8_t kind, std::uint8_t a,
                                             std::uint32_t parameter = 0) {
        tovik::lan::RemoteTypedCharAction r;
        r.target_key = core.object_manager().local_player_key();
        r.class_word = class_word;
        r.kind = kind;
        r.action = a;
        r.words[0] = parameter;
        return r;
    }

    // The last operation called, the refusal raised, or the line of a drop.
    std::string ordered(const tovik::lan::RemoteTypedCharAction& r) {
        calls.clear();
        // The stream grows over the whole test, so the length before the call marks where this
        // call's own text begins.
        const std::size_t before = out.str().size();
        try {
            // The actor is passed directly as 0, so the record's key is not what selects it on
            // this path.
            play::apply_typed_action_to_actor(world, keys, 0, r);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        // A recorded call wins over any text the action also printed. An empty result means that
        // nothing was called and nothing was logged.
        return calls.empty() ? out.str().substr(before) : calls.back();
    }

    // The line a peer's action no routine here takes leaves when dropped.
    std::string dropped(std::uint32_t cls, unsigned kind, unsigned a, const char* why, const char* frame = "") {
        // The helper that builds actions sets no client, and the expected text has client 0. The
        // frame part stays empty for the ordered path, whose line names no frame.
        return "LAN: dropped a typed cCharActionMsg from client 0 for 0x" + lan::hex8_text(core.object_manager().local_player_key()) +
               ": action " + std::to_string(a) + " kind " + std::to_string(kind) + " vtable 0x" +
               lan::hex8_text(cls) + ", " + why + frame + "\n";
    }

    // Sends a list of one record through the path that looks up the actor by the record's key,
    // with 3 as the frame number. The result is read in the same way as in ordered.
    std::string per_frame(const tovik::lan::RemoteTypedCharAction& r) {
        calls.clear();
        const std::size_t before = out.str().size();
        try {
            play::apply_frame_typed_actions(world, keys, {r}, 3, out);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return calls.empty() ? out.str().substr(before) : calls.back();
    }
};

TEST_F(CharacterActions, EachClassKindAndActionSelectsItsOperationOnBothPaths) {
    // Without combat, the rows that expect a combat operation would give a dropped line instead.
    with_combat();
    struct Case {
        std::uint32_t cls;
        std::uint8_t kind;
        std::uint8_t action;
        std::uint32_t parameter;
        std::string ordered;
        std::string per_frame;
    };
    // The two texts are the same where both paths act at once, as for locomotion, and differ where
    // the per-frame path queues: action 57 of kind 1 is received when ordered but queued per
    // frame. The class and kind matter as well as the action, since 62 and 61 reach combat through
    // other classes than 57 does here.
    const Case cases[] = {
        {0x4E0120, 12, 0, 0, "locomotion", "locomotion"},
        {0x4E01C0, 3, 69, 0, "sensory", "sensory"},
        {0x4E01C0, 1, 3, 1, "byte 24 1", "byte 24 1"},
        {0x4E01C0, 1, 4, 0, "byte 25 0", "byte 25 0"},
        {0x4E01C0, 1, 67, 7, "paired 7", "paired 7"},
        {0x4E01C0, 1, 57, 0, "receive combat 57", "queue combat 57"},
        {0x4E01E0, 2, 7, 0, "stunned", "stunned"},
        {0x4E01E0, 2, 40, 2, "receive cancel", "request cancel"},
        {0x4E01A0, 5, 62, 0, "receive combat 62", "queue combat 62"},
        {0x4E0180, 6, 23, 0, "receive coded", "queue coded"},
        {0x4E0160, 7, 11, 0, "receive object", "queue object"},
        {0x4E0140, 4, 21, 0, "receive vector", "queue vector"},
        {0x4E0140, 4, 61, 0, "receive combat 61", "queue combat 61"},
        // Action 68 is no byte action although 3, 4 and 67 are.
        // A peer's action no routine takes is dropped with its line.
        {0x4E01C0, 1, 68, 0, dropped(0x4E01C0, 1, 68, "no routine here takes it"),
         dropped(0x4E01C0, 1, 68, "no routine here takes it", " at frame 3")},
        {0x4E0120, 12, 1, 0, dropped(0x4E0120, 12, 1, "no routine here takes it"),
         dropped(0x4E0120, 12, 1, "no routine here takes it", " at frame 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cls) + " " + std::to_string(c.kind) + " " + std::to_string(c.action));
        EXPECT_EQ(ordered(action(c.cls, c.kind, c.action, c.parameter)), c.ordered);
        EXPECT_EQ(per_frame(action(c.cls, c.kind, c.action, c.parameter)), c.per_frame);
    }
}

// A peer's combat action where no combat runs is dropped with its line; the
// effects the level cannot give without combat are refused.
TEST_F(CharacterActions, CombatActionsAndEffectsAreRefusedWithoutTheCombatSession) {
    EXPECT_EQ(ordered(action(0x4E01A0, 5, 57)), dropped(0x4E01A0, 5, 57, "this level runs no combat"));
    // A missing combat session is no error for a combat action: both paths return a dropped line.
    // The two checks below expect the text of an exception instead.
    EXPECT_EQ(per_frame(action(0x4E01A0, 5, 57)),
              dropped(0x4E01A0, 5, 57, "this level runs no combat", " at frame 3"));
    EXPECT_EQ(ordered(action(0x4E01C0, 3, 70)), "received sensory action requires combat effects");
    auto ignition = action(0x4E0180, 6, 68, 0xFFFFFFFFu);
    // 6 is newer than the actor's stamp of 5, so an outdated stamp cannot be the reason that this
    // ignition is not applied.
    ignition.stamp = 6;
    EXPECT_EQ(ordered(ignition), "00186360: received ignition requires combat effects");
}

TEST_F(CharacterActions, AnIgnitionNeedsANewerStampOrderedAndIsQueuedPerFrame) {
    with_combat();
    auto ignition = action(0x4E0180, 6, 68, core.object_manager().local_player_key());
    ignition.stamp = 5;  // the actor's current stamp
    // An equal stamp is not new enough. The action is ignored without a call or a line, unlike the
    // other refusals.
    EXPECT_EQ(ordered(ignition), "");
    ignition.stamp = 6;
    EXPECT_EQ(ordered(ignition), "ignite from 1280");  // the source is the local player's handle
    // The per-frame path hands the ignition to the queue with its stamp, and nothing is ignited
    // yet; the stored callback is run by hand below.
    EXPECT_EQ(per_frame(ignition), "queue ignition 6");
    ASSERT_TRUE(queued_ignition);
    calls.clear();
    queued_ignition();
    EXPECT_EQ(calls, std::vector<std::string>{"ignite from 1280"});
    // Applied after the combat session went away.
    world.combat = false;
    // The queued work looks at the world when it runs, not when it was queued. The same callback
    // that ignited a moment ago now throws, and the world has to outlive whatever is still queued.
    EXPECT_THROW(queued_ignition(), std::runtime_error);
}

TEST_F(CharacterActions, InteractionSupportsResolveThroughTheSupportMap) {
    auto interact = action(0x4E00E0, 14, 31);
    // The third word names the support. Key 9 is in the map and gives 0x900, or 2304; all ones is
    // not in it, and the operation is still called, with no support.
    interact.words[2] = 9;
    EXPECT_EQ(ordered(interact), "interact 2304");
    interact.words[2] = 0xFFFFFFFFu;
    EXPECT_EQ(ordered(interact), "interact not found");
    EXPECT_EQ(per_frame(interact), "interact not found");
}

// The placement a peer sends goes into its figure's roots: one that is not
// finite (in either vector) is dropped with its line on both paths, and
// the figure is never reached.
TEST_F(CharacterActions, AnInteractionWhosePlacementIsNotFiniteIsDropped) {
    const std::string why = "its placement is not finite";
    // Three bad values in two words give six cases, each tried on both paths. A check that looked
    // only for NaN, or only at one of the two vectors, would let some of them through.
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()}) {
        for (const std::size_t word : {std::size_t{5}, std::size_t{12}}) {
            SCOPED_TRACE(word);
            auto interact = action(0x4E00E0, 14, 20);
            interact.words[word] = std::bit_cast<std::uint32_t>(bad);
            // Getting the dropped line back also proves that no operation was recorded, because a
            // recorded call would have been returned in its place.
            EXPECT_EQ(ordered(interact), dropped(0x4E00E0, 14, 20, why.c_str()));
            EXPECT_EQ(per_frame(interact), dropped(0x4E00E0, 14, 20, why.c_str(), " at frame 3"));
        }
    }
}

// The return values are ignored here, since each call does select an operation; what counts is the
// stream. The parameters 2 and 44 come back as the count and the object in the per-frame lines.
TEST_F(CharacterActions, OnlyThePerFramePathPrintsCancelsAndObjectActions) {
    ordered(action(0x4E01E0, 2, 40, 2));
    ordered(action(0x4E0160, 7, 11, 44));
    EXPECT_EQ(out.str(), "");
    per_frame(action(0x4E01E0, 2, 40, 2));
    per_frame(action(0x4E0160, 7, 11, 44));
    EXPECT_EQ(out.str(),
              "LAN: ID43 cancel request to actor 0 count 2 at frame 3\n"
              "LAN: ID47 action 11 object 44 queued to actor 0 at frame 3\n");
}

TEST_F(CharacterActions, ARecordForAKeyWithNoActorIsDroppedSilently) {
    auto r = action(0x4E01A0, 5, 57);
    // No actor has this key. Combat is off too, yet not even the line about missing combat
    // appears, so the key is looked up before the action is judged.
    r.target_key = 0x03000009;
    EXPECT_EQ(per_frame(r), "");
    EXPECT_EQ(out.str(), "");
}

// The combat refuses an aim at an object it does not know: on the per-frame
// path that record is dropped with its line and the records after it apply.
TEST_F(CharacterActions, ACombatActionTheCombatRefusesIsDroppedAndTheNextApplies) {
    with_combat();
    // Replaces the recorder from SetUp with one that refuses object 999 and adds the parameter to
    // its text, so the surviving record can be recognized by its 501.
    world.queue_actor_action = [this](auto, const play::NetworkCombatAction& c) {
        if (c.parameter == 999) throw lan::PeerMessageRejected("object 999 is no object here");
        calls.push_back("queue combat " + std::to_string(c.action) + " " + std::to_string(c.parameter));
    };
    calls.clear();
    // Both records go in one list, refused one first, which the one-record helper cannot do. The
    // exception's text becomes the reason in the dropped line, and the loop goes on to the second
    // record.
    play::apply_frame_typed_actions(world, keys, {action(0x4E01A0, 5, 62, 999), action(0x4E01A0, 5, 62, 501)}, 3,
                                    out);
    EXPECT_EQ(out.str(), dropped(0x4E01A0, 5, 62, "object 999 is no object here", " at frame 3"));
    EXPECT_EQ(calls, std::vector<std::string>{"queue combat 62 501"});
}

}  // namespace
}  // namespace tovik::character_actions_test
