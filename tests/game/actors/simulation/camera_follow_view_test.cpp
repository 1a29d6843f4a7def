// The player camera's view of an actor: the actor's physical state read at
// the console offsets the camera snapshot uses, and the skeleton nodes only
// when the camera's mode asks for them.

#include <gtest/gtest.h>

#include "actor_fixtures.h"
#include "camera_follow_view.h"
#include "error_text.h"

namespace camera_follow_view_test {
namespace {

using tovik::Float4;

TEST(CameraFollowView, TheActorsPhysicalStateGivesTheViewsPhysicalFields) {
    auto actor = tovik::test::lone_actor();
    tovik::ActorPhysicalFrameState& state = actor->physical_state();
    state.prediction.position = {1.0f, 2.0f, 3.0f, 1.0f};
    state.prediction.velocity = {0.0f, 4.0f, 1.0f, 0.0f};
    state.position_valid = 1;
    state.response.probe_offset = {0.0f, 0.0f, 0.5f, 0.0f};
    state.response.floor_seen = 1;
    state.response.vertical_offset = 0.25f;
    state.response.free = 1;
    state.floor_plane = {0.0f, 0.6f, 0.8f, -2.0f};

    const tovik::PlayerCameraFollowView view = tovik::build_camera_follow_view(*actor, 0);
    EXPECT_TRUE(view.present);
    EXPECT_TRUE(view.valid);
    EXPECT_EQ(view.position, (Float4{1.0f, 2.0f, 3.5f, 1.0f}));
    EXPECT_EQ(view.pitch_vector, (Float4{0.0f, 4.0f, 1.0f, 0.0f}));
    EXPECT_TRUE(view.pitch_vector_valid);
    EXPECT_TRUE(view.ground_valid);
    EXPECT_EQ(view.ground_normal, (Float4{0.0f, 0.6f, 0.8f, -2.0f}));
    EXPECT_EQ(view.look_drop, 0.25f);
    EXPECT_EQ(view.root.position, actor->root_matrix().position);
    EXPECT_FALSE(view.node14_position);
    EXPECT_FALSE(view.node15_position);

    // Without a valid physical position the actor's working position is the
    // base the probe offset is added to.
    state.position_valid = 0;
    const Float4 working = actor->current_position();
    const tovik::PlayerCameraFollowView moved = tovik::build_camera_follow_view(*actor, 0);
    EXPECT_EQ(moved.position, (Float4{working[0], working[1], working[2] + 0.5f, working[3]}));
}

TEST(CameraFollowView, TheModesNodesComeFromTheActorsSkeleton) {
    tovik::test::RecordingAnimation animation;
    animation.nodes[14][12] = 1.0f;
    auto actor = tovik::test::lone_actor(&animation);
    const tovik::PlayerCameraFollowView view = tovik::build_camera_follow_view(*actor, 0x0e);
    EXPECT_TRUE(view.node14_position);
    EXPECT_TRUE(view.node14_matrix);
    EXPECT_TRUE(view.node15_position);
    // Without an animation model a mode that reads the head fails by name.
    auto bare = tovik::test::lone_actor();
    EXPECT_EQ(tovik::test::error_of([&] { tovik::build_camera_follow_view(*bare, 0x04); }),
              "The simulation has no animation model for skeleton node matrices");
}

}  // namespace
}  // namespace camera_follow_view_test
