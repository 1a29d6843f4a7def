// A flat-silhouette caster over a receiver quad drawn on lavapipe: the shadow
// layer and the frame, read back and captured, equal a numpy model of the
// projection; after an injected loss a reset renderer draws the same frame.

#include <gtest/gtest.h>

#include "bmp_writer.h"
#include "device_lost.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "shadow_image_model.h"
#include "temp_dir.h"
#include "vulkan_device.h"
#include "vulkan_test_support.h"

namespace scene_shadow_image_test {
using namespace tovik;
using namespace shadow_image_model;

Mesh quad(float x0, float x1, float y0, float y1, float z, std::array<float, 4> colour,
          std::uint32_t flags) {
    Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.part_entries[0].texture_index = -1;
    mesh.part_entries[0].flags = flags;
    test::add_quad(mesh, 0, x0, x1, y0, y1, z, colour);
    return mesh;
}

// World (x, y, z) to the projector's X = (x / 3, y / 3, 0, 1).
std::array<float, 16> projector() {
    return {1.0f / 3, 0, 0, 0, 0, 1.0f / 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

ShadowDrawFrame silhouette_frame() {
    ShadowDrawFrame frame;
    ShadowSlotDraw slot;
    slot.type = ShadowSlotDraw::kSilhouette;
    slot.clip = projector();
    slot.scale = {0.5f, 0.5f, 0.0f, 0.0f};
    slot.offset = {0.5f, 0.5f, 128.0f, 0.0f};
    slot.silhouette_colour = kSilhouette;
    slot.first_caster = 0;
    slot.caster_count = ShadowSlotDraw::kToLastSurface;
    frame.slots = {slot};
    ShadowPassDraw pass;
    pass.slot = 0;
    pass.type = ShadowPassDraw::kSilhouetteShadow;
    pass.clip = projector();
    pass.scale = slot.scale;
    pass.offset = slot.offset;
    pass.facing = {0.0f, 0.0f, -1.0f, 0.0f};
    frame.receivers = {{0, 1, {{pass}}}};
    return frame;
}

class SceneShadowImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(SceneShadowImageTest, SilhouetteShadowMatchesTheProjectionModel) {
#if TOVIK_HAVE_SHADOW_IMAGE_MODEL
    const Mesh receiver =
        quad(-3, 3, -3, 3, -3,
             {kReceiver[0] / 255.0f, kReceiver[1] / 255.0f, kReceiver[2] / 255.0f, 1.0f}, 0x10);
    const Mesh caster =
        quad(kCaster[0], kCaster[1], kCaster[2], kCaster[3], -1, {1.0f, 1.0f, 1.0f, 1.0f}, 0);
    const ShadowDrawFrame frame = silhouette_frame();
    const std::vector<Texture> textures;
    DrawOptions options;
    options.vertex_lighting_only = true;

    auto chain = std::make_shared<test::TargetSwapChain>(device, kFrame);
    SceneRenderer renderer({device, chain, "lavapipe", false}, receiver, {}, textures);
    renderer.set_overlay_mesh(&caster);
    renderer.set_shadow_frame(&frame);
    renderer.plan = {{DrawPlanItem::kScene, 0, 1, false}};
    renderer.draw_plan(test::straight_ahead_camera(), options);

    const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);
    EXPECT_EQ(pixels, std::vector<std::uint8_t>(kFrameImage.begin(), kFrameImage.end()));
    test::TempDir dir;
    ASSERT_TRUE(renderer.capture_shadow_buffer(0, dir.path() / "layer.bmp"));
    EXPECT_EQ(test::read_file_bytes(dir.path() / "layer.bmp"),
              encode_bmp(kLayer, kLayer, kLayerImage));
    ASSERT_TRUE(renderer.capture(dir.path() / "frame.bmp"));
    EXPECT_EQ(test::read_file_bytes(dir.path() / "frame.bmp"),
              encode_bmp(kFrame, kFrame, kFrameImage));

    // A loss during the next frame (the back end finds it at its next checked
    // call): the capture is skipped, and the play session's recovery releases
    // the renderer and resets it on a new device and swap chain.
    arm_device_loss_injection(0, "scene test");
    try {
        renderer.draw_plan(test::straight_ahead_camera(), options);
    } catch (const DeviceLost&) {
    }
    EXPECT_FALSE(renderer.capture(dir.path() / "lost.bmp"));
    ASSERT_TRUE(device_loss_marked());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lost.bmp"));
    disarm_device_loss_injection();
    clear_device_loss();
    renderer.release_device();
    device = gfx::vulkan::create_offscreen_device();
    auto fresh = std::make_shared<test::TargetSwapChain>(device, kFrame);
    renderer.reset_device({device, fresh, "lavapipe again", false});
    renderer.draw_plan(test::straight_ahead_camera(), options);
    EXPECT_EQ(read_subresource(*fresh->buffer, 0),
              std::vector<std::uint8_t>(kFrameImage.begin(), kFrameImage.end()));
#else
    GTEST_SKIP() << "the numpy model was not generated (no python3 with numpy)";
#endif
}

TEST_F(SceneShadowImageTest, CapturesWriteBlueGreenRedAlphaWhateverTheTargetOrder) {
    // A character slot draws its caster's colour with the console's alpha
    // 0x80: red (255, 0, 0, 128) in the layer.
    const Mesh receiver = quad(-3, 3, -3, 3, -3, {1.0f, 0.0f, 0.0f, 1.0f}, 0x10);
    const Mesh caster = quad(-3, 3, -3, 3, -1, {1.0f, 0.0f, 0.0f, 1.0f}, 0);
    ShadowDrawFrame frame = silhouette_frame();
    frame.slots[0].type = ShadowSlotDraw::kCharacter;
    frame.receivers.clear();
    const std::vector<Texture> textures;
    DrawOptions options;
    options.vertex_lighting_only = true;
    // A swap chain whose back buffer is red-first.
    auto chain = std::make_shared<test::TargetSwapChain>(device, kFrame, gfx::format_rgba8);
    SceneRenderer renderer({device, chain, "lavapipe", false}, receiver, {}, textures);
    renderer.set_overlay_mesh(&caster);
    renderer.set_shadow_frame(&frame);
    renderer.plan = {{DrawPlanItem::kScene, 0, 1, false}};
    renderer.draw_plan(test::straight_ahead_camera(), options);

    test::TempDir dir;
    ASSERT_TRUE(renderer.capture_shadow_buffer(0, dir.path() / "red.bmp"));
    std::vector<std::uint8_t> red(kLayer * kLayer * 4, 0);
    for (std::uint32_t y = 0; y < kLayer; ++y) {
        for (std::uint32_t x = 0; x < kLayer; ++x) {
            // The 126 x 126 viewport at 1, 1 inside the cleared layer.
            if (x < 1 || y < 1 || x >= 127 || y >= 127) continue;
            const std::size_t at = (std::size_t{y} * kLayer + x) * 4;
            red[at + 2] = 255;
            red[at + 3] = 128;
        }
    }
    EXPECT_EQ(test::read_file_bytes(dir.path() / "red.bmp"), encode_bmp(kLayer, kLayer, red));

    ASSERT_TRUE(renderer.capture(dir.path() / "frame.bmp"));
    std::vector<std::uint8_t> red_frame(kFrame * kFrame * 4);
    for (std::size_t i = 0; i < red_frame.size(); i += 4) {
        red_frame[i + 2] = 255;
        red_frame[i + 3] = 255;
    }
    EXPECT_EQ(test::read_file_bytes(dir.path() / "frame.bmp"),
              encode_bmp(kFrame, kFrame, red_frame));
}

}  // namespace scene_shadow_image_test
