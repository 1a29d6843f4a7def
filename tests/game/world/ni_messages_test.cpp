/*
 * Drives an event world through its message queue and checks when each queued call takes effect.
 * Without a shared queue, play, stop, reset and the queue calls only enqueue: take_pending() moves
 * the queue into a snapshot and returns its size, and a deliver call then applies that snapshot.
 * Whatever a delivery enqueues itself, such as the Play a parent passes to its child, waits for
 * the next snapshot. The host struct supplies the callbacks for authority, handlers and an outside
 * queue, and errors are compared by their full text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "error_text.h"
#include "ni_event_world.h"
#include "ni_fixtures.h"
#include "path_fixtures.h"
#include "path_world.h"

namespace tovik::ni_messages_test {

using test::error_of;
using test::ni_deliver;
using test::ni_light;
using test::ni_object;
using test::with_children;

// A parent (0x10001) with one child (0x10002) and a light (0x20001).
Population family() {
    Population p;
    p.event_lights = {ni_light(0x20001)};
    // The child comes first, so event_objects[0] is the child and event_objects[1] the parent.
    // Tests that edit the population by index rely on this order.
    p.event_objects = {ni_object(0x10002, 1), with_children(ni_object(0x10001, 0), {0x10002})};
    return p;
}

bool playing(const NiEventWorld& world, std::uint32_t id) {
    // The result of find() is used as an index unchecked, so the id must be one that the
    // population holds.
    return world.objects()[world.find(id)].playing;
}

TEST(NiMessages, TakePendingTwiceRaisesUnlessTheFirstSnapshotWasEmpty) {
    NiEventWorld world(family(), NiEventWorldHost{});
    // An empty snapshot leaves nothing to deliver, so a second take straight after it is allowed.
    // Once a snapshot holds a message, it has to be delivered before the next take.
    EXPECT_EQ(world.take_pending(), 0u);
    EXPECT_EQ(world.take_pending(), 0u);
    world.play(0x10001);
    EXPECT_EQ(world.take_pending(), 1u);
    EXPECT_EQ(error_of([&] { world.take_pending(); }),
              "NI event object: take_pending() before the previous snapshot was delivered");
    world.deliver_all();
    EXPECT_EQ(world.take_pending(), 1u);  // the child's Play
    world.deliver_all();
}

TEST(NiMessages, PumpThatStopsShortOrReentersRaises) {
    NiEventWorld world(family(), NiEventWorldHost{});
    world.play(0x10001);
    world.stop(0x10002);
    // The snapshot holds two messages, the parent's Play and the child's Stop. Delivering through
    // the first sequence number leaves the Stop behind, and that is what raises when the callback
    // returns.
    world.take_pending();
    EXPECT_EQ(error_of([&] {
                  world.deliver([](NiEventWorld::MessagePump& pump) {
                      pump.deliver_through(*pump.next_sequence());
                  });
              }),
              "NI event object: NI dispatch returned with an undelivered snapshot");
    EXPECT_TRUE(playing(world, 0x10001));
    // The one message is the Play that the parent passed on to its child. Had the undelivered Stop
    // been put back in the queue, the count would be 2.
    EXPECT_EQ(world.take_pending(), 1u) << "the snapshot was released";
    world.deliver_all();

    // A handler that delivers again from inside a delivery.
    NiEventWorld::MessagePump* outer = nullptr;
    // The handler captures `outer` by reference, so it can be installed before a pump exists. The
    // pointer is set inside the deliver callback and is used only while that callback runs.
    NiEventWorldHost host;
    host.notice_handler = [&](std::uint32_t, std::int32_t) {
        // ~0ull is the highest possible sequence number, so this asks for everything left in the
        // snapshot.
        outer->deliver_through(~0ull);
        return true;
    };
    NiEventWorld reentrant(family(), host);
    reentrant.queue_notice(0, 1);
    reentrant.take_pending();
    EXPECT_EQ(error_of([&] {
                  reentrant.deliver([&](NiEventWorld::MessagePump& pump) {
                      outer = &pump;
                      pump.deliver_through(~0ull);
                  });
              }),
              "NI event object: recursive NI snapshot delivery");
}

TEST(NiMessages, PlayReachesChildrenOneDeliveryLater) {
    NiEventWorld world(family(), NiEventWorldHost{});
    world.play(0x10001);
    ni_deliver(world);
    EXPECT_TRUE(playing(world, 0x10001));
    EXPECT_FALSE(playing(world, 0x10002));
    ni_deliver(world);
    EXPECT_TRUE(playing(world, 0x10002));
    // Stop travels like Play: the parent halts on the first delivery while the child still plays,
    // and the child halts on the second.
    world.stop(0x10001);
    ni_deliver(world);
    EXPECT_FALSE(playing(world, 0x10001));
    EXPECT_TRUE(playing(world, 0x10002));
    ni_deliver(world);
    EXPECT_FALSE(playing(world, 0x10002));
}

TEST(NiMessages, NetworkedPlayIsAnnouncedOnceAndAuthorityOnlyGatesHandlers) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> announced;
    int asked = 0;
    NiEventWorldHost host;
    host.networked = true;
    host.default_authority = false;
    host.play_announce = [&](std::uint32_t id, std::uint32_t mode) {
        announced.push_back({id, mode});
    };
    host.notice_handler = [&](std::uint32_t, std::int32_t) {
        ++asked;
        return true;
    };
    host.play_intercept = [&](std::uint32_t) { return true; };
    NiEventWorld world(family(), host);
    world.play(0x10001);
    // A mode that arrives from remote is applied but not announced again, nor is the Play the
    // parent hands to its child. That leaves the single entry for 0x10001 after two deliveries.
    EXPECT_TRUE(world.apply_remote_play_mode(0x10002, 0));
    ni_deliver(world);
    ni_deliver(world);
    EXPECT_EQ(announced, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x10001, 0}}));
    // Without authority the intercept is not asked and play modes still apply.
    EXPECT_TRUE(playing(world, 0x10001));
    EXPECT_TRUE(playing(world, 0x10002));
    world.queue_notice(world.find(0x10002), 4);
    world.queue_remote_beam_hit(0x10002, 11, 22, 33);
    world.queue_remote_human_seen(0x99999, 1, 2, 3);  // unknown: ignored
    ni_deliver(world);
    EXPECT_EQ(asked, 0);
    // The notice is still recorded without authority. Its last field is false because the handler
    // was not asked, although that handler would have answered true.
    EXPECT_EQ(world.take_notices(), (std::vector<NiNoticeResult>{{0x10002, 4, false}}));
    // The last field is the beam hit handler's answer: false here, true in the next test, where a
    // handler runs and accepts the hit.
    EXPECT_EQ(world.take_beam_hits(), (std::vector<NiBeamHitResult>{{0x10002, 0, 0, false}}));
    EXPECT_TRUE(world.take_human_seen().empty());
}

TEST(NiMessages, RemoteWordsReachTheHandlerInTheQueueCallsOrder) {
    std::vector<std::uint64_t> words;
    NiEventWorldHost host;
    host.remote_beam_hit_handler = [&](std::uint32_t, std::uint64_t a, std::uint64_t b,
                                       std::uint64_t c) {
        words = {a, b, c};
        return true;
    };
    // Answers true only for a snapshot of one message at position 0, which is what a single queued
    // hit gives.
    host.message_authority = [](const NiMessage&, std::span<const NiMessage> snapshot,
                                std::size_t position) {
        return snapshot.size() == 1 && position == 0;
    };
    NiEventWorld world(family(), host);
    world.queue_remote_beam_hit(0x10002, 11, 22, 33);
    EXPECT_EQ(world.take_pending(), 1u);
    world.deliver_all();
    EXPECT_EQ(words, (std::vector<std::uint64_t>{11, 22, 33}));
    EXPECT_EQ(world.take_beam_hits(), (std::vector<NiBeamHitResult>{{0x10002, 0, 0, true}}));
}

TEST(NiMessages, SharedQueueTakesTheMessagesAndAppliesThemWithoutASnapshot) {
    std::vector<std::function<void()>> outside;
    int cleared = 0;
    std::vector<std::size_t> snapshot_sizes;
    NiEventWorldHost host;
    host.networked = true;
    // The host takes over the delivery closure and returns a count taken after the push, so the
    // first message gets 1.
    host.shared_queue = [&](std::function<void()> deliver) {
        outside.push_back(std::move(deliver));
        return static_cast<std::int32_t>(outside.size());
    };
    host.pending_clear = [&] { ++cleared; };
    host.message_authority = [&](const NiMessage&, std::span<const NiMessage> snapshot,
                                 std::size_t position) {
        // Size and position are added into one number. Both are unsigned counts, so a sum of 0
        // means an empty snapshot and position 0.
        snapshot_sizes.push_back(snapshot.size() + position);
        return true;
    };
    NiEventWorld world(family(), host);
    world.play(0x10001);
    // The message lives in the host's queue only; the world's own queue stays empty.
    EXPECT_EQ(world.queued(), 0u);
    ASSERT_EQ(outside.size(), 1u);
    outside[0]();
    EXPECT_TRUE(playing(world, 0x10001));
    EXPECT_EQ(snapshot_sizes, (std::vector<std::size_t>{0}));
    ASSERT_EQ(outside.size(), 2u) << "the child's Play went outside too";
    world.clear_pending();
    EXPECT_EQ(cleared, 1);
}

TEST(NiMessages, ResetRewindsAndAnUnknownModeRaisesOnlyForEventObjects) {
    Population p = family();
    p.event_objects[1].events.push_back({3, {0.0f}});
    // The track runs from x = 0 to x = 4 in 2 seconds, so a step of 1 second lands on x = 2, and
    // the Reset has a visible distance to undo.
    p.event_objects[1].position_track = test::ni_move_track({0, 0, 0}, {4, 0, 0}, 2.0f);
    NiEventWorld world(p, NiEventWorldHost{});
    world.play(0x10001);
    ni_deliver(world);
    world.step(1.0f);
    EXPECT_EQ(world.node_position(0x10001)[0], 2.0f);
    world.reset(0x10001);
    ni_deliver(world);
    const NiObject& parent = world.objects()[world.find(0x10001)];
    EXPECT_EQ(world.node_position(0x10001)[0], 0.0f);
    EXPECT_TRUE(std::signbit(parent.event_clock));
    EXPECT_FALSE(parent.playing);
    // Drops what the first run recorded, so that the check for no notices below speaks only of the
    // run after the Reset.
    world.take_notices();
    // An event at time 0 does not fire after the Reset: 0 is not above -0.
    world.play(0x10001);
    ni_deliver(world);
    world.step(0.0f);
    ni_deliver(world);
    EXPECT_TRUE(world.take_notices().empty());

    // The mode is accepted when queued, for a light and an event object alike. A light takes mode
    // 9 without an error at delivery, while an event object raises there.
    EXPECT_TRUE(world.apply_remote_play_mode(0x20001, 9));
    ni_deliver(world);
    EXPECT_TRUE(world.apply_remote_play_mode(0x10001, 9));
    world.take_pending();
    EXPECT_EQ(error_of([&] { world.deliver_all(); }), "NI event object: 0023b7d0: SHUTTLE mode 9");
}

TEST(NiMessages, ParticleResetMustBeHosted) {
    Population p;
    p.event_objects = {ni_object(0x10001, 2)};
    NiEventWorld world(p, NiEventWorldHost{});
    world.reset(0x10001);
    // reset() itself only queues, so the missing host support comes to light at delivery, not at
    // the call.
    world.take_pending();
    EXPECT_EQ(error_of([&] { world.deliver_all(); }),
              "NI event object: 0023bb58: the particle asset's reset (virtuals +60 / +5c) is not "
              "hosted");
}

TEST(NiMessages, InterleaveWithPathWorldPostsInSequenceOrder) {
    PathWorld paths(64);
    paths.register_receiver(test::pathed_object({{0, 0, 0}, {4, 0, 0}}, 1, 1.0f, 0.0f, {}, 7));
    std::vector<std::string> order;
    NiEventWorldHost host;
    host.notice_handler = [&](std::uint32_t, std::int32_t value) {
        order.push_back("ni " + std::to_string(value));
        return true;
    };
    NiEventWorld world(family(), host);
    paths.post(7, ObjectMessage{1, 0, 10, 0, 0});
    world.queue_notice(0, 1);
    world.queue_notice(0, 2);
    paths.post(7, ObjectMessage{1, 0, 11, 0, 0});
    world.queue_notice(0, 3);
    world.take_pending();
    // The NI delivery is nested inside the path pump's callback so that both pumps are open at
    // once; otherwise one world's messages would all go before the other's.
    paths.pump(
        [&](PathWorld::MessagePump& path_pump) {
            world.deliver([&](NiEventWorld::MessagePump& ni_pump) {
                // Merges the two snapshots by sequence number, taking the lower head each time.
                // This works because both worlds number their messages on one common scale: path
                // 10, ni 1, ni 2, path 11, ni 3 come out as they were posted.
                for (;;) {
                    const auto next_ni = ni_pump.next_sequence();
                    const auto next_path = path_pump.next_sequence();
                    if (!next_ni && !next_path) break;
                    // If the NI side is empty, the path side cannot be, since the loop would have
                    // ended above. The else branch may therefore read next_path without a test.
                    if (next_ni && (!next_path || *next_ni < *next_path))
                        ni_pump.deliver_through(*next_ni);
                    else
                        path_pump.deliver_through(*next_path);
                }
            });
        },
        [&](const ObjectDelivery& d) {
            order.push_back("path " + std::to_string(d.message.value));
        });
    EXPECT_EQ(order, (std::vector<std::string>{"path 10", "ni 1", "ni 2", "path 11", "ni 3"}));
}

}  // namespace tovik::ni_messages_test
