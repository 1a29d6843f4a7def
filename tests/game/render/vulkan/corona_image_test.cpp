// Coronas on lavapipe: the probe and the console's truncating reduction give
// full, half and no visibility for a light that is clear, half covered and
// hidden, and the element adds its visibility-scaled colour to the frame.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "corona_renderer.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "vulkan_device.h"
#include "vulkan_test_support.h"

namespace corona_image_test {
using namespace tovik;

// 448 pixels: one console unit is about one pixel, so the probe square lies
// on whole pixels of the frame-alpha target.
constexpr std::uint32_t kSide = 448;

// A grey quad over x from -3 to `right` at depth 0.8 (in front of the light
// at depth 1); `right` at -3 leaves nothing in front.
Mesh cover(float right) {
    Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.part_entries[0].texture_index = -1;
    test::add_quad(mesh, 0, -3, right, -3, 3, -0.8f, {0.5f, 0.5f, 0.5f, 1.0f});
    return mesh;
}

CoronaSpriteCall light_at_one() {
    CoronaSpriteCall call;
    call.position = {0.0f, 0.0f, -1.0f};
    call.element_count = 1;
    call.texture_keys[0] = 1;
    call.colours[0] = {1.0f, 1.0f, 1.0f, 1.0f};
    call.sizes[0] = 1.0f;
    call.size_scale = 1.0f;
    return call;
}

class CoronaImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(CoronaImageTest, ProbeAndReduceMeasureHowMuchOfTheLightIsUncovered) {
    struct Case {
        const char* name;
        float cover_right;
        int low, high;  // visibility range
    };
    const std::vector<Case> cases = {
        {"clear", -3.0f, 255, 255},
        {"left half covered", 0.0f, 112, 143},
        {"covered", 3.0f, 0, 0},
    };
    Texture white;
    white.width = 2;
    white.height = 2;
    white.rgba.assign(16, 0xFF);
    const std::vector<Texture> textures;
    DrawOptions options;
    options.vertex_lighting_only = true;
    for (const Case& c : cases) {
        const Mesh mesh = cover(c.cover_right);
        auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
        SceneRenderer scene({device, chain, "lavapipe", false}, mesh, {}, textures);
        scene.plan = {{DrawPlanItem::kScene, 0, 1, false}};
        PreviewCamera camera = test::straight_ahead_camera();
        scene.draw_plan(camera, options);
        CoronaRenderer coronas(scene);
        coronas.set_element_texture(1, white, 0);
        const auto records =
            coronas.draw({light_at_one()}, {0.5f, 10.0f, false, 0.0f, 0.0f, 0.0f}, true);
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].status, "") << c.name;
        EXPECT_GE(records[0].visibility, c.low) << c.name;
        EXPECT_LE(records[0].visibility, c.high) << c.name;

        // The element adds floor(255 x visibility / 128) to the black frame
        // right of the cover's edge, in red, green and blue.
        const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);
        const std::size_t at = (std::size_t{kSide / 2} * kSide + kSide / 2 + 6) * 4;
        if (c.cover_right < 3.0f) {
            const int expected = std::min(255, 255 * records[0].visibility / 128);
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_EQ(pixels[at + channel], expected) << c.name << " channel " << channel;
            }
        } else {
            EXPECT_EQ(pixels[at], 128) << c.name;  // the cover alone (0.5 grey)
        }
    }
}

}  // namespace corona_image_test
