/*
 * Checks how a PathWorld queues messages for its registered path objects and delivers them. Calls
 * such as post, trigger, resume and step fill the queue; pump delivers what was queued when it
 * began and returns one outcome per message, while messages raised meanwhile wait for the next
 * pump. Motion notices also go to a log that take_motion_notices empties. Sequence numbers give
 * messages a common order across worlds. An error inside a pump or a step marks the world as
 * failed for good, whereas a plainly refused call leaves it usable.
 */
#include "path_world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "error_text.h"
#include "path_fixtures.h"

namespace tovik {
namespace {

using test::error_of;
using Outcome = ObjectDeliveryOutcome;

constexpr const char* kFailed = "Object world failed; construct a new world before continuing";

PopulationObject lift(std::uint32_t id) {
    return test::pathed_object({{0, 0, 0}, {4, 0, 0}, {8, 0, 0}}, 1, 1.0f, 0.0f, {}, id);
}

// The first number is the message kind, 0 for a trigger and 1 for a motion notice. The second is
// the notice's action: 0 stopped, 1 moving, 2 waypoint. The third is the value, which the tests
// also use as a mark to tell messages apart.
ObjectMessage stopped_notice(std::int32_t waypoint) {
    return {1, 0, waypoint, 0, 0};
}

std::vector<Outcome> outcomes(const std::vector<ObjectDelivery>& deliveries) {
    std::vector<Outcome> result;
    for (const auto& d : deliveries) result.push_back(d.outcome);
    return result;
}

TEST(PathWorld, ReceiversAndPosting) {
    EXPECT_EQ(error_of([] { PathWorld world(0); }), "Object queue limit must be positive");
    PathWorld world(PathWorld::kLevelQueueLimit);
    world.register_receiver(lift(7));
    EXPECT_EQ(world.generation_of(7), 1u);
    EXPECT_EQ(error_of([&] { world.register_receiver(lift(7)); }), "Duplicate object receiver");
    // The refused duplicate uses up no generation: 7 keeps 1, and the next new receiver gets 2.
    EXPECT_EQ(world.generation_of(7), 1u);
    world.register_receiver(lift(8));
    EXPECT_EQ(world.generation_of(8), 2u);
    EXPECT_EQ(world.find_receiver(9), nullptr);
    EXPECT_EQ(error_of([&] { world.receiver(9); }), "Unknown object receiver");
    EXPECT_EQ(error_of([&] { world.post(9, stopped_notice(0)); }), "Unknown object receiver");
    EXPECT_EQ(error_of([&] {
                  world.post(7, ObjectMessage{2, 0, 0, 0, 0});
              }),
              "Unsupported object message kind");
    EXPECT_EQ(error_of([&] {
                  world.post(7, ObjectMessage{1, 3, 0, 0, 0});
              }),
              "Unsupported pathed notice action");
    // A population object that is not a path is refused and not registered.
    PopulationObject crate = lift(10);
    crate.kind = 1;
    EXPECT_NE(error_of([&] { world.register_receiver(crate); }), "");
    EXPECT_EQ(world.find_receiver(10), nullptr);
    EXPECT_FALSE(world.failed());

    // The queue limit: the 16385th message is refused, the others kept.
    for (std::size_t i = 0; i < PathWorld::kLevelQueueLimit; ++i) world.post(7, stopped_notice(0));
    // The limit counts the whole world's queue, so messages for 7 leave no room for 8. A refused
    // post does not fail the world, unlike the same overflow while a motion's notices are being
    // posted.
    EXPECT_EQ(error_of([&] { world.post(8, stopped_notice(0)); }),
              "Object pending queue limit exceeded");
    EXPECT_EQ(world.queued(), PathWorld::kLevelQueueLimit);
    EXPECT_FALSE(world.failed());
    EXPECT_EQ(world.pump().size(), PathWorld::kLevelQueueLimit);
}

TEST(PathWorld, TriggersAndTheirDefaultEffect) {
    PathWorld world(64);
    world.register_receiver(lift(7));

    // No filter: the trigger takes its default effect, and the object's
    // "moving" notice waits for the next pump.
    world.trigger(7);
    std::vector<ObjectDelivery> first = world.pump();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0],
              (ObjectDelivery{7, ObjectMessage{0, 0, -1, 0, 0}, Outcome::default_applied}));
    EXPECT_FALSE(world.receiver(7).stopped());
    EXPECT_EQ(world.queued(), 1u);
    EXPECT_EQ(
        world.pump(),
        (std::vector<ObjectDelivery>{{7, ObjectMessage{1, 1, -1, 0, 0}, Outcome::not_consumed}}));
    const std::vector<MotionNoticeEntry> log = world.take_motion_notices();
    EXPECT_EQ(log, (std::vector<MotionNoticeEntry>{{7, "moving", -1}}));
    EXPECT_TRUE(world.take_motion_notices().empty());

