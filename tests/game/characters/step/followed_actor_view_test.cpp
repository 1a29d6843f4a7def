/*
 * Checks how snapshot_followed_actor fills a FollowedActorView from two sources, an actor
 * simulation and an animated model. Stubs serve both: StubActor hands out raw byte buffers that
 * the tests write at fixed offsets, and StubAnimation serves node matrices and counts how often it
 * is read. Each test prepares the stubs, takes a snapshot with a set of mode flags and compares
 * the record. The stubs return distinct numbers, so a value in the record shows which source it
 * came from. The last test makes the snapshot throw and checks that the record keeps its earlier
 * contents.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "error_text.h"
#include "followed_actor_view.h"

namespace tovik::followed_actor_tests {
namespace {

using test::error_of;

// Lays the four components out back to back, so a vector put at 0x4c covers 0x4c to 0x5b. The
// buffer must already reach at + 16; nothing here grows it.
void put_float4(std::vector<std::uint8_t>& bytes, std::size_t at, const Float4& v) {
    for (int i = 0; i < 4; ++i) put_f32_at(bytes, at + 4 * i, v[i]);
}

// Identity rotation and a position on the x axis, so x alone tells one root from another.
RootTransform at(float x) {
    return {{0, 0, 0, 1}, {x, 0, 0, 1}};
}

// Both buffers start zeroed at the full required length; a test then overwrites single fields or
// cuts a buffer short.
struct StubActor final : FollowedActorSimulation {
    std::vector<std::uint8_t> physical = std::vector<std::uint8_t>(kFollowedPhysicalStateBytes);
    std::vector<std::uint8_t> status = std::vector<std::uint8_t>(kFollowedStatusRecordBytes);
    // The three root getters pass 0, 1 and 2, giving x = 10, 11 and 12. Being a std::function, it
    // can be swapped for one that throws on a chosen root.
    std::function<RootTransform(int)> roots = [](int which) { return at(10.0f + which); };
    Float4 position{1, 2, 3, 1};

    RootTransform root_matrix() const override { return roots(0); }
    RootTransform second_root_matrix() const override { return roots(1); }
    RootTransform third_root_matrix() const override { return roots(2); }
    std::span<const std::uint8_t> physical_state() const override { return physical; }
    std::span<const std::uint8_t> status_record() const override { return status; }
    Float4 current_position() const override { return position; }
    // This and the next value are nonzero so that a copied value differs from the 0 expected when
    // the state kind does not ask for it.
    float edge_ladder_value() const override { return 0.25f; }
    float ladder_value() const override { return 0.75f; }
};

// Node i sits at (i, 0, 0) under a model placed at (0, 0, 5).
struct StubAnimation final : FollowedActorAnimation {
    std::vector<Matrix16> nodes;
    // Mutable because the accessors that count their calls are const.
    mutable int reads = 0;

    explicit StubAnimation(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            // Elements 12 to 14 hold the translation, so node i is moved by i along x and not
            // rotated.
            Matrix16 m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(i), 0, 0, 1};
            nodes.push_back(m);
        }
    }
    RigidPose root_pose() const override {
        ++reads;
        // The first four numbers are the identity rotation, the last four the translation.
        return {0, 0, 0, 1, 0, 0, 5, 1};
    }
    std::span<const Matrix16> node_matrices() const override {
        ++reads;
        return nodes;
    }
};

TEST(FollowedActor, ModeFlagsPickTheNodes) {
    struct Case {
        std::uint8_t flags;
        bool node14_position, node14_matrix, node15_position;
    };
    // Bit 0x04 asks for node 14's position, 0x08 for its position and matrix, and 0x02 for node
    // 15's position. 0xf1 sets the other five bits, which must select nothing.
    const std::vector<Case> cases = {
        {0x00, false, false, false}, {0x04, true, false, false}, {0x08, true, true, false},
        {0x0c, true, true, false},   {0x02, false, false, true}, {0xf1, false, false, false},
        {0x0e, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        StubActor actor;
        StubAnimation animation(16);
        FollowedActorView view;
        snapshot_followed_actor(actor, animation, view, c.flags);
        EXPECT_TRUE(view.present);
        EXPECT_EQ(view.node14_position.has_value(), c.node14_position);
        EXPECT_EQ(view.node14_matrix.has_value(), c.node14_matrix);
        EXPECT_EQ(view.node15_position.has_value(), c.node15_position);
        // No node is read unless the flags ask for one.
        EXPECT_EQ(animation.reads == 0, !c.node14_position && !c.node15_position);
        if (view.node14_position) {
            // Node 14 at (14, 0, 0) moved by the model's (0, 0, 5) gives (14, 0, 5); the
            // untransformed node would show z = 0.
            EXPECT_EQ(*view.node14_position, (Float4{14, 0, 5, 1}));
        }
        if (view.node14_matrix) {
            EXPECT_EQ((*view.node14_matrix)[12], 14.0f);
            EXPECT_EQ((*view.node14_matrix)[14], 5.0f);
        }
        if (view.node15_position) {
            EXPECT_EQ(*view.node15_position, (Float4{15, 0, 5, 1}));
        }
    }
}

TEST(FollowedActor, StateKindsPickTheRoots) {
    // The list mixes the kinds that select extra roots with neighbours that do not, and -1 checks
    // that the field is read as signed.
    for (std::int32_t kind : {0, 1, 2, 7, 8, 9, 15, 16, 17, 20, 21, -1}) {
        SCOPED_TRACE(kind);
        StubActor actor;
        // The kind occupies the last four of the record's 0x18 bytes; -1 is stored as 0xffffffff
        // and must come back as -1.
        put_u32_at(actor.status, 0x14, static_cast<std::uint32_t>(kind));
        put_u32_at(actor.status, 0x0c, 0xdeadbeef);
        StubAnimation animation(16);
        FollowedActorView view;
        snapshot_followed_actor(actor, animation, view, 0);
        // These five kinds take the second root. Kind 16 alone also takes the third root and both
        // ladder values.
        const bool second = kind == 1 || kind == 7 || kind == 8 || kind == 16 || kind == 20;
        EXPECT_EQ(view.state_kind, kind);
        EXPECT_EQ(view.status_word, 0xdeadbeefu);
        EXPECT_EQ(view.root.position, at(10).position);
        // A kind that does not select the root must leave the default transform, whose position
        // differs from x = 11.
        EXPECT_EQ(view.second_root.position, (second ? at(11) : RootTransform{}).position);
        EXPECT_EQ(view.second_root.rotation, (Float4{0, 0, 0, 1}));
        EXPECT_EQ(view.third_root.position, (kind == 16 ? at(12) : RootTransform{}).position);
        EXPECT_EQ(view.edge_ladder_value, kind == 16 ? 0.25f : 0.0f);
        EXPECT_EQ(view.ladder_value, kind == 16 ? 0.75f : 0.0f);
    }
}

TEST(FollowedActor, PhysicalStateAndPosition) {
    StubActor actor;
    put_f32_at(actor.physical, 0x100, -0.5f);
    // A nonzero value other than 1, so a flag compared with exactly 1 would not pass for set.
    actor.physical[0x14c] = 3;
    put_float4(actor.physical, 0x4c, {1, 2, 3, 4});
    actor.physical[0xb8] = 0;
    // Ends at 0x364, the minimum length named by the error in the failure test.
    put_float4(actor.physical, 0x354, {0, 0, 1, 0});
    // A second candidate for the base position, far from the stub's (1, 2, 3), so the sums below
    // show which one was used.
    put_float4(actor.physical, 0x2c, {100, 200, 300, 1});
    // The offset's w is 0, which keeps the w of the sum at 1. The fractions are exact in binary,
    // so exact comparison works.
    put_float4(actor.physical, 0xbc, {0.5f, 0.25f, 2, 0});
    StubAnimation animation(16);
    FollowedActorView view;
    snapshot_followed_actor(actor, animation, view, 0);
    EXPECT_TRUE(view.valid);
    EXPECT_EQ(view.look_drop, -0.5f);
    EXPECT_TRUE(view.pitch_vector_valid);
    EXPECT_EQ(view.pitch_vector, (Float4{1, 2, 3, 4}));
    EXPECT_FALSE(view.ground_valid);
    EXPECT_EQ(view.ground_normal, (Float4{0, 0, 1, 0}));
    // Byte 0xa8 clear: the working position plus the offset.
    EXPECT_EQ(view.position, (Float4{1.5f, 2.25f, 5, 1}));

    // A nonzero byte switches the base to the vector at 0x2c: 100 + 0.5, 200 + 0.25 and 300 + 2.
    // The view is reused, so this also covers overwriting a filled record.
    actor.physical[0xa8] = 1;
    snapshot_followed_actor(actor, animation, view, 0);
    EXPECT_EQ(view.position, (Float4{100.5f, 200.25f, 302, 1}));
}

TEST(FollowedActor, FailuresLeaveTheRecord) {
    struct Case {
        std::string name;
        std::function<void(StubActor&)> change;
        std::size_t nodes;
        std::uint8_t flags;
        std::string error;
    };
    // Each case sits just past a limit: buffers one byte short, 14 nodes (indices 0 to 13) when
    // node 14 is wanted, and 15 nodes when node 15 is wanted.
    const std::vector<Case> cases = {
        {"short physical state", [](StubActor& a) { a.physical.resize(0x363); }, 16, 0,
         "Followed actor physical state is shorter than 0x364 bytes"},
        {"short status record", [](StubActor& a) { a.status.resize(0x17); }, 16, 0,
         "Followed actor status record is shorter than 0x18 bytes"},
        {"root past the table",
         [](StubActor& a) {
             // Kind 7 needs the second root, so the throw comes from a root that kind 0 would not
             // request.
             put_u32_at(a.status, 0x14, 7);
             a.roots = [](int which) -> RootTransform {
                 if (which == 1) throw std::runtime_error("Root attachment index");
                 return at(1);
             };
         },
         16, 0, "Root attachment index"},
        {"node 14 outside the model", [](StubActor&) {}, 14, 0x04,
         "Skeleton node outside the model's node collection"},
        {"node 15 outside the model", [](StubActor&) {}, 15, 0x02,
         "Skeleton node outside the model's node collection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StubActor actor;
        c.change(actor);
        StubAnimation animation(c.nodes);
        FollowedActorView view;
        // A marker value: the zeroed physical state would replace it with 0 if any of the record
        // were committed before the throw.
        view.look_drop = 9.0f;
        EXPECT_EQ(error_of([&] { snapshot_followed_actor(actor, animation, view, c.flags); }),
                  c.error);
        EXPECT_EQ(view.look_drop, 9.0f);
        EXPECT_FALSE(view.present);
    }
}

}  // namespace
}  // namespace tovik::followed_actor_tests
