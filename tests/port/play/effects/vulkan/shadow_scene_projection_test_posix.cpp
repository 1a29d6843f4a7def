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
#include "shadow_floor_fixture.h"
#include "shadow_light_fixture.h"
#include "shadow_scene.h"
#include "shadow_scene_draw.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace shadow_scene_projection_test {
using namespace tovik;

constexpr test::ShadowFloor kFloor{48, 32, -3.0f, {200, 180, 160}};
constexpr std::array<test::CasterQuad, 2> kCasters = {{{0.2f, 1.0f, -0.6f, 0.3f, -2.0f},
                                                       {-1.9f, -1.2f, 0.7f, 1.5f, -2.2f}}};

LevelLights two_lights() {
    LevelLights lights = test::foggy_level();
    lights.point_pool.push_back(test::level_point_light(1, {0.2f, -0.3f, 1.0f, 1.0f}, 1.0f, 30.0f));
    lights.directional_pool.push_back(
        test::level_directional_light(2, {-0.2873479f, -0.1915653f, 0.9384666f, 0.0f}, 0.8f));
    return lights;
}

class ShadowSceneProjectionTest : public test::ShadowFloorTest {};

TEST_F(ShadowSceneProjectionTest, BothCharactersShadowsFallWhereEachSlotProjectsThem) {
    ShadowWorld world = make_shadow_world(two_lights(), test::shadow_floor_receivers(kFloor), ShadowParameters{});
    ShadowSceneInput input;
    input.camera = test::downward_camera_world();
    input.half_angle = 0.7853982f;
    input.casters = {test::quad_caster(kCasters[0]), test::quad_caster(kCasters[1])};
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
    const std::vector<std::uint8_t> pixels = draw_shadowed_floor(kFloor, kCasters, frame);  // B, G, R, A
    ASSERT_EQ(pixels.size(), std::size_t{kFloor.side} * kFloor.side * 4);

    // The model's input: the frame's side, the floor (height, colour, grid
    // cells a side), each slot's caster and matrices, the casters' outlines,
    // then the pixels as read back.
    std::vector<std::uint32_t> words;
    auto put = [&](float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); };
    words.push_back(kFloor.side);
    put(kFloor.z);
    for (std::uint8_t c : kFloor.colour) words.push_back(c);
    words.push_back(std::uint32_t(kFloor.grid));
    words.push_back(std::uint32_t(scene.shadows.slots.size()));
    for (const ShadowSlot& slot : scene.shadows.slots) {
        words.push_back(std::uint32_t(slot.caster));
        for (float v : slot.clip) put(v);
        for (float v : slot.texture_scale) put(v);
        for (float v : slot.texture_offset) put(v);
    }
    words.push_back(std::uint32_t(kCasters.size()));
    for (const test::CasterQuad& q : kCasters)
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