    // Steps post the motion's notices; "pose" only goes to the log.
    world.step(7, 1.0f);
    // The second half segment brings the parameter to 0.5 + 0.5 = 1, which reaches waypoint 1 and
    // raises the one message expected from the two steps.
    world.step(7, 1.0f);
    EXPECT_EQ(
        world.pump(),
        (std::vector<ObjectDelivery>{{7, ObjectMessage{1, 2, 1, 0, 0}, Outcome::not_consumed}}));
    EXPECT_EQ(world.take_motion_notices(),
              (std::vector<MotionNoticeEntry>{{7, "pose", -1}, {7, "waypoint", 1}}));

    // A consumed trigger does not start the object.
    PathWorld consumed(64);
    consumed.register_receiver(lift(7));
    std::vector<std::uint32_t> asked;
    // Returning true consumes the message, which skips the trigger's default effect: the object
    // stays stopped and no moving notice is queued.
    consumed.set_object_filter([&asked](std::uint32_t id, const ObjectMessage&) {
        asked.push_back(id);
        return true;
    });
    consumed.trigger(7);
    EXPECT_EQ(outcomes(consumed.pump()), (std::vector<Outcome>{Outcome::consumed}));
    EXPECT_TRUE(consumed.receiver(7).stopped());
    EXPECT_EQ(consumed.queued(), 0u);

    // An authority that says no: the filter is not asked.
    consumed.set_authority_query([] { return false; });
    // The filter is still installed and would consume this trigger. That asked keeps its single
    // entry shows that the authority is queried first.
    consumed.trigger(7);
    EXPECT_EQ(outcomes(consumed.pump()), (std::vector<Outcome>{Outcome::default_applied}));
    EXPECT_EQ(asked.size(), 1u);
}

TEST(PathWorld, TwoWorldsDeliverInSequenceOrder) {
    PathWorld a(64), b(64);
    a.register_receiver(lift(1));
    b.register_receiver(lift(2));
    a.post(1, stopped_notice(10));
    b.post(2, stopped_notice(20));
    a.post(1, stopped_notice(11));
    b.post(2, stopped_notice(21));

    // One dispatcher drives both pumps: it always delivers the world whose
    // next message has the lower sequence number.
    std::vector<std::int32_t> order;
    auto record = [&order](const ObjectDelivery& d) { order.push_back(d.message.value); };
    // The pumps are nested so that both snapshots are open at once. This is not a reentrant pump,
    // because each world is pumped once. The loop has to run until neither side has a next
    // message: a dispatcher that returns with part of its snapshot undelivered fails its world.
    b.pump(
        [&](PathWorld::MessagePump& pump_b) {
            a.pump(
                [&](PathWorld::MessagePump& pump_a) {
                    for (;;) {
                        const auto next_a = pump_a.next_sequence();
                        const auto next_b = pump_b.next_sequence();
                        if (!next_a && !next_b) break;
                        // deliver_through includes the number it is given, so passing a world's
                        // own next number delivers exactly one message. The posts alternated
                        // between a and b, and so do the deliveries: 10, 20, 11, 21.
                        if (next_a && (!next_b || *next_a < *next_b))
                            pump_a.deliver_through(*next_a);
                        else
                            pump_b.deliver_through(*next_b);
                    }
                },
                record);
        },
        record);
    EXPECT_EQ(order, (std::vector<std::int32_t>{10, 20, 11, 21}));
    EXPECT_FALSE(a.failed());
    EXPECT_FALSE(b.failed());
}

