/*
 * Runs update_player_camera frame by frame against a fake level and a synthetic actor, then checks
 * the camera record it leaves behind. RecordingWorld supplies the collision host and counts its
 * calls, and walker() poses the actor. One PlayerCamera is kept over several calls, because yaw,
 * pitch, the lock timer and the transitions carry over from frame to frame. The helpers for
 * turning, flags and the actor step are also called alone, with no record.
 */
#include "player_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera_collision.h"
#include "camera_rotation.h"
#include "error_text.h"

namespace player_camera_test {

using tovik::Float4;
using tovik::PlayerCamera;
using tovik::PlayerCameraFollowView;
using tovik::PlayerCameraInput;
using tovik::test::error_of;

constexpr float kPi = 3.1415927f;
constexpr float kFrame = 1.0f / 30.0f;

// The level as the camera sees it: a floor far below, every gather and sweep
// recorded.
struct RecordingWorld {
    std::vector<tovik::FaceCandidate> triangles;
    std::vector<tovik::Bounds> gathers;
    int sweeps = 0;

    // The floor lies 20 below the actor's root. Its normal agrees with the winding: the edges
    // (1000, 0, 0) and (500, 1000, 0) have a cross product along +z.
    RecordingWorld() {
        tovik::FaceCandidate floor;
        floor.vertex0 = {-500, -500, -20};
        floor.vertex1 = {500, -500, -20};
        floor.vertex2 = {0, 500, -20};
        floor.normal = {0, 0, 1};
        triangles.push_back(floor);
    }

    // Both callbacks capture this, so the world has to outlive the host and stay where it is while
    // the host is in use. The sweep tests every triangle, whatever was gathered.
    tovik::CameraCollisionHost host() {
        tovik::CameraCollisionHost h;
        h.gather = [this](const tovik::CameraBody& body) {
            gathers.push_back(tovik::camera_body_bounds(body));
        };
        h.sweep = [this](const tovik::CameraBody& body, const Float4& p) {
            ++sweeps;
            return tovik::collide_camera_body(body, p, triangles);
        };
        return h;
    }
};

// An actor at angle `theta` of a circle of radius 20, walking
// counter-clockwise (heading along the circle's tangent).
PlayerCameraFollowView walker(float theta) {
    // Local +y is the walking direction: turned by theta it is the circle's tangent. At theta = 0
    // the root is at (20, 0, 0) heading along +y, at pi / 2 it is at (0, 20, 0) heading along -x.
    PlayerCameraFollowView view;
    view.present = true;
    view.valid = true;
    view.root.rotation = {0, 0, std::sin(theta / 2), std::cos(theta / 2)};
    view.root.position = {20 * std::cos(theta), 20 * std::sin(theta), 0, 1};
    view.position = {view.root.position[0], view.root.position[1], 3.0f, 1.0f};
    view.ground_valid = true;
    view.ground_normal = {0, 0, 1, 0};
    view.node14_position = Float4{view.root.position[0], view.root.position[1], 5.5f, 1.0f};
    return view;
}

// Checks the dot products of the first three rows; row 3 is the position and is left out. ASSERT
// returns only from this function, so the calling loop goes on after a failure.
void expect_orthonormal(const tovik::CameraRows4& m, int frame) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float d = m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2];
            ASSERT_NEAR(d, i == j ? 1.0f : 0.0f, 1e-5f) << "frame " << frame;
        }
    }
}

