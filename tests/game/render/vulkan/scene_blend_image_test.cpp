// The scene renderer drawing on lavapipe: each console blend and the alpha
// test over a known background, read back and compared with a numpy model
// pixel for pixel; the frame capture writes the same bytes.

#include <gtest/gtest.h>

#include <cstring>

#include "blend_image_model.h"
#include "bmp_writer.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "temp_dir.h"
#include "vulkan_test_support.h"

namespace scene_blend_image_test {
using namespace tovik;
using blend_image_model::kSide;
using test::add_quad;

// Background, the two foreground halves, and the late quad between them.
Mesh scene_of(const blend_image_model::BlendImageCase& c) {
    Mesh mesh;
    mesh.part_entries.resize(2);
    mesh.part_entries[0].texture_index = -1;
    mesh.part_entries[1].rq_alpha = c.alpha_1;
    mesh.part_entries[1].alpha_flags = c.alpha_test ? 1 : 0;
    const auto& bg = c.background;
    // At depth 3 the 90-degree camera sees x and y from -3 to 3, so a quad reaching from -6 to 6
    // fills the frame and gives the blend a known destination colour.
    add_quad(mesh, 0, -6, 6, -6, 6, -3, {bg[0], bg[1], bg[2], 1.0f});
    add_quad(mesh, 1, -2, 0, -2, 2, -1, c.foreground);
    std::array<float, 4> right = c.foreground;
    // The two halves meet at x = 0, the middle of the frame, and differ just in vertex alpha, so
    // one image checks two alphas per case.
    right[3] = c.foreground_right_alpha;
    add_quad(mesh, 1, 0, 2, -2, 2, -1, right);
    // Appended last but placed at z = -2, behind the foreground at -1 and in front of the
    // background at -3, so what shows of it depends on whether the foreground pixels wrote depth.
    add_quad(mesh, 0, -4, 4, -4, 4, -2, {c.late[0], c.late[1], c.late[2], 1.0f});
    return mesh;
}

class SceneBlendImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(SceneBlendImageTest, EachConsoleBlendMatchesTheModel) {
#if TOVIK_HAVE_BLEND_IMAGE_MODEL
    DrawOptions options;
    options.vertex_lighting_only = true;
    for (const auto& c : blend_image_model::blend_image_cases()) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = scene_of(c);
        std::vector<Texture> textures(1);
        // With a single texel the sampled colour does not hinge on texture coordinates or
        // filtering.
        textures[0].width = 1;
        textures[0].height = 1;
        textures[0].rgba.assign(c.texel.begin(), c.texel.end());
        if (c.raw_texture) textures[0].raw_alpha = {{c.raw_alpha}};
        auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
        SceneRenderer renderer({device, chain, "lavapipe", false}, mesh, {}, textures);
        renderer.draw_plan(test::straight_ahead_camera(), options);
        // The swap chain creates its buffer on the first back_buffer call, so this pointer is null
        // until draw_plan has run.
        const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);
        // A size mismatch must end the test here, because the loop indexes expected with offsets
        // taken from pixels.
        ASSERT_EQ(pixels.size(), c.expected.size());
        // Pixels are 4 bytes in rows of kSide, so byte offset 4 * (kSide + 2) is reported as pixel
        // 2, 1.
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            EXPECT_EQ(std::vector<int>(pixels.begin() + i, pixels.begin() + i + 4),
                      std::vector<int>(c.expected.begin() + i, c.expected.begin() + i + 4))
                << "pixel " << (i / 4) % kSide << ", " << (i / 4) / kSide;
        }
        test::TempDir dir;
        ASSERT_TRUE(renderer.capture(dir.path() / "frame.bmp"));
        EXPECT_EQ(test::read_file_bytes(dir.path() / "frame.bmp"),
                  encode_bmp(kSide, kSide, c.expected));
    }
#else
    GTEST_SKIP() << "the numpy model was not generated (no python3 with numpy)";
#endif
}

}  // namespace scene_blend_image_test
