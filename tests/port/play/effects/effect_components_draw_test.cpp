// The scheduled effect components drawn on a recorded scene: each
// component's draw one group, its sprites through the particle renderer.

#include "effect_components_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "effect_service.h"
#include "particle_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "tail_fixtures.h"
#include "worker_pool.h"

namespace effect_components_draw_test {
namespace {

using namespace tovik;

// A component whose draw is fixed batches at a fixed matrix.
struct FixedDraw final : particle::EffectComponent {
    // Filled in by the test before the component is scheduled, since scheduling hands the
    // component over to the service.
    std::vector<particle::ParticleBatch> batches;
    particle::QuadMatrix matrix{particle::Quad{1, 0, 0, 0}, particle::Quad{0, 1, 0, 0},
                                particle::Quad{0, 0, 1, 0}, particle::Quad{0, 0, 0, 1}};
    void start() override {}
    void stop() override {}
    void advance(float) override {}
    // The pass is checked here because this is the only place the test sees which one the drawing
    // code asks for. One call adds one draw, however many batches it holds.
    void collect_draws(std::int32_t pass, std::vector<particle::EffectDraw>& out) override {
        EXPECT_EQ(pass, 2);
        out.push_back({batches, matrix});
    }
};

// Builds a particle renderer over a recording scene and a draw description that points at the
// fixture's own members. Tests schedule components, advance the service once, draw, then compare
// the returned count, the running total and the text in out.
class EffectComponentsDrawTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        // The call also fills in device. The scene has to exist before the particle renderer,
        // which is constructed on it.
        scene = test::recording_scene(640, 480, mesh, collision, textures, device);
        particles = std::make_unique<ParticleRenderer>(*scene);
        Texture white;
        white.width = white.height = 4;
        // Four by four pixels of four bytes each make 64 bytes, all 0xFF for opaque white.
        white.rgba.assign(64, 0xFF);
        // The texture is registered under the address of smoke, the same pointer that schedule
        // puts in its batches, so the definition must not move between the two.
        particles->set_definition_texture(&smoke, white);
        draw.particles_on = true;
        draw.effects = &service;
        draw.renderer = particles.get();
        draw.pool = &pool;
        draw.totals = &totals;
        draw.out = &out;
        draw.frame = 3;
        // Only frame 3 is a capture frame, which is why tests switch to frame 4 to expect silence.
        draw.capture = {3};
    }
    // Opens a new group on each call, so two calls report as 2 effects and 2 components. The
    // component is moved into the service, which owns it from then on.
    void schedule(int sprites) {
        auto component = std::make_unique<FixedDraw>();
        component->batches = {test::tail_batch(0x5E0, sprites, -10, &smoke)};
        EffectGroup& group = service.open_group(EffectGroupKind::kParticle);
        service.schedule(group, std::move(component), 0.0f, 0.0f);
    }

    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    // Members are destroyed in reverse order, so the particle renderer below goes before the scene
    // it was built on. Keep this order.
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<ParticleRenderer> particles;
    particle::ParticleDefinition smoke = test::tail_definition("smoke");
    EffectService service;
    WorkerPool pool{0};
    play::ParticleSpriteTotals totals;
    std::ostringstream out;
    play::EffectComponentsDraw draw;
};

TEST_F(EffectComponentsDrawTest, EveryScheduledComponentsDrawIsDrawn) {
    schedule(3);
    schedule(2);
    service.advance(0.0f);
    EXPECT_EQ(play::draw_effect_components(draw), 5u);
    EXPECT_EQ(draw.effect_sprites, 5u);
    EXPECT_EQ(out.str(), "Effect draw frame 3: 2 effects, 2 scheduled components, 5 sprites\n");
    // No report off the capture frames; the running total goes on.
    draw.frame = 4;
    EXPECT_EQ(play::draw_effect_components(draw), 5u);
    // The return value covers one frame, 5 sprites, while effect_sprites adds up over both frames
    // to 10.
    EXPECT_EQ(draw.effect_sprites, 10u);
    EXPECT_EQ(out.str(), "Effect draw frame 3: 2 effects, 2 scheduled components, 5 sprites\n");
}

TEST_F(EffectComponentsDrawTest, NothingWithoutParticlesOrTheEffectHosts) {
    schedule(3);
    service.advance(0.0f);
    draw.particles_on = false;
    EXPECT_EQ(play::draw_effect_components(draw), 0u);
    draw.particles_on = true;
    // Particles are switched back on first, so the missing service alone accounts for the zero.
    draw.effects = nullptr;
    EXPECT_EQ(play::draw_effect_components(draw), 0u);
    EXPECT_EQ(out.str(), "");
}

// A level's run lists each sprite handed to the renderer after the report,
// in draw order: two particles of one component, the second to the right of
// the first, each a screen rectangle in sixteenths of a pixel with its
// colour. Off the capture frames nothing is listed.
TEST_F(EffectComponentsDrawTest, TheSpritesAreListedOnCaptureFramesForTheLevelsRun) {
    schedule(2);
    service.advance(0.0f);
    draw.list_sprites = true;
    EXPECT_EQ(play::draw_effect_components(draw), 2u);
    const std::string head =
        "Effect draw frame 3: 1 effects, 1 scheduled components, 2 sprites\n"
        "Effect sprites (port-only) at frame 3 (sixteenths of a pixel): ";
    const std::string text = out.str();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. It must pass before the head is cut off below.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    ASSERT_EQ(text.back(), '\n') << text;
    // Drops the head and the final newline, leaving only the items between semicolons.
    std::istringstream items(text.substr(head.size(), text.size() - head.size() - 1));
    std::vector<std::array<long, 8>> sprites;
    for (std::string item; std::getline(items, item, ';');) {
        std::istringstream words(item);
        std::array<long, 8> v{};
        // An item must hold exactly eight integers; the read of a further word below has to fail.
        for (long& w : v) ASSERT_TRUE(words >> w) << item;
        std::string rest;
        EXPECT_FALSE(words >> rest) << item;
        sprites.push_back(v);
    }
    ASSERT_EQ(sprites.size(), 2u) << text;
    // The first four numbers are left, top, right and bottom. In sixteenths the 640 pixel width is
    // 10240, so a rectangle left in whole pixels or running off the right edge shows up here or in
    // the order checks.
    for (const auto& v : sprites) {
        EXPECT_LT(v[0], v[2]) << text;
        EXPECT_LT(v[1], v[3]) << text;
        EXPECT_GT(v[0], 0) << text;
        EXPECT_LT(v[2], 640 * 16) << text;
    }
    // The second sprite lies further right at the same height, so swapped entries would fail on
    // the left edge.
    EXPECT_LT(sprites[0][0], sprites[1][0]) << text;
    EXPECT_EQ(sprites[0][1], sprites[1][1]) << text;
    EXPECT_EQ(sprites[0][4], sprites[1][4]) << text;
    draw.frame = 4;
    // Empties the stream, so anything found after the next draw was written by frame 4.
    out.str("");
    EXPECT_EQ(play::draw_effect_components(draw), 2u);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace effect_components_draw_test
