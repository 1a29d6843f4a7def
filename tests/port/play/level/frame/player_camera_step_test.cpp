// The player camera step: the camera input filled from the player's frame
// record, the camera reports on their changes, the forward-axis angle, the
// settled camera (the player's or a level camera's) and its scene camera.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "error_text.h"
#include "field_of_view.h"
#include "level_frame_loop.h"
#include "frame_draw.h"
#include "player_camera_step.h"

namespace player_camera_step_test {
namespace {

using tovik::CameraRows4;
using tovik::Float4;
using tovik::SoloActorFrame;
using tovik::play::camera_forward_angle;
using tovik::play::player_camera_input;
using tovik::play::PlayerCameraInputMemory;
using tovik::play::PlayerCameraStep;

TEST(PlayerCameraStep, TheInputComesFromThePlayersFrameRecord) {
    tovik::PlayerCamera camera;
    camera.rig.fov = 0.9f;
    PlayerCameraInputMemory memory;
    SoloActorFrame frame;
    frame.camera_request = 0x800;
    frame.camera_flags = 0x4;
    frame.turn_vector = {0.5f, 0.0f, -0.25f, 0.0f};
    // The second stick's look vector is the look offset that swings the
    // follow camera; it is not the head view's rotation.
    frame.aim_vector = {0.1f, 0.0f, 0.2f, 0.0f};
    frame.has_aim_vector = 1;
    tovik::PlayerCameraInput input = player_camera_input(frame, camera, memory);
    EXPECT_EQ(input.mode, 0x804u);
    EXPECT_EQ(input.turn_rates, frame.turn_vector);
    EXPECT_EQ(input.look_offset, frame.aim_vector);
    // No field of view asked for yet: 65 degrees.
    EXPECT_EQ(input.fov, 1.1344640f);
    EXPECT_FALSE(input.lock);
    EXPECT_EQ(input.lock_point, -1);
    EXPECT_FALSE(input.aim_quaternion);
    EXPECT_EQ(input.look_height_base, 4.73f);
    EXPECT_EQ(input.boom_length, 13.0f);

    // A requested field of view, a lock and the head view's rotation.
    frame.field_of_view = 0.5f;
    frame.has_field_of_view = 1;
    frame.look_target.present = 1;
    frame.look_target.value = 77;
    frame.look_target.second_word = 5;
    frame.look_target.word = 2;
    frame.camera_step = {0.0f, 0.0f, 0.0f, 1.0f};
    frame.has_camera_step = 1;
    input = player_camera_input(frame, camera, memory);
    EXPECT_EQ(input.fov, 0.5f);
    ASSERT_TRUE(input.lock);
    EXPECT_EQ(input.lock->object, 77u);
    EXPECT_EQ(input.lock->id, 5);
    EXPECT_EQ(input.lock_point, 2);
    EXPECT_EQ(input.aim_quaternion, (Float4{0.0f, 0.0f, 0.0f, 1.0f}));

    // Once a field of view was seen, a step without one keeps the rig's; the
    // look offset stays the last one given.
    SoloActorFrame later;
    input = player_camera_input(later, camera, memory);
    EXPECT_EQ(input.fov, 0.9f);
    EXPECT_EQ(input.look_offset, frame.aim_vector);
    EXPECT_FALSE(input.aim_quaternion);
    EXPECT_EQ(input.turn_rates, Float4{});
}

TEST(PlayerCameraStep, TheForwardAngleIsKeyedToTheSecondRows) {
    struct Case {
        const char* name;
        Float4 a, b;
        double degrees;
    };
    const Case cases[] = {
        {"same axis", {0, 1, 0, 0}, {0, 2, 0, 0}, 0.0},
        {"a right angle", {0, 1, 0, 0}, {1, 0, 0, 0}, 90.0},
        {"opposite", {0, 1, 0, 0}, {0, -3, 0, 0}, 180.0},
        {"a zero axis", {0, 0, 0, 0}, {1, 0, 0, 0}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraRows4 a{}, b{};
        a[1] = c.a;
        b[1] = c.b;
        a[0] = b[0] = {1, 1, 1, 0};  // other rows do not count
        EXPECT_NEAR(camera_forward_angle(a, b), c.degrees, 1e-9);
    }
}

class PlayerCameraStepWorld : public ::testing::Test {
protected:
    PlayerCameraStepWorld() : step(world, player(), out) {}
    std::uint64_t player() { return world.add_player({}, nullptr, std::nullopt, {}, true); }

    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::ostringstream out;
    PlayerCameraStep step;
};

TEST_F(PlayerCameraStepWorld, TheCameraLineIsPrintedWhenTheLockOrModeChanges) {
    SoloActorFrame frame;
    step.step(frame, 1.0f / 30.0f, 0);
    // The turn moves pitch and yaw but not the lock or the mode: no line.
    frame.turn_vector = {0.3f, 0.0f, 0.6f, 0.0f};
    step.step(frame, 1.0f / 30.0f, 1);
    frame.camera_request = 0x800;  // the close boom
    step.step(frame, 1.0f / 30.0f, 2);
    std::ostringstream pitch_yaw;
    pitch_yaw << ", pitch " << step.camera().pitch << ", yaw " << step.camera().yaw << "\n";
    EXPECT_EQ(out.str(),
              "Camera at frame 0: lock none, +cf4 0, pitch 0, yaw -0\n"
              "Camera at frame 2: lock none, +cf4 2048" +
                  pitch_yaw.str());
    // Without the head view the camera looks where the rig does: no view
    // rotation line.
    EXPECT_EQ(out.str().find("Camera view rotation"), std::string::npos);
}

// The second stick held to one side swings the follow camera about the
// player (its look offset is up to 160 degrees of yaw) and back when it is
// let go; a head step beside it, read only in the head view, moves nothing.
TEST_F(PlayerCameraStepWorld, TheSecondSticksLookOffsetSwingsTheFollowCamera) {
    const auto heading = [&] {
        const Float4& forward = step.camera().camera_matrix[1];
        return std::atan2(double(forward[0]), double(forward[1])) * 57.29577951308232;
    };
    SoloActorFrame frame;
    frame.has_aim_vector = 1;
    frame.camera_step = {0.0f, 0.0f, 0.3826834f, 0.9238795f};
    frame.has_camera_step = 1;
    for (std::uint32_t k = 0; k < 30; ++k) step.step(frame, 1.0f / 30.0f, k);
    const double rest = heading();
    // The stick fully right: -2.79 radians of yaw offset (camera_aim_vector).
    frame.aim_vector = {0.0f, 0.0f, -1.3962634f, 0.0f};
    for (std::uint32_t k = 30; k < 60; ++k) step.step(frame, 1.0f / 30.0f, k);
    const double swung = heading();
    double turned = std::fabs(swung - rest);
    if (turned > 180.0) turned = 360.0 - turned;
    EXPECT_NEAR(turned, 80.0, 2.0) << rest << " " << swung;
    frame.aim_vector = {};
    for (std::uint32_t k = 60; k < 150; ++k) step.step(frame, 1.0f / 30.0f, k);
    EXPECT_NEAR(heading(), rest, 0.5);
}

TEST(PlayerCameraStep, TheHeadViewsTurnIsReportedInHalfDegreeSteps) {
    // A player with a skeleton: the view through the head reads node 14.
    tovik::test::RecordingAnimation animation;
    for (tovik::Matrix16& node : animation.nodes)
        node = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    const std::uint64_t player = world.add_player(tovik::test::npc_config(), &animation,
                                                  tovik::ActorAnimationTuning{}, {}, true);
    std::ostringstream out;
    PlayerCameraStep step(world, player, out);
    SoloActorFrame frame;
    frame.camera_flags = 0xc;  // aim through the head
    const auto turned = [&](float degrees, std::uint32_t at) {
        const float half = degrees * std::numbers::pi_v<float> / 360.0f;
        frame.camera_step = {0.0f, 0.0f, std::sin(half), std::cos(half)};
        frame.has_camera_step = 1;
        step.step(frame, 1.0f / 30.0f, at);
    };
    turned(90.0f, 0);
    const std::string first = out.str();
    EXPECT_NE(first.find("Camera view rotation at frame 0: +50 forward is 90.00 degrees from +da0 "
                         "(+d90 0 0 0.707107 0.707107)\n"),
              std::string::npos)
        << first;
    // A tenth of a degree more rounds to the same half degree: no line.
    turned(90.1f, 1);
    EXPECT_EQ(out.str(), first);
    turned(91.0f, 2);
    EXPECT_NE(out.str().find("Camera view rotation at frame 2: +50 forward is 91.00 degrees"),
              std::string::npos)
        << out.str();
}

TEST_F(PlayerCameraStepWorld, TheRigsErrorsEndTheStep) {
    SoloActorFrame frame;
    frame.look_target.present = 1;  // a lock that names no object
    EXPECT_EQ(tovik::test::error_of([&] { step.step(frame, 1.0f / 30.0f, 0); }),
              "Player camera lock requires an object");
    SoloActorFrame wild;
    wild.turn_vector = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(tovik::test::error_of([&] { step.step(wild, 1.0f / 30.0f, 0); }),
              "Player camera requires finite arithmetic");
    EXPECT_EQ(out.str(), "");
}

TEST(PlayerCameraStep, TheRigsTremorCurveTakesTheShakeRecordsRetarget) {
    tovik::ScalarCameraCurve tremor;
    tremor.target = 0.1f;
    tremor.start_tangent = 2.0f;
    tremor.end_tangent = -1.0f;
    tremor.duration = 0.5f;
    tremor.inverse_duration = 2.0f;
    tremor.remaining = 0.25f;
    tremor.current = 0.05f;
    tovik::play::set_rig_tremor_shake(tremor, 0.3f, 0.35f);
    // The tangents scale by the new period over the old one (0.35 x 2).
    EXPECT_FLOAT_EQ(tremor.target, 0.3f);
    EXPECT_FLOAT_EQ(tremor.start_tangent, 2.0f * 0.7f);
    EXPECT_FLOAT_EQ(tremor.end_tangent, -0.7f);
    EXPECT_FLOAT_EQ(tremor.duration, 0.35f);
    EXPECT_FLOAT_EQ(tremor.remaining, 0.35f);
    EXPECT_FLOAT_EQ(tremor.inverse_duration, 1.0f / 0.35f);
    EXPECT_FLOAT_EQ(tremor.current, 0.05f);  // the curve's value is its own
    // A negative period keeps all but the amplitude.
    tovik::play::set_rig_tremor_shake(tremor, 0.2f, -1.0f);
    EXPECT_FLOAT_EQ(tremor.target, 0.2f);
    EXPECT_FLOAT_EQ(tremor.duration, 0.35f);
}

TEST_F(PlayerCameraStepWorld, TremorsAtTheCameraDriveTheRigsTremorShake) {
    SoloActorFrame frame;
    step.step(frame, 1.0f / 30.0f, 0);
    EXPECT_EQ(step.last_tremor.rumbling, 0);
    EXPECT_FLOAT_EQ(step.camera().rig.tremor.target, 0.0f);
    // A tremor at the camera is felt in full: the camera amount is the
    // default factor 0.3 and the rumble draws one game random integer.
    const Float4 eye = step.camera().camera_matrix[3];
    tovik::add_tremor(step.tremors, {eye[0], eye[1], eye[2], 1.0f}, 2.0f, 1.0f, 2.0f, 8.0f);
    // The felt tremor draws its integer from the actor world's random state
    // (a blast felt at the camera once ended the level here).
    const auto state_before = *world.random_state();
    step.step(frame, 1.0f / 30.0f, 1);
    EXPECT_FLOAT_EQ(step.last_tremor.total, 1.0f);
    EXPECT_NE(*world.random_state(), state_before);
    const Float4 now = step.camera().camera_matrix[3];
    step.tremors.assign(1, {2.0f, 0.0f, 2.0f, 8.0f, 1.0f, {now[0], now[1], now[2], 1.0f}});
    step.game_random = [] { return 0; };
    step.step(frame, 1.0f / 30.0f, 2);
    EXPECT_FLOAT_EQ(step.last_tremor.total, 1.0f);
    EXPECT_FLOAT_EQ(step.last_tremor.camera, 0.3f);
    EXPECT_EQ(step.last_tremor.rumbling, 1);
    EXPECT_EQ(step.last_tremor.rumble, 147);
    EXPECT_FLOAT_EQ(step.camera().rig.tremor.target, 0.3f);
    EXPECT_FLOAT_EQ(step.camera().rig.tremor.duration, 0.35f);
    // The rig eases towards it: the tremor part of the shake is moving.
    step.step(frame, 1.0f / 30.0f, 3);
    EXPECT_GT(step.camera().rig.tremor.current, 0.0f);
    // Past its duration the tremor is dropped and the target falls to 0.
    step.step(frame, 2.0f, 4);
    EXPECT_TRUE(step.tremors.empty());
    EXPECT_FLOAT_EQ(step.camera().rig.tremor.target, 0.0f);
}

TEST_F(PlayerCameraStepWorld, TheSettledCameraIsThePlayersUnlessALevelCameraIsCurrent) {
    step.step(SoloActorFrame{}, 1.0f / 30.0f, 0);
    const tovik::play::CameraFrame player = step.camera_frame();
    EXPECT_EQ(player.fov, step.camera().rig.fov);
    EXPECT_EQ(player.fov, 1.1344640f);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) EXPECT_EQ(player.view[r][c], step.camera().camera_matrix[r][c]);
    }
    // The scene camera looks from row 3 along row 1 with row 2 up.
    const tovik::PreviewCamera scene = tovik::play::scene_camera_of(player);
    EXPECT_TRUE(scene.explicit_camera);
    EXPECT_EQ(scene.eye[0], player.view[3][0]);
    EXPECT_EQ(scene.forward[1], player.view[1][1]);
    EXPECT_EQ(scene.up[2], player.view[2][2]);
    EXPECT_EQ(scene.half_fov, player.fov / 2.0f);

