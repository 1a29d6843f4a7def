/*
 * Queues messages on the actors of a small test world, delivers them, and checks the order,
 * filtering and effects. Senders such as receive_ignition, queue_pad_byte and apply_ai_action with
 * false put a numbered message in the receiver's queue; snapshot_messages then stages what is
 * queued, and deliver_snapshots runs the staged messages of both actors in sequence order.
 * Messages queued while that happens wait for the next round, so tests call stage() once per round
 * they want to see. Many checks reach into impl() for queues, flags and stamps, and failures are
 * compared by their exact error text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "actor_fixtures.h"
#include "error_text.h"
#include "path_world.h"
#include "solo_actor_impl.h"

namespace solo_actor_messages_test {

using tovik::ActorWorld;
using tovik::SoloActorConfig;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;
using QueuedMessage = SoloActorSimulation::Impl::QueuedMessage;
using tovik::SoloActorFrame;

// Two actors of one world: the player (index 0) and an NPC (index 1).
struct TwoActors {
    ActorWorld world = tovik::test::empty_world();
    RecordingAnimation animation;
    RecordingController controller;
    // The order of the two adds fixes the indices that player() and npc() use. The world receives
    // the addresses of animation and controller, so a copied or moved TwoActors would hold
    // pointers into the object it came from.
    TwoActors() {
        world.add_player({}, nullptr, std::nullopt, {}, true);
        world.add_ai_actor(npc_config(), &animation, {}, {&controller}, true, {});
    }
    SoloActorSimulation& player() { return world.actor(0); }
    SoloActorSimulation& npc() { return world.actor(1); }
    // One full delivery round. The snapshot has to come first, because delivery works on what was
    // staged and not on the live queue.
    void stage() {
        world.snapshot_messages();
        world.deliver_snapshots();
    }
};

// Delivering actor by actor would give p1, p2, p3, n1, n2, n3. The expected list follows the order
// of the calls instead, which works because both queues draw their sequence numbers from one
// shared series.
TEST(ActorMessageOrder, TwoActorsQueueingAlternatelyAreDeliveredInterleaved) {
    TwoActors actors;
    std::vector<std::string> delivered;
    // The label is captured by value, since the parameter is gone by the time the message is
    // delivered; the list is captured by reference so that both actors write to the same one.
    const auto ignite = [&](std::string label) {
        return [&delivered, label] { delivered.push_back(label); };
    };
    actors.player().receive_ignition(1, ignite("p1"));
    actors.npc().receive_ignition(1, ignite("n1"));
    actors.player().receive_ignition(1, ignite("p2"));
    actors.npc().receive_ignition(1, ignite("n2"));
    actors.npc().receive_ignition(1, ignite("n3"));
    actors.player().receive_ignition(1, ignite("p3"));
    const auto& queue = actors.player().impl().message_queue;
    // An ASSERT, because the next line indexes the queue and must not run if it is shorter.
    ASSERT_EQ(queue.size(), 3u);
    EXPECT_LT(queue[0].sequence, queue[1].sequence);
    actors.stage();
    EXPECT_EQ(delivered, (std::vector<std::string>{"p1", "n1", "p2", "n2", "n3", "p3"}));
    EXPECT_TRUE(actors.player().impl().message_queue.empty());
}

// Delivery runs on the staged snapshot, so a handler can queue to its own actor without extending
// the round in progress. The inner message is left in the live queue and runs in the second round.
TEST(ActorMessageOrder, AMessageQueuedDuringDeliveryWaitsForTheNextStage) {
    TwoActors actors;
    std::vector<std::string> delivered;
    actors.player().receive_ignition(1, [&] {
        delivered.push_back("first");
        actors.player().receive_ignition(1, [&] { delivered.push_back("queued inside"); });
    });
    actors.npc().receive_ignition(1, [&] { delivered.push_back("npc"); });
    actors.world.snapshot_messages();
    // Read between the two phases, while the snapshot is still filled. The NPC's message was
    // queued last, so its number is the highest of this round.
    const std::uint64_t last = actors.npc().impl().delivery_snapshot.back().sequence;
    actors.world.deliver_snapshots();
    EXPECT_EQ(delivered, (std::vector<std::string>{"first", "npc"}));
    ASSERT_EQ(actors.player().queued_messages(), 1u);
    // The inner message drew its number during delivery, after everything staged, so it sorts
    // behind the whole first round.
    EXPECT_GT(actors.player().impl().message_queue[0].sequence, last);
    actors.stage();
    EXPECT_EQ(delivered.back(), "queued inside");
}

TEST(ActorMessageOrder, ASequenceLimitStopsAtTheFirstMessageAboveIt) {
    TwoActors actors;
    std::vector<int> delivered;
    for (int i = 0; i < 4; ++i)
        actors.player().receive_ignition(1, [&delivered, i] { delivered.push_back(i); });
    // The limit is inclusive: the number of the second message is passed, and messages 0 and 1 run
    // while 2 and 3 do not.
    const std::uint64_t second = actors.player().impl().message_queue[1].sequence;
    actors.world.snapshot_messages();
    actors.world.deliver_snapshots(second);
    EXPECT_EQ(delivered, (std::vector<int>{0, 1}));
}

TEST(ActorMessageGates, AGateTakesTheMessageUnlessDeliveredOutsideTheSnapshot) {
    TwoActors actors;
    SoloActorSimulation& player = actors.player();
    int asked = 0;
    // Returning true means the gate takes the message, so the checkpoint is asked about once and
    // never stored.
    player.set_checkpoint_query([&] {
        ++asked;
        return true;
    });
    player.add_checkpoint(1.0f, 2.0f, 3.0f, 0.0f, "gate");
    actors.stage();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(player.checkpoint().label.has_value());

    // Handed on outside the snapshot, the same message skips every gate.
    QueuedMessage message;
    message.kind = 6;
    message.checkpoint_position = {1.0f, 2.0f, 3.0f};
    message.checkpoint_name = "handed on";
    // The final false marks delivery outside the snapshot. The query would still return true here,
    // so an unchanged count together with a stored label shows that it was not consulted.
    player.impl().deliver_queued_message(message, 0, nullptr, false);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(player.checkpoint().label, "handed on");
    // Element 12 of the transform carries the x of the checkpoint position, 1.0 here.
    EXPECT_EQ(player.checkpoint().transform[12], 1.0f);
}

// A client is a networked actor that is not the host, the third case. Offline play and a network
// host both ask the query once.
TEST(ActorMessageGates, ANetworkClientNeverConsultsTheGatesAndAHostDoes) {
    struct Case {
        bool network;
        bool host;
        int asked;
    };
    for (const Case c : {Case{false, false, 1}, Case{true, true, 1}, Case{true, false, 0}}) {
        TwoActors actors;
        SoloActorSimulation& player = actors.player();
        player.set_network_binding(c.network, c.host, {});
        int asked = 0;
        player.set_script_query([&] {
            ++asked;
            // False lets the message through, so the pad byte arrives in all three cases and only
            // the number of questions differs.
            return false;
        });
        player.queue_pad_byte(7);
        actors.stage();
        EXPECT_EQ(asked, c.asked) << c.network << c.host;
        EXPECT_EQ(player.impl().pad_bytes[0], 7);
    }
}

// The stamp has to be greater than the respawn stamp: with 5 stored, an ignition stamped 5 is
// dropped and one stamped 6 runs.
TEST(ActorMessageGates, AnIgnitionBeforeTheLastRespawnIsDropped) {
    TwoActors actors;
    SoloActorSimulation& player = actors.player();
    player.impl().respawn_stamp = 5;
    std::vector<int> ran;
    player.receive_ignition(5, [&] { ran.push_back(5); });
    player.receive_ignition(6, [&] { ran.push_back(6); });
    actors.stage();
    EXPECT_EQ(ran, std::vector<int>{6});
}

TEST(ActorMessageQueueing, RefusalsQueueNothing) {
    TwoActors actors;
    SoloActorSimulation& player = actors.player();
    SoloActorSimulation& npc = actors.npc();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::function<void()> call;
        std::string error;
    };
    // Each call must fail before it queues anything. The first row passes NaN for both x and yaw
    // and expects the yaw error, which pins the yaw check ahead of the position check. The last
    // three rows need the NPC, as the same calls depend on a player controller.
    const std::vector<Case> cases = {
        {[&] { player.add_checkpoint(nan, 0, 0, nan, "x"); }, "Solo actor: nonfinite checkpoint yaw"},
        {[&] { player.add_checkpoint(0, nan, 0, 0, "x"); },
         "Solo actor: nonfinite checkpoint position"},
        {[&] { player.queue_carry_pickup(3, 1, {}); },
         "Solo actor: the queued carry pickup needs a GOBJ resolver"},
        {[&] { player.receive_ignition(1, {}); },
         "ignition receive requires an application callback"},
        {[&] { player.send_trigger({}); }, "Solo actor: trigger without a receiver"},
        {[&] { npc.send_out_of_ammo(1); },
         "Solo actor: cOutOfAmmoMsg (004ea150) to an actor without a player controller"},
        {[&] { npc.weapon_visibility_changed(1); },
         "Solo actor: cWeaponVisChangeMsg (00583968) to an actor without a player controller"},
        {[&] { npc.set_body_toss(1); },
         "00177380: body toss message needs a local cPlayer controller"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.error);
    EXPECT_EQ(player.queued_messages(), 0u);
    EXPECT_EQ(npc.queued_messages(), 0u);
    // The call refused for the NPC works on the player and takes effect at once, with no stage()
    // in between.
    player.set_body_toss(1);
    EXPECT_EQ(player.body_toss(), 1);
}

TEST(ActorMessageDelivery, BasicCodesAndBodyToss) {
    TwoActors actors;
    SoloActorSimulation& player = actors.player();
    // With false as second argument the action is queued and takes effect in stage(); other tests
    // pass true to apply it immediately.
    player.apply_ai_action(6, false);
    actors.stage();
    EXPECT_EQ(player.impl().action_6_request, 1);

    // Queueing an unsupported action succeeds; the error appears only when it is delivered.
    player.apply_ai_action(31, false);
    EXPECT_EQ(error_of([&] { actors.stage(); }),
              "Solo actor: queued actor action 31 is not hosted (001a92a0)");
    // The failed delivery must still restore the step marker to 0, otherwise the actor would look
    // as if it were inside a step.
    EXPECT_EQ(player.impl().in_step, 0);

    player.queue_flag_message(2);
    actors.stage();
    EXPECT_EQ(player.body_toss(), 1);
    // A remote human ignores the toss.
    player.set_body_toss(0);
    player.set_remote_plane({0, 0, 1, 0});
    player.queue_flag_message(1);
    actors.stage();
    EXPECT_EQ(player.body_toss(), 0);
}

// Eight threads draw 2000 numbers each while the main thread queues 2000 messages, so 18000
// numbers must come out with no duplicate, and each drawer must see its own numbers rising.
TEST(ActorMessageSequence, EightThreadsDrawUniqueIncreasingNumbersWhileTheGameThreadQueues) {
    TwoActors actors;
    constexpr int kThreads = 8;
    constexpr int kDraws = 2000;
    std::mutex mutex;
    std::condition_variable start_signal;
    bool start = false;
    // Sized before the threads start, and each thread appends only to its own inner list, so the
    // lists need no lock.
    std::vector<std::vector<std::uint64_t>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            {
                std::unique_lock lock(mutex);
                // The predicate covers both a spurious wakeup and a thread that gets here after
                // notify_all: it finds start already true and does not wait.
                start_signal.wait(lock, [&] { return start; });
            }
            for (int i = 0; i < kDraws; ++i) drawn[t].push_back(tovik::next_message_sequence());
        });
    }
    {
        std::lock_guard lock(mutex);
        start = true;
    }
    start_signal.notify_all();
    for (int i = 0; i < kDraws; ++i) actors.player().queue_pad_byte(1);
    // The lists may be read only after the join, which orders the threads' writes before the
    // checks.
    for (std::thread& thread : threads) thread.join();

    std::vector<std::uint64_t> all;
    for (const auto& list : drawn) {
        // is_sorted accepts equal neighbours; repeats are caught by the adjacent_find over the
        // merged list.
        EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
        all.insert(all.end(), list.begin(), list.end());
    }
    const auto& queue = actors.player().impl().message_queue;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(queue[i - 1].sequence, queue[i].sequence);
        }
        all.push_back(queue[i].sequence);
    }
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kDraws + kDraws));
}

}  // namespace solo_actor_messages_test

namespace solo_actor_messages_test {

TEST(ActorPadActions, PadCodesReachThePadRoutineAndUnknownOnesFail) {
    TwoActors actors;
    SoloActorSimulation& player = actors.player();
    SoloActorFrame frame;
    // The actor keeps a bare pointer to this local. The frame is declared after the actors and
    // dies before them, so the pointer is cleared at the end of the test.
    player.impl().current_frame = &frame;
    player.impl().movement_state.response.standing = 1;
    player.apply_ai_action(1, true);  // sets bit 0 of the motion flags on the support
    EXPECT_EQ(player.status_record().motion_flags, 1u);
    // Code 9 adds bit 1 once it is delivered, taking the flags from 1 to 3 and leaving bit 0 set.
    player.apply_ai_action(9, false);
    actors.stage();
    EXPECT_EQ(player.status_record().motion_flags, 3u);

    // Code 28 holds only with a body on its support; 29 releases it, and the
    // network hears of both for a controlled actor.
    std::vector<std::pair<bool, std::uint8_t>> told;
    player.set_network_pad_notifier([&](bool on, std::uint8_t who) { told.push_back({on, who}); });
    player.set_network_binding(true, true, {});
    // No valid position is set yet, so the code has no effect and the pad byte stays 0.
    player.apply_ai_action(28, true);
    EXPECT_EQ(player.second_pad_byte(), 0);
    player.impl().movement_state.position_valid = 1;
    player.apply_ai_action(28, true);
    EXPECT_EQ(player.second_pad_byte(), 1);
    player.apply_ai_action(29, true);
    EXPECT_EQ(player.second_pad_byte(), 0);
    // The refused 28 sends no notice: three calls give two entries, one on and one off.
    EXPECT_EQ(told, (std::vector<std::pair<bool, std::uint8_t>>{{true, 1}, {false, 1}}));
    // The frame records each code that arrives, including the refused 28 and the 9 that came
    // through the queue.
    EXPECT_EQ(frame.delivered_actions, (std::vector<std::int32_t>{1, 9, 28, 28, 29}));

    EXPECT_EQ(error_of([&] { player.apply_ai_action(3, true); }),
              "Solo actor: pad action 3 is not hosted");
    EXPECT_EQ(error_of([&] { player.apply_ai_action(64, true); }),
              "Solo actor: actor action 64 needs the secondary component +3314 "
              "(set_secondary_component)");
    player.impl().current_frame = nullptr;
}

// The pad codes write the receiver's motion flags, which outlive the frame,
// and leave the per-frame action words alone; the running actions gate the
// ladder-mount codes.
TEST(ActorPadActions, PadCodesWriteTheMotionFlagsAndTheRunningActionsGateTheLadderMount) {
    struct Case {
        std::uint32_t code;
        std::uint32_t flags_before;
        std::uint32_t running;  // the receiver's running actions
        std::uint32_t flags_after;
        bool slot_7_reset;
    };
    constexpr std::uint32_t kLadder = 1u << 16;
    // Codes 1 and 2 set and clear bit 0 (0x10 to 0x11, 0x13 to 0x12), while 9 and 10 set and clear
    // bit 1 (0x1 to 0x3, 0x3 to 0x1). Code 27 leaves the flags alone and enables slot 7, unless
    // the ladder bit is among the running actions.
    for (const Case c : {Case{1, 0x10, 1, 0x11, false}, Case{2, 0x13, 1, 0x12, false},
                         Case{9, 0x1, 1, 0x3, false}, Case{10, 0x3, 1, 0x1, false},
                         Case{27, 0, 1, 0, true}, Case{27, 0, 1 | kLadder, 0, false}}) {
        TwoActors actors;
        SoloActorSimulation& player = actors.player();
        SoloActorSimulation::Impl& s = player.impl();
        s.movement_state.response.standing = 1;
        s.receiver_state.motion_flags = c.flags_before;
        s.receiver_state.action_mask = c.running;
        // Words the pad codes must not read or write.
        s.action_words = {kLadder, kLadder, 0};
        player.apply_ai_action(c.code, true);
        EXPECT_EQ(s.receiver_state.motion_flags, c.flags_after) << c.code;
        EXPECT_EQ(s.action_words, (std::array<std::uint32_t, 3>{kLadder, kLadder, 0})) << c.code;
        EXPECT_EQ(s.movement_state.edge_preset.slots[7].enabled, c.slot_7_reset ? 1 : 0)
            << c.code << " running " << c.running;
    }
}

// A crouch sent by the crawl box holds through the frames that follow (the
// action words shift under it) and is what the animation reads, until 10.
TEST(ActorPadActions, TheCrouchBitOutlivesTheFrameAndReachesTheAnimationInput) {
    RecordingAnimation animation;
    std::unique_ptr<SoloActorSimulation> actor = tovik::test::lone_actor(&animation, nullptr);
    SoloActorSimulation::Impl& s = actor->impl();
    s.receiver_state.top_action = 0;
    animation.retained.has_node = true;
    tovik::ActorAnimationTuning& tuning = *s.tuning;
    tuning.duration = 2.0f;
    // Gives each timing its own nonzero value: 0.01, 0.02, 0.03 and so on.
    for (std::size_t i = 0; i < tuning.timings.size(); ++i)
        tuning.timings[i] = 0.01f * static_cast<float>(i + 1);
    SoloActorFrame frame;
    s.current_frame = &frame;

    actor->apply_ai_action(9, true);
    // As many steps as there are action words, so the bit checked next has to come from the motion
    // flags.
    for (int step = 0; step < 3; ++step) s.logic({});
    EXPECT_EQ(s.receiver_state.motion_flags & 0x2u, 0x2u);
    EXPECT_EQ(s.animation_input(0.0f).motion_flags & 0x2u, 0x2u);

    actor->apply_ai_action(10, true);
    s.logic({});
    EXPECT_EQ(s.receiver_state.motion_flags & 0x2u, 0u);
    EXPECT_EQ(s.animation_input(0.0f).motion_flags & 0x2u, 0u);
    s.current_frame = nullptr;
}

}  // namespace solo_actor_messages_test

namespace solo_actor_messages_test {

// Delivering the request, code 40, runs the test, and if that passes the handler queues the cancel
// itself, code 41. Being queued during delivery, the 41 is still waiting after one stage(), which
// is what gets counted.
TEST(ActorCancel, ACancelRequestQueuesTheCancelOnlyWhenTheTestAllowsIt) {
    struct Case {
        std::int32_t action;
        std::uint8_t kind;
        std::uint32_t value;
        bool queued;
    };
    // With action 18 and kind 1 the low byte of the value decides: 1 passes, 0x100 has a zero low
    // byte and is refused. Kind 0 passes even with value 0, and action 5 is refused although its
    // value would pass.
    for (const Case c : {Case{18, 1, 1, true}, Case{18, 1, 0x100, false}, Case{18, 0, 0, true},
                         Case{5, 1, 1, false}}) {
        TwoActors actors;
        SoloActorSimulation& player = actors.player();
        player.status_record().top_action = c.action;
        // A held secondary button (pad code 1) is left in the action words
        // only: it must not stand in for the motion flags' bit 0.
        player.action_words() = {1, 1, 1};
        player.request_cancel(c.kind, c.value);
        ASSERT_EQ(player.impl().message_queue[0].code, 40u);
        actors.stage();
        ASSERT_EQ(player.queued_messages(), c.queued ? 1u : 0u) << c.action << int(c.kind);
        if (c.queued) {
            EXPECT_EQ(player.impl().message_queue[0].code, 41u);
            EXPECT_GT(player.impl().message_queue[0].sequence, 0u);
        }
    }
    // With the button held, a zero byte no longer refuses the cancel.
    TwoActors actors;
    SoloActorSimulation& player = actors.player();
    player.status_record().top_action = 18;
    // The same request as the refused second case; bit 0 of the motion flags is what changes the
    // outcome.
    player.status_record().motion_flags = 1;
    player.request_cancel(1, 0x100);
    actors.stage();
    EXPECT_EQ(player.queued_messages(), 1u);
}

}  // namespace solo_actor_messages_test

namespace solo_actor_messages_test {

TEST(ActorMessageRedirection, ARebuiltSlotReceivesTheRestExceptTheOldStatesKinds) {
    TwoActors actors;
    RecordingAnimation second_model;
    RecordingController second;
    SoloActorSimulation& npc = actors.npc();
    // Kept for an address comparison only. A rebuild gives the actor another Impl, so this pointer
    // must not be dereferenced afterwards, while the npc reference stays usable.
    const SoloActorSimulation::Impl* old_state = &npc.impl();
    SoloActorFrame frame;
    // The NPC's own message rebuilding it from its own handler is refused.
    npc.receive_ignition(1, [&] {
        actors.world.rebuild(1, npc_config(), &second_model, {}, {&second}, true, {}, false);
    });
    EXPECT_EQ(error_of([&] {
                  actors.world.snapshot_messages();
                  actors.world.deliver_snapshots();
              }),
              "Actor world: an actor rebuilt during its own phase (001b8130 from its own "
              "handler) is not hosted");

    // Another actor's message rebuilds it between two of its messages.
    actors.player().receive_ignition(1, [&] {
        actors.world.rebuild(1, npc_config(), &second_model, {}, {&second}, true, {}, false);
        // impl() already returns the new state here, so the frame would record a revive notice
        // that was wrongly passed on to it.
        npc.impl().current_frame = &frame;
    });
    QueuedMessage revive;
    revive.kind = 11;  // stays with the old state
    npc.impl().enqueue(std::move(revive));
    npc.queue_pad_byte(9);  // follows the slot
    actors.world.snapshot_messages();
    actors.world.deliver_snapshots();
    EXPECT_NE(&npc.impl(), old_state);
    // The byte was queued on the old state yet is found in the new one, so the staged message was
    // redirected to the rebuilt slot.
    EXPECT_EQ(npc.impl().pad_bytes[0], 9);
    EXPECT_TRUE(frame.revive_notices.empty());
    npc.impl().current_frame = nullptr;
}

}  // namespace solo_actor_messages_test

namespace solo_actor_messages_test {

// The handler calls delivery again from inside delivery. The inner call throws, and the error
// travels out through the outer one. The guard must be released on that path too, or the later
// stage() would fail with the same error.
TEST(ActorMessageOrder, DeliveryIsNotReentered) {
    TwoActors actors;
    actors.player().receive_ignition(1, [&] { actors.world.deliver_snapshots(); });
    actors.world.snapshot_messages();
    EXPECT_EQ(error_of([&] { actors.world.deliver_snapshots(); }),
              "Recursive actor message snapshot delivery");
    // The failed delivery leaves the world able to deliver again.
    std::vector<int> ran;
    actors.player().receive_ignition(1, [&] { ran.push_back(1); });
    actors.stage();
    EXPECT_EQ(ran, std::vector<int>{1});
}

}  // namespace solo_actor_messages_test