TEST(PlayerCamera, FollowsAnActorWalkingACircle) {
    RecordingWorld world;
    const auto host = world.host();
    PlayerCamera camera;
    PlayerCameraInput input;
    bool above = false, below = false;
    int wraps = 0;
    float last_yaw = 0.0f;
    for (int frame = 0; frame < 600; ++frame) {
        const float theta = 2.0f * kPi * static_cast<float>(frame) / 200.0f;  // three turns
        tovik::update_player_camera(camera, input, walker(theta), kFrame, &host, nullptr, nullptr);
        expect_orthonormal(camera.camera_matrix, frame);
        ASSERT_GE(camera.yaw, -kPi);
        ASSERT_LE(camera.yaw, kPi);
        above = above || camera.yaw > 3.0f;
        below = below || camera.yaw < -3.0f;
        // The actor turns about 0.0314 radians a frame, so a jump of more than pi is taken as a
        // wrap: from 3.13 to -3.12 is a change of 6.25. Frame 0 has no earlier yaw to compare
        // with.
        if (frame > 0 && std::fabs(camera.yaw - last_yaw) > kPi) ++wraps;
        last_yaw = camera.yaw;
        // The camera stays behind the actor, at about the boom's length.
        const float dx = camera.camera_matrix[3][0] - walker(theta).root.position[0];
        const float dy = camera.camera_matrix[3][1] - walker(theta).root.position[1];
        ASSERT_LT(std::sqrt(dx * dx + dy * dy), 16.0f) << frame;
    }
    EXPECT_TRUE(above);
    EXPECT_TRUE(below);
    EXPECT_EQ(wraps, 3);
    // One gather and two sweeps per frame.
    EXPECT_EQ(world.gathers.size(), 600u);
    EXPECT_EQ(world.sweeps, 1200);
    EXPECT_EQ(camera.rig_matrix, camera.camera_matrix);
    // The camera looks along the actor's heading: yaw follows theta.
    const float theta = 2.0f * kPi * 599.0f / 200.0f;
    // theta ends near 18.82 while the yaw stays within pi of zero, so remainder drops the whole
    // turns. The tolerance of 0.2 allows a lag of about six frames.
    EXPECT_NEAR(std::remainder(camera.yaw - theta, 2.0f * kPi), 0.0f, 0.2f);
}

TEST(PlayerCamera, TurnRatesWrapTheYawAndStopThePitch) {
    // The rates are radians per second, x for pitch and z for yaw. 3.1 + 1 * 0.1 = 3.2 passes pi
    // and comes out near -3.083. The expected values repeat the float operations in order because
    // the comparison is exact.
    const auto turned = tovik::player_camera_turn(3.1f, 0.0f, {0, 0, 1, 0}, 0.1f, 0);
    EXPECT_EQ(turned[0], (3.1f + 0.1f) - 6.2831855f);
    EXPECT_EQ(tovik::player_camera_turn(-3.1f, 0.0f, {0, 0, -1, 0}, 0.1f, 0)[0],
              (-3.1f - 0.1f) + 6.2831855f);
    // The pitch is stopped, not wrapped: 1.0 + 5 * 0.1 = 1.5 is cut to 1.2217305, which is 70
    // degrees. Mode bit 0x4 raises the stop to 1.5358897, where 1.0 + 10 * 0.1 = 2.0 is cut.
    EXPECT_EQ(tovik::player_camera_turn(0, 1.0f, {5, 0, 0, 0}, 0.1f, 0)[1], 1.2217305f);
    EXPECT_EQ(tovik::player_camera_turn(0, 1.0f, {10, 0, 0, 0}, 0.1f, 0x4)[1], 1.5358897f);
    EXPECT_EQ(tovik::player_camera_turn(0, -1.0f, {-5, 0, 0, 0}, 0.1f, 0)[1], -1.2217305f);

    // In the aim view the pitch of the record stops at 88 degrees.
    RecordingWorld world;
    const auto host = world.host();
    PlayerCamera camera;
    PlayerCameraInput input;
    input.mode = 0x4;
    input.turn_rates = {3.0f, 0, 0, 0};
    for (int frame = 0; frame < 30; ++frame)
        tovik::update_player_camera(camera, input, walker(0.0f), kFrame, &host, nullptr, nullptr);
    EXPECT_EQ(camera.pitch, 1.5358897f);
}

