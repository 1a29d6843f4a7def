#pragma once
// A floor under characters' shadows as the play session hands the shadow
// scene to the scene renderer: a grid of floor quads filed as one receiver
// that takes light shadows, casters drawn as flat white quads in the
// overlay mesh, and the frame drawn on lavapipe from a camera at the origin
// looking straight down at the floor.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "scene_image_support.h"
#include "scene_renderer.h"
#include "shadow_scene.h"
#include "shadow_draw_frame.h"
#include "vulkan_device.h"
#include "vulkan_test_support.h"

namespace tovik::test {

// A caster drawn as one flat quad over [x0, x1] x [y0, y1] at height z.
struct CasterQuad {
    float x0, x1, y0, y1, z;
};

// The frame's side in pixels, the floor's grid cells a side over
// [-3, 3] x [-3, 3] at height z, and its colour.
struct ShadowFloor {
    std::uint32_t side = 32;
    int grid = 24;
    float z = -3.0f;
    std::array<std::uint8_t, 3> colour = {200, 180, 160};
};

inline ShadowReceiverModel shadow_floor_model(const ShadowFloor& floor, std::uint64_t surfaces) {
    ShadowReceiverModel m;
    m.parts.push_back({0x10, {10}});
    m.bounds_min = {-3, -3, floor.z - 0.1f, 1};
    m.bounds_max = {3, 3, floor.z, 1};
    m.surface_count = surfaces;
    return m;
}

// The floor as a filed receiver from scene surface 0 on.
inline std::vector<ShadowReceiverInstance> shadow_floor_receivers(const ShadowFloor& floor) {
    std::vector<ShadowReceiverInstance> receivers;
    add_filed_receiver(receivers, shadow_floor_model(floor, 0),
                       shadow_floor_model(floor, std::uint64_t(floor.grid) * floor.grid));
    return receivers;
}

inline ShadowCasterInput quad_caster(const CasterQuad& q) {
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

// The renderer's camera at the origin looking down -z, as the shadow
// scene's camera matrix: right x, forward -z, up y.
inline ConsoleMatrix downward_camera_world() {
    return {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
}

class ShadowFloorTest : public gfx::vulkan::testing_support::VulkanDeviceTest {
protected:
    // The floor drawn with `frame`'s shadows, caster k's layer from overlay
    // surface k; the pixels as B, G, R, A rows.
    std::vector<std::uint8_t> draw_shadowed_floor(const ShadowFloor& floor,
                                                  std::span<const CasterQuad> casters,
                                                  const ShadowDrawFrame& frame) {
        Mesh scene;
        scene.part_entries.resize(1);
        scene.part_entries[0].texture_index = -1;
        scene.part_entries[0].flags = 0x10;
        // The receiver pass drops every triangle with a corner outside the
        // projector's volume, as the console does, so the floor is a grid.
        const float cell = 6.0f / float(floor.grid);
        for (int j = 0; j < floor.grid; ++j)
            for (int i = 0; i < floor.grid; ++i)
                add_quad(scene, 0, -3 + i * cell, -3 + (i + 1) * cell, -3 + j * cell, -3 + (j + 1) * cell,
                         floor.z,
                         {floor.colour[0] / 255.0f, floor.colour[1] / 255.0f, floor.colour[2] / 255.0f, 1.0f});
        Mesh overlay;
        overlay.part_entries.resize(1);
        overlay.part_entries[0].texture_index = -1;
        for (const CasterQuad& q : casters) add_quad(overlay, 0, q.x0, q.x1, q.y0, q.y1, q.z, {1, 1, 1, 1});
        const std::vector<Texture> textures;
        DrawOptions options;
        options.vertex_lighting_only = true;
        auto chain = std::make_shared<TargetSwapChain>(device, floor.side);
        SceneRenderer renderer({device, chain, "lavapipe", false}, scene, {}, textures);
        renderer.set_overlay_mesh(&overlay);
        renderer.set_shadow_frame(&frame);
        renderer.plan = {{DrawPlanItem::kScene, 0, std::uint32_t(floor.grid * floor.grid), false}};
        renderer.draw_plan(straight_ahead_camera(), options);
        return read_subresource(*chain->buffer, 0);
    }
};

}  // namespace tovik::test