TEST(PathWorld, PumpFailuresAreFinal) {
    struct Case {
        const char* what;
        std::function<void(PathWorld&)> setup;
        bool recurse;  // the delivery observer re-enters the delivery
        bool short_dispatch;
        const char* error;
    };
    const Case cases[] = {
        {"a dispatcher stopping short", [](PathWorld&) {}, false, true,
         "Object message dispatch returned with an undelivered snapshot"},
        {"a pump inside the filter",
         [](PathWorld& world) {
             world.set_object_filter([&world](std::uint32_t, const ObjectMessage&) {
                 world.pump();
                 return true;
             });
         },
         false, false, "Reentrant object queue pump is unsupported"},
        {"a filter replaced inside the filter",
         [](PathWorld& world) {
             world.set_object_filter([&world](std::uint32_t, const ObjectMessage&) {
                 world.set_object_filter({});
                 return true;
             });
         },
         false, false, "Cannot replace object filter during delivery"},
        {"an authority replaced inside the filter",
         [](PathWorld& world) {
             world.set_object_filter([&world](std::uint32_t, const ObjectMessage&) {
                 world.set_authority_query({});
                 return true;
             });
         },
         false, false, "Cannot replace object authority query during delivery"},
        {"a delivery inside a delivery", [](PathWorld&) {}, true, false,
         "Recursive object message snapshot delivery"},
    };
    for (const auto& c : cases) {
        PathWorld world(64);
        world.register_receiver(lift(7));
        world.post(7, stopped_notice(1));
        // A second message is needed: the short dispatch must leave one behind, and the recursive
        // delivery must start while the snapshot is unfinished.
        world.post(7, stopped_notice(2));
        c.setup(world);
        PathWorld::MessagePump* outer = nullptr;
        // The observer receives only the delivery, so the dispatcher stores the pump's address for
        // it before delivering; the pointer is used only while this pump runs. Stopping at the
        // first sequence number leaves the second message undelivered, while ~0ull, the highest
        // number, takes the whole snapshot.
        const PathWorld::Dispatcher dispatcher = [&](PathWorld::MessagePump& pump) {
            outer = &pump;
            pump.deliver_through(c.short_dispatch ? *pump.next_sequence() : ~0ull);
        };
        PathWorld::DeliveryObserver observer;
        if (c.recurse)
            observer = [&outer](const ObjectDelivery&) { outer->deliver_through(~0ull); };
        EXPECT_EQ(error_of([&] { world.pump(dispatcher, observer); }), c.error) << c.what;
        EXPECT_TRUE(world.failed()) << c.what;
        // The first error is reported once with its own text. After that the checked calls raise
        // kFailed, even those that would otherwise succeed.
        EXPECT_EQ(error_of([&] { world.pump(); }), kFailed) << c.what;
        EXPECT_EQ(error_of([&] { world.post(7, stopped_notice(0)); }), kFailed) << c.what;
        EXPECT_EQ(error_of([&] { world.find_receiver(7); }), kFailed) << c.what;
        EXPECT_EQ(error_of([&] { world.set_object_filter({}); }), kFailed) << c.what;
        EXPECT_NO_THROW(world.receiver(7)) << c.what;  // the one accessor without the check
    }
}

TEST(PathWorld, MotionErrorsFailTheWorld) {
    PathWorld world(64);
    world.register_receiver(lift(7));
    // Errors that change nothing leave the world usable.
    EXPECT_EQ(error_of([&] { world.set_speed(7, -1.0f); }), "Unsupported motion script speed");
    EXPECT_FALSE(world.failed());
    world.resume(7);
    // A bad number is final here although set_speed survived one above: an error from step fails
    // the world.
    EXPECT_EQ(error_of([&] { world.step(7, -1.0f); }), "Unsupported motion timestep");
    EXPECT_TRUE(world.failed());

    // A full queue while a motion's notices are posted fails the world too.
    PathWorld full(1);
    full.register_receiver(lift(7));
    full.post(7, stopped_notice(0));
    // The only slot is taken, so the moving notice that resume raises has nowhere to go.
    EXPECT_EQ(error_of([&] { full.resume(7); }), "Object pending queue limit exceeded");
    EXPECT_TRUE(full.failed());
}

// Each thread collects its numbers in a vector of its own, so the order checked is the order in
// which that thread drew them, and the mutex is needed only for the merge. is_sorted accepts equal
// neighbours, so uniqueness is checked separately at the end.
TEST(MessageSequence, RisesAcrossThreadsWhileWorldsPump) {
    std::mutex mutex;
    std::vector<std::uint64_t> drawn;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            std::vector<std::uint64_t> mine;
            for (int i = 0; i < 2000; ++i) mine.push_back(next_message_sequence());
            EXPECT_TRUE(std::is_sorted(mine.begin(), mine.end()));
            std::lock_guard lock(mutex);
            drawn.insert(drawn.end(), mine.begin(), mine.end());
        });
    }
    PathWorld a(PathWorld::kLevelQueueLimit), b(PathWorld::kLevelQueueLimit);
    a.register_receiver(lift(1));
    b.register_receiver(lift(2));
    std::vector<std::uint64_t> pumped;
    // Both worlds post and pump while the threads are drawing. Whatever the interleaving, each
    // pump must return just the 20 messages posted to its own world in that round.
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20; ++i) {
            a.post(1, stopped_notice(i));
            b.post(2, stopped_notice(i));
        }
        EXPECT_EQ(a.pump().size(), 20u);
        EXPECT_EQ(b.pump().size(), 20u);
    }
    // The threads append to drawn, so they must be joined before it is sorted and read.
    for (auto& thread : threads) thread.join();
    std::sort(drawn.begin(), drawn.end());
    // Sorting puts equal numbers side by side, so finding no equal pair means that all 4 * 2000 =
    // 8000 draws were distinct.
    EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
    EXPECT_EQ(drawn.size(), 8000u);
}

}  // namespace
}  // namespace tovik
