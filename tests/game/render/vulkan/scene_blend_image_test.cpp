// The scene renderer drawing on lavapipe: each console blend and the alpha
// test over a known background, read back and compared with a numpy model
// pixel for pixel; the frame capture writes the same bytes.

#include <gtest/gtest.h>

#include <cstring>

#include "blend_image_model.h"
#include "bmp_writer.h"
#include "scene_renderer.h"
#include "temp_dir.h"
#include "vulkan_test_support.h"

namespace scene_blend_image_test {
using namespace tovik;
using blend_image_model::kSide;

// A back buffer that is a plain device texture: the renderer draws into it
// as into a window's, and the test reads it back.
class TextureSwapChain final : public gfx::SwapChain {
public:
    explicit TextureSwapChain(std::shared_ptr<gfx::Device> device) : device_(std::move(device)) {}

    void size(std::uint32_t& width, std::uint32_t& height, const char*) override {
        width = kSide;
        height = kSide;
    }
    std::shared_ptr<gfx::Texture> back_buffer(bool, const char*, const char*) override {
        if (!buffer) {
            gfx::TextureDesc desc;
            desc.width = kSide;
            desc.height = kSide;
            desc.format = gfx::format_bgra8;
            desc.bind = gfx::bind_render_target | gfx::bind_sampled;
            buffer = device_->create_texture(desc, nullptr, {"Test back buffer"});
        }
        return buffer;
    }
    void resize(std::uint32_t, std::uint32_t, const char*) override { buffer.reset(); }
    std::uint8_t present(std::uint32_t, const char*) override { return gfx::present_shown; }

    std::shared_ptr<gfx::Texture> buffer;

private:
    std::shared_ptr<gfx::Device> device_;
};

void add_quad(Mesh& mesh, std::uint32_t material, float x0, float x1, float y0, float y1, float z,
              const std::array<float, 4>& colour) {
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    const auto first = static_cast<std::uint32_t>(mesh.indices.size());
    for (int k = 0; k < 4; ++k) {
        MeshVertex v;
        v.x = (k & 1) ? x1 : x0;
        v.y = (k >> 1) ? y1 : y0;
        v.z = z;
        v.nz = 1.0f;
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.a = colour[3];
        mesh.vertices.push_back(v);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
    mesh.surfaces.push_back({material, first, 6, 0});
}

// Background, the two foreground halves, and the late quad between them.
Mesh scene_of(const blend_image_model::BlendImageCase& c) {
    Mesh mesh;
    mesh.part_entries.resize(2);
    mesh.part_entries[0].texture_index = -1;
    mesh.part_entries[1].rq_alpha = c.alpha_1;
    mesh.part_entries[1].alpha_flags = c.alpha_test ? 1 : 0;
    const auto& bg = c.background;
    add_quad(mesh, 0, -6, 6, -6, 6, -3, {bg[0], bg[1], bg[2], 1.0f});
    add_quad(mesh, 1, -2, 0, -2, 2, -1, c.foreground);
    std::array<float, 4> right = c.foreground;
    right[3] = c.foreground_right_alpha;
    add_quad(mesh, 1, 0, 2, -2, 2, -1, right);
    add_quad(mesh, 0, -4, 4, -4, 4, -2, {c.late[0], c.late[1], c.late[2], 1.0f});
    return mesh;
}

PreviewCamera straight_ahead() {
    PreviewCamera camera;
    camera.explicit_camera = true;
    camera.eye = {0, 0, 0};
    camera.forward = {0, 0, -1};
    camera.up = {0, 1, 0};
    camera.half_fov = 0.7853982f;
    camera.near_plane = 0.5f;
    camera.far_plane = 10.0f;
    return camera;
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
        textures[0].width = 1;
        textures[0].height = 1;
        textures[0].rgba.assign(c.texel.begin(), c.texel.end());
        if (c.raw_texture) textures[0].raw_alpha = {{c.raw_alpha}};
        auto chain = std::make_shared<TextureSwapChain>(device);
        SceneRenderer renderer({device, chain, "lavapipe", false}, mesh, {}, textures);
        renderer.draw_plan(straight_ahead(), options);
        const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);
        ASSERT_EQ(pixels.size(), c.expected.size());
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
