#include "agent_camera.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "agent_part_cache.h"
#include "error_text.h"

namespace agent_camera_test {

using tovik::AgentCameraPreset;
using tovik::test::error_of;

tovik::ManSortRecord record_of(const AgentCameraPreset& preset) {
    return std::bit_cast<tovik::ManSortRecord>(preset);
}

AgentCameraPreset preset(float half_fov, float angle_x) {
    AgentCameraPreset p;
    p.carried = {1, 2, 3, 4};
    p.carried_too = 5;
    p.half_fov = half_fov;
    p.eye_x = 0.75f;
    p.eye_y = 11.5f;
    p.eye_z = 0.3f;
    p.angle_x = angle_x;
    return p;
}

// A cache with presets 0 and 1, and model bytes naming preset 1 for pair 2.
struct Fixture {
    tovik::AgentPartCache cache;
    std::vector<std::uint8_t> model = std::vector<std::uint8_t>(48, 0);

    Fixture() {
        cache.man_sort_records = {record_of(preset(0.5f, 0.0f)), record_of(preset(0.4f, -3.0f))};
        model[2 + 8] = 1;
        model[3 + 8] = 0xFF;  // -1
        model[4 + 8] = 2;     // past the list
    }
};

TEST(AgentCamera, AGlideTakesTheShortWayAndEndsOnThePreset) {
    Fixture f;
    AgentCameraPreset camera = preset(0.5f, 3.0f);
    std::int32_t counter = 0;
    const AgentCameraPreset before = camera;
    EXPECT_FALSE(f.cache.approach_camera(camera, counter, f.model, 2, false, 0x003428d0));
    EXPECT_EQ(camera, before);

    // From 3.0 toward -3.0 the short way, through pi: the angle is taken a
    // turn down first (3.0 is -3.283) and rises toward -3.0, so it never
    // comes near 0.
    counter = 1;
    int calls = 0;
    AgentCameraPreset last = camera;
    while (counter != 0) {
        last = camera;
        ASSERT_TRUE(f.cache.approach_camera(camera, counter, f.model, 2, false, 0x003428d0));
        ASSERT_LT(camera.angle_x, -2.99f);
        ASSERT_GT(camera.angle_x, -3.29f);
        ASSERT_LT(++calls, 200);
        if (calls == 1) {
            EXPECT_LT(camera.angle_x, -3.1415927f);  // past pi on the way
            EXPECT_EQ(counter, 2);
        }
    }
    // The call that ended the glide made the camera the preset itself,
    // carried values too, and found all seven steps below 1e-4; the one
    // before it had not.
    EXPECT_EQ(camera, preset(0.4f, -3.0f));
    EXPECT_LT(std::fabs(-3.0f - last.angle_x) / 8.0f, 1e-4f);
    EXPECT_LT(std::fabs(0.4f - last.half_fov) / 8.0f, 1e-4f);
    EXPECT_GE(std::fabs(-3.0f - last.angle_x) * 8.0f / 7.0f / 8.0f, 1e-4f * 0.9f);
}

TEST(AgentCamera, GlideErrorsCiteTheCaller) {
    Fixture f;
    AgentCameraPreset camera = preset(0.5f, 0.0f);
    std::int32_t counter = 1;
    EXPECT_EQ(
        error_of([&] { f.cache.approach_camera(camera, counter, f.model, 40, false, 0x0028e640); }),
        "0028e640: pair 40 outside the model's +2e10 record bytes");
    EXPECT_EQ(error_of([&] {
                  f.cache.approach_camera(camera, counter, f.model, 200, false, 0x0028e640);
              }),
              "0028e640: pair -56 outside the model's +2e10 record bytes");
    EXPECT_EQ(
        error_of([&] { f.cache.approach_camera(camera, counter, f.model, 3, false, 0x003428d0); }),
        "003428d0: record -1 outside MANSORT2's 2");
    EXPECT_EQ(
        error_of([&] { f.cache.approach_camera(camera, counter, f.model, 4, false, 0x003428d0); }),
        "003428d0: record 2 outside MANSORT2's 2");
    // Model bytes too short for the pair are refused the same way.
    const std::vector<std::uint8_t> short_model(10, 0);
    EXPECT_EQ(error_of([&] {
                  f.cache.approach_camera(camera, counter, short_model, 2, false, 0x003428d0);
              }),
              "003428d0: pair 2 outside the model's +2e10 record bytes");
    EXPECT_EQ(counter, 1);
    // The default ignores the pair and the model bytes.
    camera.angle_x = 1.0f;
    EXPECT_TRUE(f.cache.approach_camera(camera, counter, {}, 200, true, 0x003428d0));
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(camera.angle_x, 1.0f - 1.0f / 8.0f);

    tovik::AgentPartCache empty;
    EXPECT_EQ(
        error_of([&] { empty.approach_camera(camera, counter, f.model, 2, false, 0x003428d0); }),
        "003428d0: the camera approach without MANSORT2 records (cache +11c10)");
    EXPECT_EQ(error_of([&] { (void)empty.camera_presets(); }),
              "002903fc: the camera preset copy without MANSORT2 records (cache +11c10)");
    EXPECT_EQ(f.cache.camera_presets(), preset(0.5f, 0.0f));
}

TEST(AgentCamera, MatricesFromAPreset) {
    AgentCameraPreset p = preset(0.5f, 0.0f);
    const tovik::AgentCameraMatrices still = tovik::agent_camera_matrices(p, {0, 0, 0, 0});
    EXPECT_EQ(still.view[3], (std::array<float, 4>{0, 0, -3, 1}));
    EXPECT_EQ(still.figure[0], (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(still.projection, tovik::figure_camera_projection(still.figure, {0.75f, -11.5f, 0.3f},
                                                                0.5f, 2.0f, 15000.0f));
    // Any non-zero figure angle, the fourth included, turns row 3 as well.
    const tovik::AgentCameraMatrices fourth = tovik::agent_camera_matrices(p, {0, 0, 0, 1});
    EXPECT_EQ(fourth.view[3], (std::array<float, 4>{0, 0, -3, 1}));  // the identity turn
    const tovik::AgentCameraMatrices turned =
        tovik::agent_camera_matrices(p, {1.5707964f, 0, 0, 0});
    EXPECT_NEAR(turned.view[3][1], 3.0f, 1e-5f);
    EXPECT_NEAR(turned.view[3][2], 0.0f, 1e-5f);

    p.eye_x = std::nanf("");
    EXPECT_EQ(error_of([&] {
                  (void)tovik::agent_camera_matrices(p, {0, 0, 0, 0});
              }),
              "0028d870: a non-finite agent camera");
    p = preset(0.0f, 0.0f);
    EXPECT_EQ(error_of([&] {
                  (void)tovik::agent_camera_matrices(p, {0, 0, 0, 0});
              }),
              "003754a0: a camera record without a positive half fov and near < far");
}

}  // namespace agent_camera_test
