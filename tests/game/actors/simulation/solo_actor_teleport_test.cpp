/*
 * Checks moving an actor at once with a mode and a four-row target. Mode 0 places it, 1 turns it,
 * 2 does both, 3 shifts it by the target's last row, and 4 turns it on from its present rotation.
 * A teleport carries the roots, the model's anchors, the position and the heading along together
 * and settles the movement state. Snapshots taken before and after show that a refused or failing
 * call leaves those values as they were, even when it breaks off halfway through writing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "actor_fixtures.h"
#include "error_text.h"
#include "solo_actor_impl.h"

namespace solo_actor_teleport_test {

using tovik::ActorTeleportTarget;
using tovik::ActorWorld;
using tovik::Float4;
using tovik::RootAnimationState;
using tovik::SoloActorSimulation;
using tovik::test::error_of;
using tovik::test::npc_config;
using tovik::test::RecordingAnimation;
using tovik::test::RecordingController;

constexpr std::string_view kFloor{"flor", 4};
constexpr std::string_view kEdge{"edge", 4};
constexpr std::string_view kLadder{"ladd", 4};

// A player with a model at (2, 3, 0) and an NPC carrier beside it.
struct Scene {
    // The models and the controller are handed over by address and changed later by the tests, so
    // a scene must stay where it was built.
    ActorWorld world = tovik::test::empty_world();
    RecordingAnimation model;
    RecordingAnimation carrier_model;
    RecordingController carrier_controller;
    Scene() {
        auto config = npc_config();
        config.position = {2.0f, 3.0f, 0.0f, 1.0f};
        // The order of the two calls fixes the indexes: the player becomes actor 0, which player()
        // and impl() rely on, and the NPC actor 1.
        world.add_player(config, &model, tovik::ActorAnimationTuning{}, {}, true);
        world.add_ai_actor(npc_config(), &carrier_model, tovik::ActorAnimationTuning{},
                           {&carrier_controller}, true, {});
    }
    SoloActorSimulation& player() { return world.actor(0); }
    SoloActorSimulation::Impl& impl() { return world.actor(0).impl(); }
    Float4 floor_position() { return impl().roots.world_transform(impl().root_indexes[0]).position; }
};

// Rows of the target: three axes, then the translation. Pass w as 1 for a place and 0 for a shift,
// because mode 3 adds the row whole: (2, 3, 0, 1) plus (1, 0, 0, 0) gives (3, 3, 0, 1), with w
// still 1.
ActorTeleportTarget translation(float x, float y, float z, float w = 1.0f) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, w}}};
}

// A turn about z by `angle`, no translation.
ActorTeleportTarget turn(float angle) {
    // The rows are the turned axes, so the x axis goes to (cos, sin) and a positive angle comes
    // out as a positive heading.
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// Stricter than comparing floats: 0 and -0 differ, while a NaN equals an identical NaN. That suits
// a check that nothing was written.
bool same_bits(const void* a, const void* b, std::size_t size) { return std::memcmp(a, b, size) == 0; }

// Compares member by member, because a memcmp over the whole struct would also read any padding
// between them.
bool same_state(const RootAnimationState& a, const RootAnimationState& b) {
    return same_bits(&a.rotation, &b.rotation, sizeof(Float4)) &&
           same_bits(&a.position, &b.position, sizeof(Float4)) &&
           same_bits(&a.world_rotation, &b.world_rotation, sizeof(Float4)) &&
           same_bits(&a.world_position, &b.world_position, sizeof(Float4)) &&
           a.placed == b.placed && a.evaluated == b.evaluated && a.world_set == b.world_set;
}

// Everything a teleport may move, to compare before and after.
struct Snapshot {
    std::array<RootAnimationState, 3> entries;
    std::array<RootAnimationState, 3> anchors;
    Float4 position;
    std::vector<float> headings;
    // Copies the values out of the scene, so a snapshot keeps the old state while the scene moves
    // on. Entries and anchors both run floor, edge, ladder.
    explicit Snapshot(Scene& scene) {
        auto& s = scene.impl();
        for (int i = 0; i < 3; ++i) entries[i] = s.roots.entry(s.root_indexes[i]).placement;
        anchors = {scene.model.anchor_state(kFloor), scene.model.anchor_state(kEdge),
                   scene.model.anchor_state(kLadder)};
        position = s.position;
        headings = s.heading.headings;
    }
    bool operator==(const Snapshot& o) const {
        for (int i = 0; i < 3; ++i)
            if (!same_state(entries[i], o.entries[i]) || !same_state(anchors[i], o.anchors[i]))
                return false;
        // Headings are compared as floats, not as bits, so a NaN among them would make even an
        // untouched scene differ.
        return same_bits(&position, &o.position, sizeof(Float4)) && headings == o.headings;
    }
};

TEST(Teleport, TheFiveModesAndAModeThatDoesNotExist) {
    const float quarter = 1.57079637f;
    struct Case {
        std::uint32_t mode;
        ActorTeleportTarget target;
        Float4 position;       // afterwards
        Float4 offset;         // the player's result
        bool turned;           // the heading took the target's yaw
    };
    // The player starts at (2, 3, 0), so going to (5, 6, 7) gives the offset (3, 3, 7). Mode 1
    // does not use the translation: its target says (0, 0, 0) and the actor stays at (2, 3, 0).
    // For 0x104 the low byte is 4.
    const Case cases[] = {
        {0, translation(5, 6, 7), {5, 6, 7, 1}, {3, 3, 7, 0}, false},
        {1, turn(quarter), {2, 3, 0, 1}, {0, 0, 0, 0}, true},
        {2, [&] { auto t = turn(quarter); t[3] = {5, 6, 7, 1}; return t; }(), {5, 6, 7, 1},
         {3, 3, 7, 0}, true},
        {3, translation(1, 0, 0, 0), {3, 3, 0, 1}, {1, 0, 0, 0}, false},
        {0x104, turn(quarter), {2, 3, 0, 1}, {0, 0, 0, 0}, true},  // the low byte counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Scene scene;
        const auto result = scene.player().teleport(c.mode, c.target);
        EXPECT_EQ(result.done, 1);
        ASSERT_TRUE(result.offset.has_value());
        EXPECT_EQ(*result.offset, c.offset);
        EXPECT_EQ(scene.impl().position, c.position);
        EXPECT_EQ(scene.floor_position(), c.position);
        // The model's floor anchor reads how far the root went, not where it is: x is 3 after a
        // move from 2 to 5.
        EXPECT_EQ(scene.model.anchor_state(kFloor).position[0], c.offset[0]);
        if (c.turned) {
            EXPECT_NEAR(scene.impl().heading.headings.back(), quarter, 1e-6f);
            // A turn by a about z is the quaternion (0, 0, sin(a/2), cos(a/2)), with w last, hence
            // the half angles.
            const Float4 q = scene.impl().roots.entry(scene.impl().root_indexes[0]).placement.rotation;
            EXPECT_NEAR(q[2], std::sin(quarter / 2), 1e-6f);
            EXPECT_NEAR(q[3], std::cos(quarter / 2), 1e-6f);
        } else {
            EXPECT_EQ(scene.impl().heading.headings.back(), 0.0f);
        }
    }

    Scene scene;
    // An unknown mode is an error and not a refusal with done at 0, and it is raised before
    // anything moves.
    const Snapshot before(scene);
    EXPECT_EQ(error_of([&] { scene.player().teleport(5, translation(1, 1, 1)); }),
              "Actor teleport: mode 5 does not exist");
    EXPECT_TRUE(Snapshot(scene) == before);
}

TEST(Teleport, TurningByATargetFollowsTheCurrentFloorRotation) {
    Scene scene;
    const float quarter = 1.57079637f;
    scene.player().teleport(1, turn(quarter));
    // Mode 1 sets the heading to the target's yaw, while mode 4 turns on from there, so two
    // quarter turns add up to half a turn.
    scene.player().teleport(4, turn(quarter));
    // Half a turn may come out as plus or minus pi, and a quaternion and its negative are the same
    // rotation, so both signs are accepted here and below.
    EXPECT_NEAR(std::fabs(scene.impl().heading.headings.back()), 2 * quarter, 1e-5f);
    const Float4 q = scene.impl().roots.entry(scene.impl().root_indexes[0]).placement.rotation;
    EXPECT_NEAR(std::fabs(q[2]), 1.0f, 1e-6f);
}

TEST(Teleport, ToTheFloorRootsOwnPlaceStillSettlesTheMovement) {
    Scene scene;
    auto& s = scene.impl();
    // Leftover motion and fall values, all different from what the teleport should leave behind,
    // so that an early return for a zero offset would show.
    s.movement_state.prediction.velocity = {1, 2, 3, 0};
    s.movement_state.prediction.force = {4, 0, 0, 0};
    s.movement_state.prediction.previous_position = {9, 9, 9, 1};
    s.movement_state.reset_requested = 0;
    s.jump.air_time = 2.0f;
    s.jump.fall_start_height = 12.0f;
    const Float4 floor = scene.floor_position();
    const auto result = scene.player().teleport(0, translation(floor[0], floor[1], floor[2]));
    EXPECT_EQ(result.done, 1);
    EXPECT_EQ(*result.offset, (Float4{0, 0, 0, 0}));
    EXPECT_EQ(s.position, (Float4{2, 3, 0, 1}));
    // Past and present position have to agree afterwards; the old (9, 9, 9) would otherwise remain
    // as a previous place the actor did not come from.
    EXPECT_EQ(s.movement_state.prediction.previous_position, s.movement_state.prediction.position);
    EXPECT_EQ(s.movement_state.prediction.velocity, (Float4{}));
    EXPECT_EQ(s.movement_state.prediction.force, (Float4{}));
    EXPECT_EQ(s.movement_state.reset_requested, 1);
    EXPECT_EQ(s.jump.air_time, 0.0f);
    // Reset to the lowest finite float and not to 0, because 0 is a real height, the one this
    // actor stands at.
    EXPECT_EQ(s.jump.fall_start_height, -3.4028235e38f);
}

TEST(Teleport, AFailingCommitLeavesEveryRootAnchorAndHeadingAsBefore) {
    Scene scene;
    // Moves away from the starting state first, so that putting back default values instead of the
    // previous ones would be caught.
    scene.player().teleport(2, [] { auto t = turn(0.5f); t[3] = {1, 2, 3, 1}; return t; }());
    const Snapshot before(scene);
    // The "flor" and "edge" anchors are written, then "ladd" fails.
    scene.model.anchor_writes_left = 2;
    EXPECT_EQ(error_of([&] {
                  scene.player().teleport(2, [] { auto t = turn(1.0f); t[3] = {7, 8, 9, 1}; return t; }());
              }),
              "anchor write refused");
    // Besides the roots and the heading, the two anchors already written have to be back at their
    // old values.
    EXPECT_TRUE(Snapshot(scene) == before);
}

TEST(Teleport, RefusalsAndErrorsBeforeAnythingChanges) {
    {
        Scene scene;
        auto& s = scene.impl();
        // With its edge root bound to the other actor the player cannot be teleported. That is
        // reported as done 0 with no offset, not as an error.
        scene.player().bind_root(s.root_indexes[1], scene.world.actor(1).handle(),
                                 tovik::kEdgeRootKey, true);
        const Snapshot before(scene);
        const auto result = scene.player().teleport(3, translation(1, 0, 0, 0));
        EXPECT_EQ(result.done, 0);
        EXPECT_FALSE(result.offset.has_value());
        EXPECT_TRUE(Snapshot(scene) == before);
    }
    {
        Scene scene;
        const Snapshot before(scene);
        // These are the modes that use the translation, so each has to reject a NaN in it.
        for (const std::uint32_t mode : {0u, 2u, 3u}) {
            EXPECT_EQ(error_of([&] { scene.player().teleport(mode, translation(NAN, 0, 0)); }),
                      "Actor teleport: unsupported nonfinite translation");
        }
        EXPECT_EQ(error_of([&] {
                      auto t = turn(0.5f);
                      // Mode 1 uses the rotation rows, so an infinity there has to be caught as
                      // well.
                      t[0][0] = INFINITY;
                      scene.player().teleport(1, t);
                  }),
                  "Actor teleport: unsupported nonfinite/subnormal arithmetic");
        // A turn needs an existing heading entry to work from. The history is put back by hand
        // before the comparison, since a snapshot includes it.
        scene.impl().heading.headings.clear();
        EXPECT_EQ(error_of([&] { scene.player().teleport(1, turn(0.5f)); }),
                  "Solo actor: teleport heading needs a history entry");
        scene.impl().heading.headings = before.headings;
        EXPECT_TRUE(Snapshot(scene) == before);
    }
    {
        // A floor weight of exactly 0 counts as not rotating.
        Scene scene;
        scene.model.floor_value = 0;
        const Snapshot before(scene);
        // The turn is still reported as done although heading and rotation stay as they were.
        EXPECT_EQ(scene.player().teleport(1, turn(0.5f)).done, 1);
        const Snapshot after(scene);
        EXPECT_EQ(after.headings, before.headings);
        EXPECT_EQ(after.entries[0].rotation, before.entries[0].rotation);
        EXPECT_EQ(after.anchors[0].rotation, before.anchors[0].rotation);
    }
    {
        // A landing needs the retained motion.
        Scene scene;
        // Bit 10 of the mask (1 << 10 is 0x400) is set directly. The model's retained motion has
        // no node here, so the landing that the teleport would trigger cannot resolve it.
        scene.impl().receiver_state.action_mask = 0x400;
        const Snapshot before(scene);
        EXPECT_EQ(error_of([&] { scene.player().teleport(3, translation(1, 0, 0, 0)); }),
                  "Solo actor: the teleport's landing: retained motion (+326c) does not resolve");
        EXPECT_TRUE(Snapshot(scene) == before);
    }
}

TEST(Teleport, AnNpcGetsNoOffsetAndALadderClimbEnds) {
    Scene scene;
    SoloActorSimulation& npc = scene.world.actor(1);
    const auto result = npc.teleport(3, translation(0, 1, 0, 0));
    EXPECT_EQ(result.done, 1);
    // Done with no offset is the normal result for an NPC, so a missing offset alone does not mean
    // a refusal.
    EXPECT_FALSE(result.offset.has_value());
    EXPECT_EQ(npc.impl().position[1], 1.0f);

    auto& s = scene.impl();
    s.receiver_state.set_action_priority(16, true);
    // Ending the climb plays a motion, so the retained one has to resolve; clearing the calls next
    // leaves that play as the sole entry.
    scene.model.retained.has_node = true;
    scene.model.calls.clear();
    EXPECT_EQ(scene.player().teleport(3, translation(0, 0, 1, 0)).done, 1);
    // Action 16 is bit 16 of the mask, 0x10000, which the teleport has cleared.
    EXPECT_EQ(s.receiver_state.action_mask & 0x10000u, 0u);
    EXPECT_EQ(scene.model.calls, std::vector<std::string>{"play"});
}

// The centre the other actors' pushes read comes from the model's node 0,
// which the model poses only when it steps: a placed actor's centre goes
// with its move at once (a LAN player's figure parked beside the host and
// placed far from it pushed the host aside on the frame it appeared), and
// the model's next pose takes over again.
TEST(Teleport, TheCentreGoesWithTheMoveUntilTheModelPosesAgain) {
    Scene scene;
    SoloActorSimulation& npc = scene.world.actor(1);
    auto& s = npc.impl();
    const Float4 before = npc.center_position();
    const Float4 floor = s.roots.world_transform(s.root_indexes[0]).position;
    // The target is built from the floor root's own place, so the move is (10, -4, 0.5) wherever
    // the NPC started, and the centre has to shift by exactly that.
    ASSERT_EQ(npc.teleport(0, translation(floor[0] + 10.0f, floor[1] - 4.0f, floor[2] + 0.5f)).done, 1);
    EXPECT_EQ(npc.center_position(), (Float4{before[0] + 10.0f, before[1] - 4.0f, before[2] + 0.5f, before[3]}));
    // A second move before the model steps adds to the first.
    ASSERT_EQ(npc.teleport(3, translation(1.0f, 0.0f, 0.0f, 0.0f)).done, 1);
    EXPECT_EQ(npc.center_position(), (Float4{before[0] + 11.0f, before[1] - 4.0f, before[2] + 0.5f, before[3]}));
    // A turn alone leaves it.
    ASSERT_EQ(npc.teleport(1, turn(0.5f)).done, 1);
    EXPECT_EQ(npc.center_position()[0], before[0] + 11.0f);
    scene.carrier_model.node0 = {20.0f, 21.0f, 22.0f, 1.0f};
    // Publishing the roots takes the centre from node 0 again. The result is 20 and not 31, so the
    // 11 carried along x is dropped and not added to the new pose.
    s.publish_roots(tovik::SoloActorFrameInput{});
    EXPECT_EQ(npc.center_position(), (Float4{20.0f, 21.0f, 22.0f, 1.0f}));
}

}  // namespace solo_actor_teleport_test
