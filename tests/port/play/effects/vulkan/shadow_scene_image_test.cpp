// A character's shadow from the frame's shadow scene, handed to the scene
// renderer as the play session hands it and drawn on lavapipe: the floor is
// darkened exactly where a straight-line model of the light, the caster and
// the floor puts the shadow, and nowhere else.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "shadow_floor_fixture.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"
#include "shadow_scene_draw.h"

namespace shadow_scene_image_test {
using namespace tovik;

constexpr test::ShadowFloor kFloor{32, 24, -3.0f, {200, 180, 160}};
constexpr test::CasterQuad kCaster = {0.0f, 1.0f, -0.5f, 0.5f, -2.0f};
constexpr std::array<double, 3> kLight = {0.0, 0.0, 1.0};

LevelLights one_point_light() {
    LevelLights lights = test::foggy_level();
    lights.point_pool.push_back(test::level_point_light(
        1, {float(kLight[0]), float(kLight[1]), float(kLight[2]), 1.0f}, 1.0f, 30.0f));
    return lights;
}

// Whether the floor point (x, y) sees the light past the caster quad: the
// segment to the light crosses the caster's height inside the quad.
bool shadowed(double x, double y) {
    const double t = (kCaster.z - kFloor.z) / (kLight[2] - kFloor.z);
    const double cx = x + t * (kLight[0] - x);
    const double cy = y + t * (kLight[1] - y);
    return cx >= kCaster.x0 && cx <= kCaster.x1 && cy >= kCaster.y0 && cy <= kCaster.y1;
}

class ShadowSceneImageTest : public test::ShadowFloorTest {};

TEST_F(ShadowSceneImageTest, TheCharacterShadowFallsWhereTheLightProjectsTheCaster) {
    ShadowWorld world =
        make_shadow_world(one_point_light(), test::shadow_floor_receivers(kFloor), ShadowParameters{});
    ShadowSceneInput input;
    input.camera = test::downward_camera_world();
    input.half_angle = 0.7853982f;
    input.casters = {test::quad_caster(kCaster)};
    ShadowSceneFrame scene;
    build_shadow_scene(world, scene, input);
    ASSERT_EQ(scene.shadows.slots.size(), 1u);
    ASSERT_EQ(scene.shadows.slots[0].type, ShadowSlot::kLight);
    ASSERT_EQ(scene.receiver_batches.size(), 1u);

    ShadowDrawSources sources;
    sources.casters = {{0, ShadowSlotDraw::kToLastSurface}};
    sources.receivers = &world.receivers;
    sources.shadow_debug = true;  // a full-white silhouette: the darkest shadow
    ShadowDrawFrame frame;
    shadow_draw_frame(scene, sources, frame);

    const std::vector<std::uint8_t> pixels = draw_shadowed_floor(kFloor, {&kCaster, 1}, frame);  // B, G, R, A
    const std::uint32_t side = kFloor.side;
    ASSERT_EQ(pixels.size(), std::size_t{side} * side * 4);

    // Pixels wholly inside the modelled shadow are darkened, pixels wholly
    // outside keep the floor's colour; edge pixels are left to the filter.
    int inside = 0;
    int outside = 0;
    for (std::uint32_t r = 0; r < side; ++r) {
        for (std::uint32_t c = 0; c < side; ++c) {
            int corners = 0;
            for (const double dy : {0.0, 1.0})
                for (const double dx : {0.0, 1.0})
                    corners += shadowed(3.0 * ((c + dx) / side * 2 - 1), 3.0 * (1 - (r + dy) / side * 2));
            const std::size_t at = (std::size_t{r} * side + c) * 4;
            const std::array<int, 3> rgb = {pixels[at + 2], pixels[at + 1], pixels[at]};
            if (corners == 4) {
                ++inside;
                for (int k = 0; k < 3; ++k)
                    EXPECT_LT(rgb[k], kFloor.colour[k] - 60) << "pixel " << c << ", " << r;
            } else if (corners == 0) {
                ++outside;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(rgb[k], kFloor.colour[k]) << "pixel " << c << ", " << r;
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 600);
}

}  // namespace shadow_scene_image_test
