// Two characters' shadows from the frame's shadow scene under a point and a
// directional light, drawn by the scene renderer on lavapipe as the play
// session hands them over: a numpy model projects every floor point and
// each caster's outline through each light slot's own matrices into its
// shadow texture, and the frame is darkened exactly where some slot puts a
// floor point inside its caster's outline on a floor triangle wholly inside
// the slot's volume.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <fstream>
#include <vector>

#include "python_reference.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"
#include "shadow_scene_draw.h"
#include "temp_dir.h"
#include "vulkan_device.h"
#include "vulkan_test_support.h"

namespace shadow_scene_projection_test {
using namespace tovik;

constexpr std::uint32_t kSide = 48;
constexpr float kFloorZ = -3.0f;
constexpr std::array<std::uint8_t, 3> kFloorColour = {200, 180, 160};
constexpr int kGrid = 32;
constexpr float kCell = 6.0f / kGrid;

// A caster drawn as one flat quad over [x0, x1] x [y0, y1] at height z.
struct CasterQuad {
    float x0, x1, y0, y1, z;
};
constexpr std::array<CasterQuad, 2> kCasters = {{{0.2f, 1.0f, -0.6f, 0.3f, -2.0f},
                                                 {-1.9f, -1.2f, 0.7f, 1.5f, -2.2f}}};

LevelLights two_lights() {
    LevelLights lights = test::foggy_level();
    LevelLight point;
    point.class_code = kPointLightClass;
    point.id = 1;
    point.enabled = 1;
    point.type = kPointLightTypeBit;
    point.value = 1.0f;
    point.range = 30.0f;
    point.inverse_intensity = 1.0f;
    point.position = {0.2f, -0.3f, 1.0f, 1.0f};
    lights.point_pool.push_back(point);
    LevelLight sun;
    sun.class_code = kDirectionalLightClass;
    sun.id = 2;
    sun.enabled = 1;
    sun.type = kDirectionalLightType;
    sun.value = 0.8f;
    // A directional light's direction points at the light, as the light
    // gather's directions do.
    sun.direction = {-0.2873479f, -0.1915653f, 0.9384666f, 0.0f};
    lights.directional_pool.push_back(sun);
    return lights;
}

ShadowReceiverModel floor_model(std::uint64_t surfaces) {
    ShadowReceiverModel m;
    m.parts.push_back({0x10, {10}});
    m.bounds_min = {-3, -3, kFloorZ - 0.1f, 1};
    m.bounds_max = {3, 3, kFloorZ, 1};
    m.surface_count = surfaces;
    return m;
}

ShadowCasterInput caster(const CasterQuad& q) {
    ShadowCasterInput c;
    c.transform = kConsoleIdentity;
    c.transform[12] = 0.5f * (q.x0 + q.x1);
    c.transform[13] = 0.5f * (q.y0 + q.y1);
    c.transform[14] = q.z;
    c.bounds_min = {-0.5f * (q.x1 - q.x0), -0.5f * (q.y1 - q.y0), -0.1f, 1};
    c.bounds_max = {0.5f * (q.x1 - q.x0), 0.5f * (q.y1 - q.y0), 0.1f, 1};
    c.two_entries_a = 1;
    c.two_entries_b = 1;
    c.casts_shadow = 1;
    return c;
}

ConsoleMatrix camera_world() {
    return {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
}

class ShadowSceneProjectionTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(ShadowSceneProjectionTest, BothCharactersShadowsFallWhereEachSlotProjectsThem) {
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, floor_model(0), floor_model(kGrid * kGrid));
    ShadowWorld world = make_shadow_world(two_lights(), std::move(receivers), ShadowParameters{});
    ShadowSceneInput input;
    input.camera = camera_world();
    input.half_angle = 0.7853982f;
    input.casters = {caster(kCasters[0]), caster(kCasters[1])};
    ShadowSceneFrame scene;
    build_shadow_scene(world, scene, input);
    // Each character gets one slot from each light.
    ASSERT_EQ(scene.shadows.slots.size(), 4u);
    for (const ShadowSlot& slot : scene.shadows.slots) ASSERT_EQ(slot.type, ShadowSlot::kLight);

    ShadowDrawSources sources;
    sources.casters = {{0, 1}, {1, 1}};
    sources.receivers = &world.receivers;
    sources.shadow_debug = true;  // full-white silhouettes: the darkest shadows
    ShadowDrawFrame frame;
    shadow_draw_frame(scene, sources, frame);

    Mesh floor;
    floor.part_entries.resize(1);
    floor.part_entries[0].texture_index = -1;
    floor.part_entries[0].flags = 0x10;
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            test::add_quad(floor, 0, -3 + i * kCell, -3 + (i + 1) * kCell, -3 + j * kCell,
                           -3 + (j + 1) * kCell, kFloorZ,
                           {kFloorColour[0] / 255.0f, kFloorColour[1] / 255.0f,
                            kFloorColour[2] / 255.0f, 1.0f});
    Mesh overlay;
    overlay.part_entries.resize(1);
    overlay.part_entries[0].texture_index = -1;
    for (const CasterQuad& q : kCasters)
        test::add_quad(overlay, 0, q.x0, q.x1, q.y0, q.y1, q.z, {1.0f, 1.0f, 1.0f, 1.0f});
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

    // The model's input: the frame's side, the floor (height, colour, grid
    // cells a side), each slot's caster and matrices, the casters' outlines, then the pixels as read back.
    std::vector<std::uint32_t> words;
    auto put = [&](float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); };
    words.push_back(kSide);
    put(kFloorZ);
    for (std::uint8_t c : kFloorColour) words.push_back(c);
    words.push_back(kGrid);
    words.push_back(std::uint32_t(scene.shadows.slots.size()));
    for (const ShadowSlot& slot : scene.shadows.slots) {
        words.push_back(std::uint32_t(slot.caster));
        for (float v : slot.clip) put(v);
        for (float v : slot.texture_scale) put(v);
        for (float v : slot.texture_offset) put(v);
    }
    words.push_back(std::uint32_t(kCasters.size()));
    for (const CasterQuad& q : kCasters)
        for (float v : {q.x0, q.x1, q.y0, q.y1, q.z}) put(v);
    for (std::size_t at = 0; at < pixels.size(); at += 4)
        words.push_back(std::uint32_t(pixels[at]) | std::uint32_t(pixels[at + 1]) << 8 |
                        std::uint32_t(pixels[at + 2]) << 16 | std::uint32_t(pixels[at + 3]) << 24);

    tovik::test::TempDir dir;
    const auto path = dir.path() / "shadow_frame.bin";
    {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(words.size() * sizeof(std::uint32_t)));
    }
    const std::string failure = tovik::test::run_python_reference(TOVIK_SHADOW_PROJECTION_REFERENCE_SCRIPT,
                                                                  "\"" + path.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace shadow_scene_projection_test
