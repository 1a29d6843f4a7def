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

const auto* const kDefinition = reinterpret_cast<const particle::ParticleDefinition*>(0x40);

class ParticleImageTest : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(ParticleImageTest, EachSpriteBlendMatchesTheModel) {
#if TOVIK_HAVE_PARTICLE_IMAGE_MODEL
    DrawOptions options;
    options.vertex_lighting_only = true;
    for (const auto& c : particle_image_model::particle_image_cases()) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        mesh.part_entries.resize(1);
        mesh.part_entries[0].texture_index = -1;
        const auto& bg = c.background;
        test::add_quad(mesh, 0, -6, 6, -6, 6, -3, {bg[0], bg[1], bg[2], 1.0f});
        const std::vector<Texture> textures;
        auto chain = std::make_shared<test::TargetSwapChain>(device, kSide);
        SceneRenderer scene({device, chain, "lavapipe", false}, mesh, {}, textures);
        scene.draw_plan(test::straight_ahead_camera(), options);

        ParticleRenderer particles(scene);
        Texture texel;
        texel.width = 1;
        texel.height = 1;
        texel.rgba.assign(c.texel.begin(), c.texel.end());
        particles.set_definition_texture(kDefinition, texel);
        particle::ParticleSprite sprite;
        sprite.xy0 = {0, 0};
        sprite.xy1 = {static_cast<std::int32_t>(kSide / 2 * 16),
                      static_cast<std::int32_t>(kSide * 16)};
        sprite.stq0 = {0.0f, 0.0f, 1.0f};
        sprite.stq1 = {1.0f, 1.0f, 1.0f};
        sprite.colour = c.colour;
        particle::ParticleSpriteBatch batch;
        batch.definition = kDefinition;
        batch.program = 0x5E0;
        batch.blend = c.alpha_1;
        batch.sprites = {sprite};
        EXPECT_EQ(particles.draw({batch}), 1u);

        const std::vector<std::uint8_t> pixels = read_subresource(*chain->buffer, 0);
        ASSERT_EQ(pixels.size(), c.expected.size());
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            EXPECT_EQ(std::vector<int>(pixels.begin() + i, pixels.begin() + i + 4),
                      std::vector<int>(c.expected.begin() + i, c.expected.begin() + i + 4))
                << "pixel " << (i / 4) % kSide << ", " << (i / 4) / kSide;
        }
    }
#else
    GTEST_SKIP() << "the numpy model was not generated (no python3 with numpy)";
#endif
}

}  // namespace particle_image_test
