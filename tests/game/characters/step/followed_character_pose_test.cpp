/*
 * Runs a real animated character instead of a stub through AnimatedCharacterFollowPose and
 * snapshot_followed_actor, then recomputes the expected node positions from the player's own root
 * and world matrices. The actor side stays neutral, so the node fields depend on the character
 * alone.
 */
#include <gtest/gtest.h>

#include <vector>

#include "character_scene.h"
#include "followed_actor_view.h"

namespace tovik::followed_pose_tests {
namespace {

// Zeroed buffers of full length satisfy the size checks, and state kind 0 asks for no extra roots.
struct StillActor final : FollowedActorSimulation {
    std::vector<std::uint8_t> physical = std::vector<std::uint8_t>(kFollowedPhysicalStateBytes);
    std::vector<std::uint8_t> status = std::vector<std::uint8_t>(kFollowedStatusRecordBytes);
    RootTransform root_matrix() const override { return {}; }
    RootTransform second_root_matrix() const override { return {}; }
    RootTransform third_root_matrix() const override { return {}; }
    std::span<const std::uint8_t> physical_state() const override { return physical; }
    std::span<const std::uint8_t> status_record() const override { return status; }
    Float4 current_position() const override { return {0, 0, 0, 1}; }
    float edge_ladder_value() const override { return 0.0f; }
    float ladder_value() const override { return 0.0f; }
};

// Nodes 14 and 15 of a walking character come out where its root placement
// puts their world matrices' translations.
TEST(FollowedCharacterPose, NodesOfAWalkingCharacter) {
    test::CharacterScene s;
    s.character.play("Walk", MotionInstallMode::replace);
    for (int i = 0; i < 3; ++i) s.frame();
    const AnimationPlayerState& player = s.character.model().player();
    // With no root translation, a snapshot that left out the root's translation could still pass,
    // so the walk must have moved the character first.
    ASSERT_NE(player.root_translation[0], 0.0f);

    StillActor actor;
    FollowedActorView view;
    // 0x0e combines 0x02, 0x04 and 0x08: both node positions plus node 14's matrix.
    snapshot_followed_actor(actor, AnimatedCharacterFollowPose(s.character), view, 0x0e);
    const RootTransform root{player.root_rotation, player.root_translation};
    for (const auto& [node, seen] :
         {std::pair{14, view.node14_position}, std::pair{15, view.node15_position}}) {
        SCOPED_TRACE(node);
        const Matrix16& m = player.world_matrices.at(node);
        // Elements 12 to 15 are the translation row of the world matrix, taken as a point and
        // placed by the root.
        const Float4 expected = apply_root_transform(root, {m[12], m[13], m[14], m[15]});
        // Stops here if the node is absent, since the loop below dereferences the optional.
        ASSERT_TRUE(seen.has_value());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((*seen)[i], expected[i], 1e-4f) << i;
    }
    ASSERT_TRUE(view.node14_matrix.has_value());
    // The matrix must carry the root placement too, so its x translation agrees with the
    // separately reported position.
    EXPECT_NEAR((*view.node14_matrix)[12], (*view.node14_position)[0], 1e-4f);
}

}  // namespace
}  // namespace tovik::followed_pose_tests