TEST(PlayerCamera, AimBitChangesRestartTheTransitions) {
    RecordingWorld world;
    const auto host = world.host();
    PlayerCamera camera;
    PlayerCameraInput input;
    tovik::update_player_camera(camera, input, walker(0.0f), kFrame, &host, nullptr, nullptr);
    input.mode = 0x4;
    tovik::update_player_camera(camera, input, walker(0.0f), kFrame, &host, nullptr, nullptr);
    // Entering the aim view gives all four transitions 0.5 and raises the look height by 5.
    // Leaving it is uneven: the boom takes 0.33, the other three 0.67.
    EXPECT_EQ(camera.rig.orientation.segment.duration, 0.5f);
    EXPECT_EQ(camera.rig.focus.segment.duration, 0.5f);
    EXPECT_EQ(camera.rig.pivot.segment.duration, 0.5f);
    EXPECT_EQ(camera.rig.boom.segment.duration, 0.5f);
    EXPECT_EQ(camera.look_height, 5.0f + 4.73f);
    input.mode = 0;
    tovik::update_player_camera(camera, input, walker(0.0f), kFrame, &host, nullptr, nullptr);
    EXPECT_EQ(camera.rig.boom.segment.duration, 0.33f);
    EXPECT_EQ(camera.rig.orientation.segment.duration, 0.67f);
    EXPECT_EQ(camera.rig.focus.segment.duration, 0.67f);
    EXPECT_EQ(camera.rig.pivot.segment.duration, 0.67f);
    EXPECT_EQ(camera.look_height, 4.73f);
}

TEST(PlayerCamera, ALockExpiresOnlyWhileTheBoomRests) {
    RecordingWorld world;
    const auto host = world.host();
    PlayerCamera camera;
    PlayerCameraInput input;
    input.lock = tovik::PlayerCameraLock{9, 4};
    tovik::update_player_camera(camera, input, walker(0.0f), 0.1f, &host, nullptr, nullptr);
    EXPECT_EQ(camera.lock_object, 9u);
    // After this frame 0.14 is left. A second frame of 0.1 leaves about 0.04 and keeps the object;
    // a third uses it up, and the timer is then set to exactly 0, not left negative.
    EXPECT_NEAR(camera.lock_timer, 0.14f, 1e-6f);
    input.lock.reset();
    tovik::update_player_camera(camera, input, walker(0.0f), 0.1f, &host, nullptr, nullptr);
    EXPECT_EQ(camera.lock_object, 9u);
    tovik::update_player_camera(camera, input, walker(0.0f), 0.1f, &host, nullptr, nullptr);
    EXPECT_EQ(camera.lock_object, 0u);
    EXPECT_EQ(camera.lock_id, -1);
    EXPECT_EQ(camera.lock_timer, 0.0f);

    // While the boom moves the timer is held at 0.125.
    input.lock = tovik::PlayerCameraLock{9, 4};
    tovik::update_player_camera(camera, input, walker(0.0f), 0.1f, &host, nullptr, nullptr);
    input.lock.reset();
    input.mode = 0x400;  // the boom shortens over 1.5 s
    // Five frames of 0.1 make 0.5 s, inside the boom's 1.5 s, so it moves throughout. A timer
    // running down from 0.14 would release the object on the second of them.
    for (int frame = 0; frame < 5; ++frame) {
        tovik::update_player_camera(camera, input, walker(0.0f), 0.1f, &host, nullptr, nullptr);
        EXPECT_EQ(camera.lock_object, 9u) << frame;
    }
    EXPECT_EQ(camera.lock_timer, 0.125f);
}

