// A character's shadow from the frame's shadow scene, handed to the scene
// renderer as the play session hands it and drawn on lavapipe: the floor is
// darkened exactly where a straight-line model of the light, the caster and
// the floor puts the shadow, and nowhere else.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "scene_image_support.h"
#include "scene_renderer.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"
#include "shadow_scene_draw.h"
#include "vulkan_device.h"
#include "vulkan_test_support.h"

namespace shadow_scene_image_test {
using namespace tovik;

constexpr std::uint32_t kSide = 32;
constexpr float kFloorZ = -3.0f;
constexpr float kCasterZ = -2.0f;
constexpr std::array<float, 4> kCasterQuad = {0.0f, 1.0f, -0.5f, 0.5f};  // x0, x1, y0, y1
constexpr std::array<double, 3> kLight = {0.0, 0.0, 1.0};
constexpr std::array<std::uint8_t, 3> kFloorColour = {200, 180, 160};
constexpr int kGrid = 24;
constexpr float kCell = 6.0f / kGrid;

LevelLights one_point_light() {
    LevelLights lights = test::foggy_level();
    LevelLight l;
    l.class_code = kPointLightClass;
    l.id = 1;
    l.enabled = 1;
    l.type = kPointLightTypeBit;
    l.value = 1.0f;
    l.range = 30.0f;
    l.inverse_intensity = 1.0f;
    l.position = {float(kLight[0]), float(kLight[1]), float(kLight[2]), 1.0f};
    lights.point_pool.push_back(l);
    return lights;
}

// The floor as a filed receiver from scene surface 0 on, taking light shadows.
ShadowReceiverModel floor_model(std::uint64_t surfaces) {
    ShadowReceiverModel m;
    m.parts.push_back({0x10, {10}});
    m.bounds_min = {-3, -3, kFloorZ - 0.1f, 1};
    m.bounds_max = {3, 3, kFloorZ, 1};
    m.surface_count = surfaces;
    return m;
}

ShadowCasterInput caster() {
    ShadowCasterInput c;
    c.transform = kConsoleIdentity;
    c.transform[12] = 0.5f * (kCasterQuad[0] + kCasterQuad[1]);
    c.transform[13] = 0.5f * (kCasterQuad[2] + kCasterQuad[3]);
    c.transform[14] = kCasterZ;
    c.bounds_min = {-0.5f, -0.5f, -0.1f, 1};
    c.bounds_max = {0.5f, 0.5f, 0.1f, 1};
    c.two_entries_a = 1;
    c.two_entries_b = 1;
    c.casts_shadow = 1;
    return c;
}

// The renderer's camera at the origin looking down -z, as the shadow scene's
// camera matrix: right x, forward -z, up y.
ConsoleMatrix camera_world() {
    return {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
}

// Whether the floor point (x, y) sees the light past the caster quad: the
// segment to the light crosses the caster's height inside the quad.
bool shadowed(double x, double y) {
    const double t = (kCasterZ - kFloorZ) / (kLight[2] - kFloorZ);
    const double cx = x + t * (kLight[0] - x);
    const double cy = y + t * (kLight[1] - y);
    return cx >= kCasterQuad[0] && cx <= kCasterQuad[1] && cy >= kCasterQuad[2] &&
           cy <= kCasterQuad[3];
}

class ShadowSceneImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(ShadowSceneImageTest, TheCharacterShadowFallsWhereTheLightProjectsTheCaster) {
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, floor_model(0), floor_model(kGrid * kGrid));
    ShadowWorld world =
        make_shadow_world(one_point_light(), std::move(receivers), ShadowParameters{});
    ShadowSceneInput input;
    input.camera = camera_world();
    input.half_angle = 0.7853982f;
    input.casters = {caster()};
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

    Mesh floor;
    floor.part_entries.resize(1);
    floor.part_entries[0].texture_index = -1;
    floor.part_entries[0].flags = 0x10;
    // The receiver pass drops every triangle with a corner outside the
    // projector's volume, as the console does, so the floor is a grid.
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            test::add_quad(floor, 0, -3 + i * kCell, -3 + (i + 1) * kCell, -3 + j * kCell,
                           -3 + (j + 1) * kCell, kFloorZ,
                           {kFloorColour[0] / 255.0f, kFloorColour[1] / 255.0f,
                            kFloorColour[2] / 255.0f, 1.0f});
    Mesh overlay;
    overlay.part_entries.resize(1);
    overlay.part_entries[0].texture_index = -1;
    test::add_quad(overlay, 0, kCasterQuad[0], kCasterQuad[1], kCasterQuad[2], kCasterQuad[3],
                   kCasterZ, {1.0f, 1.0f, 1.0f, 1.0f});
    const std::vector<Texture> textures;
    DrawOptions options;
    options.vertex_lighting_only = true;
    auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
    SceneRenderer renderer({device, chain, "lavapipe", false}, floor, {}, textures);
    renderer.set_overlay_mesh(&overlay);
    renderer.set_shadow_frame(&frame);
    renderer.plan = {{DrawPlanItem::kScene, 0, kGrid * kGrid, false}};
    renderer.draw_plan(test::straight_ahead_camera(), options);
    const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);  // B, G, R, A
    ASSERT_EQ(pixels.size(), std::size_t{kSide} * kSide * 4);

    // Pixels wholly inside the modelled shadow are darkened, pixels wholly
    // outside keep the floor's colour; edge pixels are left to the filter.
    int inside = 0;
    int outside = 0;
    for (std::uint32_t r = 0; r < kSide; ++r) {
        for (std::uint32_t c = 0; c < kSide; ++c) {
            int corners = 0;
            for (const double dy : {0.0, 1.0})
                for (const double dx : {0.0, 1.0})
                    corners += shadowed(3.0 * ((c + dx) / kSide * 2 - 1),
                                        3.0 * (1 - (r + dy) / kSide * 2));
            const std::size_t at = (std::size_t{r} * kSide + c) * 4;
            const std::array<int, 3> rgb = {pixels[at + 2], pixels[at + 1], pixels[at]};
            if (corners == 4) {
                ++inside;
                for (int k = 0; k < 3; ++k)
                    EXPECT_LT(rgb[k], kFloorColour[k] - 60) << "pixel " << c << ", " << r;
            } else if (corners == 0) {
                ++outside;
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(rgb[k], kFloorColour[k]) << "pixel " << c << ", " << r;
            }
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_GT(outside, 600);
}

}  // namespace shadow_scene_image_test
