#include "camera_rig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "camera_rotation.h"
#include "error_text.h"

namespace camera_rig_test {

using tovik::CameraRig;
using tovik::Float4;
using tovik::test::error_of;

// An active rig at 65 degrees with targets away from its rest values.
CameraRig ready_rig() {
    CameraRig rig(1.1344640f);
    rig.active = true;
    const float s = std::sin(0.35f), c = std::cos(0.35f);
    rig.base_orientation = {0, 0, s, c};
    rig.focus_target = {1, 2, 3, 1};
    rig.boom_offset = {0.5f, -13.0f, 0.0f, 1.0f};
    rig.heading.target = {std::sin(-0.05f), 0, 0, std::cos(-0.05f)};
    rig.aim_lead.target = {std::sin(0.1f), 0, 0, std::cos(0.1f)};
    rig.look_lead.set_target({0.2f, 0.0f, -0.4f, 0.0f});
    return rig;
}

// A collision host whose sweep answers a fixed world position.
struct FixedSweep {
    Float4 position{};
    bool hit = false;
    int gathers = 0;
    int sweeps = 0;

    tovik::CameraCollisionHost host() {
        tovik::CameraCollisionHost h;
        h.gather = [this](const tovik::CameraBody&) { ++gathers; };
        h.sweep = [this](const tovik::CameraBody&, const Float4& wanted) {
            ++sweeps;
            return hit ? tovik::CameraCollisionResult{position, true}
                       : tovik::CameraCollisionResult{wanted, false};
        };
        return h;
    }
};

TEST(CameraRig, TheFirstUpdateSnapsEveryCurveToItsTarget) {
    CameraRig rig = ready_rig();
    rig.update(1.0f / 30.0f, nullptr, nullptr, nullptr);
    EXPECT_FALSE(rig.reset);
    for (const tovik::CameraCurve* q :
         {&rig.orientation, &rig.aim_lead, &rig.aim_follow, &rig.heading}) {
        EXPECT_EQ(q->current, q->target);
        EXPECT_EQ(q->previous, q->target);
        EXPECT_EQ(q->velocity, Float4{});
    }
    for (const tovik::VectorCurve* v : {&rig.focus, &rig.pivot, &rig.look_lead, &rig.look_follow,
                                        &rig.boom_target, &rig.boom, &rig.boom_clear}) {
        EXPECT_EQ(v->value, v->target);
        EXPECT_EQ(v->previous_value, v->target);
        EXPECT_EQ(v->velocity, Float4{});
    }
    // The camera sits on the boom in the rig frame.
    const auto rows = tovik::camera_rotation_matrix(rig.orientation.current);
    for (int i = 0; i < 3; ++i) {
        const float expected = 1.0f * (i + 1) + 0.5f * rows[0][i] - 13.0f * rows[1][i];
        EXPECT_NEAR(rig.position[i], expected, 1e-5f);
        EXPECT_EQ(rig.matrix[i], rows[i]);
    }
    EXPECT_EQ(rig.matrix[3], rig.position);
    // The view's tangent is not snapped: its 0.15 s transition restarts
    // every frame, so it closes in on the field of view gradually.
    EXPECT_LT(rig.half_fov, 1.1344640f / 2.0f);
    for (int frame = 0; frame < 120; ++frame) rig.update(1.0f / 30.0f, nullptr, nullptr, nullptr);
    EXPECT_NEAR(rig.half_fov, 1.1344640f / 2.0f, 1e-5f);
}

TEST(CameraRig, ElapsedZeroAndInactiveRigsChangeNothing) {
    CameraRig rig = ready_rig();
    const CameraRig before = rig;
    rig.update(0.0f, nullptr, nullptr, nullptr);
    EXPECT_EQ(rig, before);
    EXPECT_EQ(error_of([&] { rig.update(std::nanf(""), nullptr, nullptr, nullptr); }),
              "Camera rig requires finite arithmetic");
    EXPECT_EQ(error_of([&] { rig.update(-1.0f, nullptr, nullptr, nullptr); }),
              "Camera rig elapsed time must be positive");
    EXPECT_EQ(rig, before);
    rig.active = false;
    rig.update(-1.0f, nullptr, nullptr, nullptr);
    rig.update(0.1f, nullptr, nullptr, nullptr);
    rig.active = true;
    EXPECT_EQ(rig, before);

    // collide without a complete host fails and leaves the rig.
    rig.collide = true;
    tovik::CameraCollisionHost half;
    half.gather = [](const tovik::CameraBody&) {};
    EXPECT_EQ(error_of([&] { rig.update(0.1f, &half, nullptr, nullptr); }),
              "Camera collision host required");
    rig.collide = false;
    // Below 64 degrees the zoom host is needed; exactly 64 degrees is not.
    rig.fov = rig.fov_target = 1.1170107f;
    CameraRig wide = rig;
    wide.update(0.1f, nullptr, nullptr, nullptr);
    EXPECT_EQ(wide.fov, 1.1170107f);
    rig.fov = rig.fov_target = 0.0f;
    const CameraRig narrow = rig;
    EXPECT_EQ(error_of([&] { rig.update(0.1f, nullptr, nullptr, nullptr); }),
              "Camera zoom (0017c540) requires the zoom host: the gather 00181260 and the sweep "
              "003bcee0 / 003bced0");
    EXPECT_EQ(rig, narrow);
    tovik::CameraZoomHost zoom;
    zoom.gather = [](const tovik::CameraZoomBounds&) {};
    zoom.sweep = [](const tovik::CameraZoomSweep& r) { return tovik::camera_zoom_sweep(r, {}); };
    rig.update(0.1f, nullptr, &zoom, nullptr);
    EXPECT_EQ(rig.fov, 0.00017453292f);
    EXPECT_EQ(rig.zoom.fov, 0.00017453292f);
}

TEST(CameraRig, AShakeHoldsForItsCountdownThenFades) {
    CameraRig rig = ready_rig();
    rig.update(0.125f, nullptr, nullptr, nullptr);
    // Amplitude 0 needs no random source and leaves the shake's target.
    EXPECT_EQ(rig.shake_offset.target, (Float4{0, 0, 0, 1}));

    rig.shake = tovik::ScalarCameraCurve(1.0f, 0.0f);
    rig.shake_countdown = 0.5f;
    rig.shake_fade = 1.0f;
    EXPECT_EQ(error_of([&] { rig.update(0.125f, nullptr, nullptr, nullptr); }),
              "unhosted(0x17a6fc): the camera shake's game random 00127dd0");
    int draws = 0;
    const tovik::CameraRandom random = [&] { return ++draws; };
    for (int frame = 1; frame <= 3; ++frame) {
        rig.update(0.125f, nullptr, nullptr, &random);
        EXPECT_EQ(rig.shake.current, 1.0f) << frame;
    }
    EXPECT_EQ(draws, 6);
    // The next two draws, 7 and 8, are the angles a and b in radians.
    const Float4 offset = tovik::camera_shake_offset(1.0f, &random);
    EXPECT_NEAR(offset[0], -std::sin(8.0f) * std::cos(7.0f), 1e-5f);
    EXPECT_NEAR(offset[1], std::cos(8.0f) * std::cos(7.0f), 1e-5f);
    EXPECT_NEAR(offset[2], std::sin(7.0f), 1e-5f);
    draws = 6;
    rig.update(0.125f, nullptr, nullptr, &random);  // the countdown ends: the fade starts
    EXPECT_EQ(rig.shake_countdown, 0.0f);
    EXPECT_EQ(rig.shake.target, 0.0f);
    EXPECT_GT(rig.shake.current, 0.9f);
    EXPECT_LT(rig.shake.current, 1.0f);
    for (int frame = 0; frame < 6; ++frame) rig.update(0.125f, nullptr, nullptr, &random);
    EXPECT_GT(rig.shake.current, 0.0f);
    rig.update(0.125f, nullptr, nullptr, &random);  // one second after the fade began
    EXPECT_EQ(rig.shake.current, 0.0f);
}

TEST(CameraRig, HitsEaseTheBoomQuicklyOnlyWhenTheyPushTheSameWay) {
    struct Case {
        float first_boom;   // boom_offset.y of the settling frame
        float second_boom;  // and of the hit frame
        float hit_y;        // where the sweep stops (rig frame = world here)
        float duration;
    };
    const Case cases[] = {
        {-13.0f, -13.0f, -9.0f, 0.067f},  // pushed in from where the boom was: same way
        {-5.0f, -13.0f, -9.0f, 0.5f},     // the boom was shorter than the stop: other way
        {-5.0f, 0.0f, -9.0f, 0.067f},     // a zero boom always eases quickly
    };
    for (const Case& c : cases) {
        CameraRig rig(1.1344640f);
        rig.active = true;
        rig.collide = true;
        FixedSweep sweep;
        const auto host = sweep.host();
        rig.boom_offset = {0.0f, c.first_boom, 0.0f, 1.0f};
        rig.update(0.1f, &host, nullptr, nullptr);
        EXPECT_EQ(sweep.gathers, 1);
        EXPECT_EQ(sweep.sweeps, 2);
        rig.boom_offset[1] = c.second_boom;
        sweep.hit = true;
        sweep.position = {0.0f, c.hit_y, 0.0f, 1.0f};
        rig.update(0.01f, &host, nullptr, nullptr);
        EXPECT_EQ(rig.boom_target.segment.duration, c.duration) << c.first_boom;
        EXPECT_EQ(rig.boom_target.target, (Float4{0.0f, c.hit_y, 0.0f, 1.0f}));
        // A hit in the second sweep puts the boom on it at once.
        EXPECT_EQ(rig.boom.value, (Float4{0.0f, c.hit_y, 0.0f, 1.0f}));
    }
}

TEST(CameraRig, ShiftingMovesFocusAndPivotWithoutTheirMotion) {
    CameraRig rig = ready_rig();
    rig.update(0.1f, nullptr, nullptr, nullptr);
    rig.focus_target = {5, 2, 3, 1};
    rig.focus.retime(1.0f);
    rig.update(0.1f, nullptr, nullptr, nullptr);
    const CameraRig before = rig;
    tovik::shift_camera_rig(rig, {1, 0, 0, 0});
    for (const auto& [now, was] :
         {std::pair{&rig.focus, &before.focus}, std::pair{&rig.pivot, &before.pivot}}) {
        EXPECT_EQ(now->value[0], was->value[0] + 1.0f);
        EXPECT_EQ(now->previous_value[0], was->previous_value[0] + 1.0f);
        EXPECT_EQ(now->target[0], was->target[0] + 1.0f);
        EXPECT_EQ(now->segment.start_value[0], was->segment.start_value[0] + 1.0f);
        EXPECT_EQ(now->segment.end_value[0], was->segment.end_value[0] + 1.0f);
        EXPECT_EQ(now->velocity, was->velocity);
        EXPECT_EQ(now->segment.start_tangent, was->segment.start_tangent);
    }
    EXPECT_EQ(rig.boom, before.boom);
    EXPECT_EQ(error_of([&] {
                  tovik::shift_camera_rig(rig, {0, std::nanf(""), 0, 0});
              }),
              "Camera rig requires finite arithmetic");
}

}  // namespace camera_rig_test