TEST(PlayerCamera, FailuresLeaveTheRecordAsItWas) {
    RecordingWorld world;
    const auto host = world.host();
    PlayerCamera camera;
    PlayerCameraInput input;
    tovik::update_player_camera(camera, input, walker(0.0f), kFrame, &host, nullptr, nullptr);
    const PlayerCamera before = camera;
    struct Case {
        const char* message;
        PlayerCameraInput input;
        PlayerCameraFollowView view;
        float elapsed;
    };
    PlayerCameraInput unsupported;
    unsupported.mode = 0x10;
    PlayerCameraInput no_object;
    // Object 0 is what the record holds when nothing is locked, so a lock may not name it.
    no_object.lock = tovik::PlayerCameraLock{0, 1};
    PlayerCameraInput head;
    // Bits 2 and 3 with no aim_quaternion. walker() does supply node 14's position, so the aim
    // view's own demand is met and is not the one reported.
    head.mode = 0xC;
    PlayerCameraInput aim;
    aim.mode = 0x4;
    PlayerCameraFollowView absent;
    PlayerCameraFollowView no_node14 = walker(0.0f);
    no_node14.node14_position.reset();
    PlayerCameraFollowView bad_rotation = walker(0.0f);
    bad_rotation.root.rotation[0] = std::nanf("");
    // Each row spoils one thing, so the message tells which check fired. A NaN elapsed time gets
    // the finite arithmetic message, not the one about a positive time.
    const Case cases[] = {
        {"Player camera elapsed time must be positive", input, walker(0.0f), 0.0f},
        {"Player camera requires finite arithmetic", input, walker(0.0f), std::nanf("")},
        {"Player camera requires a followed actor", input, absent, kFrame},
        {"Player camera requires finite arithmetic", input, bad_rotation, kFrame},
        {"Player camera lock requires an object", no_object, walker(0.0f), kFrame},
        {"Player camera mode flags are not supported (0027d620: +cf4 bits other than 1, 2, 3, "
         "0xa, 0xb)",
         unsupported, walker(0.0f), kFrame},
        {"Player camera: +cf4 bit 3 reads +d90 (00280da4), which the pad writes from 001ca840 of "
         "the secondary component +3314 (00247cd8; not supplied)",
         head, walker(0.0f), kFrame},
        {"Player camera aim view requires skeleton node 14 (001b0f30 a3 = 1, 00132910)", aim,
         no_node14, kFrame},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] {
                      tovik::update_player_camera(camera, c.input, c.view, c.elapsed, &host,
                                                  nullptr, nullptr);
                  }),
                  c.message);
        EXPECT_EQ(camera, before) << c.message;
    }
    // The next frame with a supported word goes on as usual.
    tovik::update_player_camera(camera, input, walker(0.0f), kFrame, &host, nullptr, nullptr);
    EXPECT_EQ(camera.previous_mode, 0u);
}

