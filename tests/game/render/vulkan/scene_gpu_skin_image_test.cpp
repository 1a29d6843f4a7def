// A GPU-skinned replacement quad drawn on lavapipe: its bone moves it and the
// skin colour paints it, so the moved quad shows in the skin colour over the
// cleared frame and nothing stays where the model lies in the bind pose.

#include <gtest/gtest.h>

#include "scene_image_support.h"
#include "scene_renderer.h"
#include "vulkan_test_support.h"

namespace scene_gpu_skin_image_test {
using namespace tovik;

constexpr std::uint32_t kSide = 8;

class SceneGpuSkinImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(SceneGpuSkinImageTest, TheBoneMovesTheQuadAndTheSkinColourPaintsIt) {
    // In the bind pose the quad covers the left half of the view at z = -1;
    // the bone moves it by +2 in x, onto the right half.
    auto model = std::make_shared<gfx::ReplacementModel>();
    for (int k = 0; k < 4; ++k) {
        gfx::ReplacementVertex v;
        v.position = {(k & 1) ? 0.0f : -2.0f, (k >> 1) ? 2.0f : -2.0f, -1.0f};
        v.normal = {0, 0, 1};
        v.influences = 1;
        v.weights[0] = 1.0f;
        model->vertices.push_back(v);
    }
    model->triangles = {{0, 1, 2}, {2, 1, 3}};
    model->bone_boxes = {{{-2, -2, -1}, {0, 2, -1}}};
    gfx::SkinPaletteEntry bone{};
    for (int k = 0; k < 3; ++k) {
        bone[k * 5] = 1.0f;
        bone[16 + k * 5] = 1.0f;
    }
    bone[12] = 2.0f;
    bone[15] = 1.0f;
    bone[31] = 1.0f;
    std::vector<gfx::GpuReplacementDraw> skins(1);
    skins[0].part = model;
    skins[0].bone_palette = {bone};
    skins[0].colour = {1.0f, 0.0f, 0.0f, 1.0f};

    Mesh overlay;
    overlay.part_entries.resize(1);
    overlay.part_entries[0].texture_index = -1;
    overlay.part_entries[0].vertex_lighting_only = 1;
    overlay.surfaces = {{0, 0, 6, 1}};
    const Mesh scene;
    const std::vector<Texture> textures;
    auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
    SceneRenderer renderer({device, chain, "lavapipe", false}, scene, {}, textures);
    renderer.gpu_skins = &skins;
    renderer.set_overlay_mesh(&overlay);
    renderer.draw_plan(test::straight_ahead_camera(), {});

    const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);
    ASSERT_EQ(pixels.size(), kSide * kSide * 4u);
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const std::uint8_t* p = pixels.data() + (y * kSide + x) * 4;
            const std::vector<int> expected =
                x < kSide / 2 ? std::vector<int>{0, 0, 0, 255} : std::vector<int>{0, 0, 255, 255};
            EXPECT_EQ(std::vector<int>(p, p + 4), expected) << x << ", " << y;
        }
    }
}

}  // namespace scene_gpu_skin_image_test
