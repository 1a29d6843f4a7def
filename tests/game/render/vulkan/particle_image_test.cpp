// Particle sprites on lavapipe: one sprite of each console sprite blend over
// a known frame, read back and compared with a numpy model of the console's
// blend equations pixel for pixel.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "particle_image_model.h"
#include "particle_renderer.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "vulkan_test_support.h"

namespace particle_image_test {
using namespace tovik;
using particle_image_model::kSide;

// A key, not an object: the same pointer goes to set_definition_texture and into the batch, which
// is how a sprite finds its texture. No definition lies at 0x40, so it must not be dereferenced.
const auto* const kDefinition = reinterpret_cast<const particle::ParticleDefinition*>(0x40);

// The scene of every case: one opaque quad of the background colour.
std::unique_ptr<SceneRenderer> draw_background(const std::shared_ptr<gfx::Device>& device,
                                               const std::shared_ptr<test::TargetSwapChain>& chain,
                                               const Mesh& mesh) {
    // Static, so that the empty list is still alive after this function returns and the caller
    // goes on using the scene.
    static const std::vector<Texture> textures;
    auto scene = std::make_unique<SceneRenderer>(SharedDisplay{device, chain, "lavapipe", false},
                                                 mesh, SceneCollisionGeometry{}, textures);
    DrawOptions options;
    options.vertex_lighting_only = true;
    scene->draw_plan(test::straight_ahead_camera(), options);
    return scene;
}

// The quad has to fill the whole target, since expect_image compares every pixel and the model
// assumes one background colour. Texture index -1 goes with the empty texture list, leaving the
// vertex colour.
Mesh background(const std::array<float, 3>& bg) {
    Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.part_entries[0].texture_index = -1;
    test::add_quad(mesh, 0, -6, 6, -6, 6, -3, {bg[0], bg[1], bg[2], 1.0f});
    return mesh;
}

// A 1 x 1 texture has a single colour to give, so the sprite's texture coordinates do not affect
// the expected pixels.
Texture one_texel(const std::array<std::uint8_t, 4>& rgba) {
    Texture texel;
    texel.width = 1;
    texel.height = 1;
    texel.rgba.assign(rgba.begin(), rgba.end());
    return texel;
}

// One sprite batch of one sprite over pixels low..high (both ways, as
// corner positions in 1/16 pixel).
particle::ParticleSpriteBatch one_sprite(std::uint32_t program, std::uint64_t alpha_1,
                                         std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                         std::int32_t y1,
                                         const std::array<std::uint8_t, 4>& colour) {
    particle::ParticleSprite sprite;
    sprite.xy0 = {x0 * 16, y0 * 16};
    sprite.xy1 = {x1 * 16, y1 * 16};
    // Both kinds of texture coordinates are filled in, with a third stq component of 1 at both
    // corners, so a division by it changes nothing.
    sprite.stq0 = {0.0f, 0.0f, 1.0f};
    sprite.stq1 = {1.0f, 1.0f, 1.0f};
    sprite.uv0 = {0.25f, 0.25f};
    sprite.uv1 = {0.75f, 0.75f};
    sprite.colour = colour;
    particle::ParticleSpriteBatch batch;
    batch.definition = kDefinition;
    batch.program = program;
    batch.blend = alpha_1;
    batch.sprites = {sprite};
    return batch;
}

void expect_image(const std::vector<std::uint8_t>& pixels,
                  const std::array<std::uint8_t, kSide * kSide * 4>& expected) {
    ASSERT_EQ(pixels.size(), expected.size());
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        // Bytes go into int vectors so that a mismatch prints numbers and not characters. Byte 44
        // starts pixel 11, reported as 3, 1.
        EXPECT_EQ(std::vector<int>(pixels.begin() + i, pixels.begin() + i + 4),
                  std::vector<int>(expected.begin() + i, expected.begin() + i + 4))
            << "pixel " << (i / 4) % kSide << ", " << (i / 4) / kSide;
    }
}

class ParticleImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

// The cases need the generated numpy model; without it the test reports itself as skipped, not
// passed.
TEST_F(ParticleImageTest, EachSpriteBlendMatchesTheModel) {
#if TOVIK_HAVE_PARTICLE_IMAGE_MODEL
    for (const auto& c : particle_image_model::particle_image_cases()) {
        SCOPED_TRACE(c.name);
        // mesh and chain are declared before the scene and the particle renderer, so they are
        // destroyed after the objects built on them.
        const Mesh mesh = background(c.background);
        auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
        const auto scene = draw_background(device, chain, mesh);
        ParticleRenderer particles(*scene);
        particles.set_definition_texture(kDefinition, one_texel(c.texel));
        // The sprite covers x 0 to 4 of the 8 over the full height, so the comparison also checks
        // that the right half keeps its background.
        const auto batch = one_sprite(0x5E0, c.alpha_1, 0, 0, kSide / 2, kSide, c.colour);
        EXPECT_EQ(particles.draw({batch}), 1u);

        expect_image(read_subresource(*chain->buffer, 0), c.expected);
    }
#else
    GTEST_SKIP() << "the numpy model was not generated (no python3 with numpy)";
#endif
}

TEST_F(ParticleImageTest, HeatHazeBlendsTheScreenFxBufOverTheFrameCopy) {
#if TOVIK_HAVE_PARTICLE_IMAGE_MODEL
    using particle_image_model::kHazeHigh;
    using particle_image_model::kHazeLow;
    for (const auto& c : particle_image_model::haze_image_cases()) {
        SCOPED_TRACE(c.name);
        const Mesh mesh = background(c.background);
        auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
        const auto scene = draw_background(device, chain, mesh);
        ParticleRenderer particles(*scene);
        particles.set_definition_texture(kDefinition, one_texel({255, 255, 255, c.texel_alpha}));
        // The copy has to come after the background is drawn and before the sprite: it takes the
        // frame that the haze then blends over. Made earlier, it would lack the background.
        particles.copy_screen_fx_buffer();
        // Pixels 2 to 5 both ways are covered, 16 of the 64. The haze cases carry no blend word,
        // so 0 is passed.
        const auto batch = one_sprite(particle::kHeatHazeProgram, 0, kHazeLow, kHazeLow, kHazeHigh,
                                      kHazeHigh, c.colour);
        EXPECT_EQ(particles.draw({batch}), 1u);

        expect_image(read_subresource(*chain->buffer, 0), c.expected);
        // Sprite A's alpha reaches the frame-alpha target under the sprite.
        const std::vector<std::uint8_t> alpha = read_subresource(*scene->frame_alpha_target(), 0);
        // This target has one byte a pixel, 64 in all, against 256 for the colour image. The size
        // is asserted first because the loops below index straight into it; they compare just the
        // pixels under the sprite, starting at 2 x 8 + 2 = 18.
        ASSERT_EQ(alpha.size(), c.expected_frame_alpha.size());
        for (std::uint32_t y = kHazeLow; y < kHazeHigh; ++y) {
            for (std::uint32_t x = kHazeLow; x < kHazeHigh; ++x) {
                EXPECT_EQ(alpha[y * kSide + x], c.expected_frame_alpha[y * kSide + x])
                    << "pixel " << x << ", " << y;
            }
        }
    }
#else
    GTEST_SKIP() << "the numpy model was not generated (no python3 with numpy)";
#endif
}

}  // namespace particle_image_test