TEST(PlayerCamera, HeadViewAndBlendedFollowPoses) {
    RecordingWorld world;
    const auto host = world.host();
    // Bit 3 alone: no boom, node 14's matrix gives the look point, and the
    // camera matrix is the rig's turned by the aim rotation.
    PlayerCamera camera;
    PlayerCameraInput input;
    input.mode = 0x8;
    const float s = std::sin(0.2f), c = std::cos(0.2f);
    input.aim_quaternion = Float4{0, 0, s, c};
    PlayerCameraFollowView view = walker(0.0f);
    tovik::Matrix16 node{};
    node[0] = node[5] = node[10] = node[15] = 1.0f;
    node[12] = 20.0f, node[13] = 0.0f, node[14] = 6.0f;
    PlayerCameraFollowView no_matrix = view;
    EXPECT_EQ(error_of([&] {
                  tovik::update_player_camera(camera, input, no_matrix, kFrame, &host, nullptr,
                                              nullptr);
              }),
              "Player camera aim bit 3 requires skeleton node 14's world matrix (00133ed0 at "
              "0027dadc)");
    view.node14_matrix = node;
    tovik::update_player_camera(camera, input, view, kFrame, &host, nullptr, nullptr);
    EXPECT_EQ(camera.rig.boom_offset[1], 0.0f);
    EXPECT_EQ(camera.rig.boom_offset[0], 0.0f);
    // The look point is 0.25 above node 14's translation, 6 + 0.25.
    EXPECT_EQ(camera.rig.focus_target, (Float4{20.0f, 0.0f, 6.25f, 1.0f}));
    EXPECT_EQ(camera.camera_matrix, tovik::rotate_camera_rows(camera.rig_matrix, {0, 0, s, c}));
    EXPECT_NE(camera.camera_matrix, camera.rig_matrix);

    // Mode 16 with weights summing to 0 follows the root pose in state 0.
    PlayerCamera ladder;
    PlayerCameraFollowView climbing = walker(0.0f);
    climbing.state_kind = 16;
    climbing.second_root.position = {100, 0, 0, 1};
    tovik::update_player_camera(ladder, PlayerCameraInput{}, climbing, kFrame, &host, nullptr,
                                nullptr);
    EXPECT_EQ(ladder.follow_state, 0);
    EXPECT_EQ(ladder.rig.focus_target[0], 20.0f);
    // With weights it follows their blend, 6.3 lower.
    climbing.edge_ladder_value = 1.0f;
    climbing.ladder_value = 3.0f;
    climbing.third_root.position = {0, 40, 0, 1};
    tovik::update_player_camera(ladder, PlayerCameraInput{}, climbing, kFrame, &host, nullptr,
                                nullptr);
    EXPECT_EQ(ladder.follow_state, 2);
    // The weights are 1 for second_root and 3 for third_root, divided by their sum: x = (1 * 100 +
    // 3 * 0) / 4 = 25 and y = (1 * 0 + 3 * 40) / 4 = 30. The walker's own root at x = 20 no longer
    // counts. In z the look height of 4.73 is added to the drop.
    EXPECT_EQ(ladder.rig.focus_target[0], 25.0f);
    EXPECT_EQ(ladder.rig.focus_target[1], 30.0f);
    EXPECT_NEAR(ladder.rig.focus_target[2], -6.3f + 4.73f, 1e-6f);
}

TEST(PlayerCameraControls, FlagsPickBitAndHeadStep) {
    const std::function<std::uint8_t()> pistol = [] { return std::uint8_t{1}; };
    const std::function<std::uint8_t()> rifle = [] { return std::uint8_t{2}; };
    // Bit 0x100 gives 4, and a held class of 2 adds 8. Without 0x100 the class is not needed, so
    // an empty function is accepted; with it an empty function is reported as an error.
    EXPECT_EQ(tovik::player_camera_flags(0x100, pistol), 4u);
    EXPECT_EQ(tovik::player_camera_flags(0x100, rifle), 12u);
    EXPECT_EQ(tovik::player_camera_flags(0x0ff, {}), 0u);
    EXPECT_EQ(error_of([] { (void)tovik::player_camera_flags(0x100, {}); }),
              "Player camera flags: 00247800 reads the held class 001437a0(+3524) at 00247b40 "
              "(not supplied)");
    EXPECT_EQ(tovik::player_camera_pick_bit(0x20), 2u);
    EXPECT_EQ(tovik::player_camera_pick_bit(0x10), 0u);

    EXPECT_EQ(tovik::player_camera_actor_step({0, 0, 0, 1}), (Float4{0, 0, 0, 1}));
    const Float4 near_identity{0.0003f, 0, 0, 1.0f - 5e-8f};
    EXPECT_EQ(tovik::player_camera_actor_step(near_identity), near_identity);
    // A half turn about z has a half angle of 90 degrees; the result's is about 118.3 (sine
    // 0.8805, cosine -0.4741). The axis is kept and the length stays 1, while w turns negative.
    const Float4 half = tovik::player_camera_actor_step({0, 0, 1, 0});
    EXPECT_NEAR(half[2], 0.8805f, 1e-4f);
    EXPECT_NEAR(half[3], -0.4741f, 1e-4f);
    EXPECT_EQ(half[0], 0.0f);
    EXPECT_EQ(error_of([] {
                  (void)tovik::player_camera_actor_step({0, std::nanf(""), 0, 1});
              }),
              "Player camera requires finite arithmetic");
}

}  // namespace player_camera_test
