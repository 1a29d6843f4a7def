/*
 * Checks the stack of world objects an actor keeps, and the upper-body calls that need a model. A
 * pushed key goes to the front and is entered after the previous one is left; a pending object
 * stays there until it is finished, which takes it off the stack but keeps its stored snapshot.
 * Enters and leaves are noted in the current frame, so one must be set first.
 */
#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_world_objects_test {

using tovik::ActorWorldObjectSnapshot;
using tovik::SoloActorFrame;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::RecordingAnimation;

struct Actor {
    std::unique_ptr<SoloActorSimulation> actor;
    SoloActorFrame frame;
    explicit Actor(RecordingAnimation* animation = nullptr)
        : actor(tovik::test::lone_actor(animation)) {
        actor->impl().current_frame = &frame;
    }
    SoloActorSimulation::Impl& impl() { return actor->impl(); }
};

TEST(ActorWorldObjects, SnapshotsOfHeldAndUnknownKeys) {
    Actor a;
    const tovik::ActorWorldStackHost host = a.impl().world_stack_host();
    // A key the actor does not hold gives a snapshot whose index is the key itself, not yet
    // entered.
    const ActorWorldObjectSnapshot fresh = host.snapshot(5);
    EXPECT_EQ(fresh.index, 5);
    EXPECT_EQ(fresh.entered, 0);
    // One more than the largest signed 32-bit value.
    EXPECT_EQ(error_of([&] { host.snapshot(0x80000000u); }),
              "Solo actor: world object key outside the population range");

    // Activating a key the actor does not hold still notes it.
    tovik::ActorWorldStack scratch;
    host.enter(9, scratch);
    EXPECT_TRUE(a.impl().world_objects.empty());
    // A note is the key shifted left by one, with the low bit set for entering: 9 gives 19.
    EXPECT_EQ(a.frame.world_stack_notes, std::vector<std::uint64_t>{9u << 1 | 1u});
}

TEST(ActorWorldObjects, APendingObjectIsPushedActivatedAndFinished) {
    Actor a;
    // Key 0 is refused before anything is stored.
    EXPECT_EQ(error_of([&] { a.actor->push_pending_world_object(0, {}); }),
              "Solo actor: a pending world object needs a key");
    EXPECT_TRUE(a.impl().world_objects.empty());
    a.actor->finish_pending_world_object();  // nothing pending: nothing happens
    EXPECT_TRUE(a.frame.world_stack_notes.empty());

    a.actor->push_world_object(3);
    ActorWorldObjectSnapshot held;
    held.index = 44;
    held.known = 1;
    a.actor->push_pending_world_object(7, held);
    EXPECT_EQ(a.impl().world_stack.keys, (std::vector<std::uint64_t>{7, 3}));
    // The index comes from the snapshot handed in (44), not from the key 7.
    EXPECT_EQ(a.impl().world_stack.current_index, 44);
    EXPECT_EQ(a.impl().world_stack.pending, 1);
    // The object is packed into one number: the index in the low 32 bits, known at bit 32, and bit
    // 40 set while it is entered.
    EXPECT_EQ(a.actor->world_object(7), std::optional<std::uint64_t>(44u | 1ull << 32 | 1ull << 40));
    // Pushing 7 first leaves 3, so the notes read 7 (enter 3), 6 (leave 3) and 15 (enter 7).
    EXPECT_EQ(a.frame.world_stack_notes,
              (std::vector<std::uint64_t>{3u << 1 | 1u, 3u << 1, 7u << 1 | 1u}));

    a.actor->finish_pending_world_object();
    EXPECT_EQ(a.impl().world_stack.keys, std::vector<std::uint64_t>{3});
    EXPECT_EQ(a.impl().world_stack.pending, 0);
    // Finishing clears bit 40 but the object stays known with its index, although its key has left
    // the stack.
    EXPECT_EQ(a.actor->world_object(7), std::optional<std::uint64_t>(44u | 1ull << 32));
    EXPECT_EQ(a.actor->pop_world_object(), 3u);
    EXPECT_EQ(error_of([&] { a.actor->pop_world_object(); }),
              "Cannot pop empty original world-object list");
}

TEST(ActorWorldObjects, TheUpperBodyNeedsAModel) {
    Actor bare;
    // These four calls name themselves in their errors, so the texts are checked one by one.
    EXPECT_EQ(error_of([&] { bare.actor->upper_body_nodes(); }),
              "Solo actor: the upper-body nodes need an animation model");
    EXPECT_EQ(error_of([&] { bare.actor->write_upper_body_nodes({}, std::nullopt); }),
              "Solo actor: the upper-body node writes need an animation model");
    EXPECT_EQ(error_of([&] { bare.actor->base_aggregate(); }),
              "Solo actor: the base aggregate needs an animation model");
    EXPECT_EQ(error_of([&] { bare.actor->node0_rotation_cache(); }),
              "Solo actor: node 0's rotation cache needs an animation model");
    RecordingAnimation model;
    Actor with(&model);
    EXPECT_EQ(with.actor->node0_rotation_cache(), model.node0_rotation());
}

}  // namespace solo_actor_world_objects_test