    const std::vector<tovik::PopulationCamera> cameras = {{9, {1.0f, 2.0f, 3.0f}, {}}};
    step.level_cameras = &cameras;
    step.camera_handle = [] { return std::uint64_t{9}; };
    const tovik::play::CameraFrame level = step.camera_frame();
    EXPECT_EQ(level.fov, tovik::play::fixed_camera_fov());
    EXPECT_EQ(level.view[3][0], 1.0f);
    EXPECT_EQ(level.view[3][2], 3.0f);
}

TEST_F(PlayerCameraStepWorld, EachStageCallMovesTheCameraWithTheStepsFrame) {
    tovik::play::FrameLoop loop(world, 0, out);
    loop.results.resize(1);
    loop.frame = 1;
    tovik::current_fov_angle() = 0.0f;
    // The step's frame is the one its world step ran in.
    step.after_step(loop);
    EXPECT_EQ(out.str(), "Camera at frame 1: lock none, +cf4 0, pitch 0, yaw -0\n");
    EXPECT_EQ(tovik::current_fov_angle(), 1.1344640f);
    // Without the player's frame nothing moves.
    loop.results.clear();
    loop.frame = 2;
    step.after_step(loop);
    EXPECT_EQ(out.str(), "Camera at frame 1: lock none, +cf4 0, pitch 0, yaw -0\n");
}

// A camera pushed on the player's active world objects (a script's
// PushCurrent, an event camera switched on) is the view until it leaves
// them; each change prints its line.
TEST_F(PlayerCameraStepWorld, ThePlayersActiveWorldObjectIsTheViewWhileItIsPushed) {
    const std::uint64_t p = 0;
    const std::vector<tovik::PopulationCamera> cameras = {{9, {1.0f, 2.0f, 3.0f}, {}}};
    step.level_cameras = &cameras;
    step.camera_handle = [this, p] { return tovik::play::player_camera_handle(world, p); };
    tovik::play::FrameLoop loop(world, p, out);
    loop.results.resize(1);
    loop.frame = 1;
    step.after_step(loop);
    EXPECT_NE(step.camera_frame().view[3][0], 1.0f);
    world.actor(p).push_world_object(9);
    loop.frame = 2;
    step.after_step(loop);
    EXPECT_EQ(step.camera_frame().view[3][0], 1.0f);
    EXPECT_EQ(step.camera_frame().view[3][2], 3.0f);
    world.actor(p).pop_world_object();
    loop.frame = 3;
    step.after_step(loop);
    EXPECT_NE(step.camera_frame().view[3][0], 1.0f);
    const std::string text = out.str();
    EXPECT_NE(text.find("Camera at frame 2: the view is the active world object 0x9\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Camera at frame 3: back to the player camera\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Camera at frame 1: the view"), std::string::npos) << text;
}

}  // namespace
}  // namespace player_camera_step_test
