// The water effects hook on a recorded scene: ripples and rings drawn as
// shatter pieces, animation frames registered once under their own keys.

#include "water_effect_draw.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "device_loss_reset.h"
#include "error_text.h"
#include "particle_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "water_effects.h"

namespace water_effect_draw_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Serves the fixed style that the fixture's handles must match: 40 and 39 are the two textures
// SetUp registers, and 39 is the one given animation frames. Deliveries and splashes are dropped,
// so these tests see drawing alone.
struct RippleSink final : WaterEffectSink {
    std::uint8_t frames = 3;
    WaterEffectStyle style() const override { return {40, 39, frames}; }
    void deliver(const WaterEffectRequest&) override {}
    void splash(std::int32_t, const WaterVector&, const WaterVector&) override {}
};

Texture water_square(std::uint8_t shade) {
    Texture t;
    t.width = 2;
    t.height = 2;
    // Four RGBA texels of four bytes, 2 * 2 * 4 = 16, with alpha set to the shade as well.
    t.rgba.assign(16, shade);
    return t;
}

WaterRipple visible_ripple(std::int32_t frame) {
    WaterRipple r;
    r.point = {1, 2, 3, 1};
    r.corners = {{{-1, -1, 0, 0}, {-1, 1, 0, 0}, {1, -1, 0, 0}, {1, 1, 0, 0}}};
    r.life = 1.2f;
    r.frame = frame;
    return r;
}

class WaterEffectDrawTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        // Fills the device pointer, which is null until this call.
        scene = test::recording_scene(64, 48, mesh, collision, textures, device);
        particles = std::make_unique<ParticleRenderer>(*scene);
        // Handles index this list directly, so 41 entries are the fewest that make handle 40
        // valid.
        effect_textures.assign(41, water_square(9));
        Texture& ripple = effect_textures[39];
        // The count includes the base image: three frames are that image as frame 0 plus the two
        // extra ones below.
        ripple.frame_count = 3;
        ripple.frames = {water_square(100), water_square(200)};
        for (std::int32_t handle : {39, 40}) particles->texture_for_handle(handle, &effect_textures[std::size_t(handle)]);
        set->start_at(1.0f, 0.0f, {0, 0, 0, 1}, sink);
        // The slot is handed out read-only; writing through it puts the record in a known state
        // without running the simulation. It needs start_at first, which fills slot 0.
        auto& record = const_cast<WaterEffectRecord&>(*set->slot(0));
        record.splash_timer = 5.0f;
        // Both ripples show frame 1, so frame 2 stays unused and its key can be checked as
        // unregistered.
        record.ripples = {visible_ripple(1), visible_ripple(1)};
        draw.renderer = particles.get();
        draw.water = set.get();
        draw.texture_frames = &frames;
        draw.effect_textures = &effect_textures;
        draw.out = &out;
        draw.frame = 4;
        draw.particles_on = true;
        draw.draw_waiting_particle_objects = [this] { ++waiting_draws; };
    }

    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    // Built over the scene, so it is declared after it and destroyed before it.
    std::unique_ptr<ParticleRenderer> particles;
    std::vector<Texture> effect_textures;
    // Declared ahead of the set, so the seed is already 5 when the set's initializer receives its
    // address.
    std::uint64_t random = 5;
    std::unique_ptr<WaterEffectSet> set = make_water_effect_set(&random);
    RippleSink sink;
    WaterTextureFrames frames;
    std::ostringstream out;
    play::WaterEffectDraw draw;
    int waiting_draws = 0;
};

TEST_F(WaterEffectDrawTest, RingAndRipplesAreDrawnWithTheirFrames) {
    // Matches draw.frame, which turns on the printed report for this frame.
    draw.capture = {4};
    play::draw_water_effects(draw);
    const std::int32_t key = play::water_texture_key(39, 1);
    // 9984 + 65536 + 1 = 75521: each handle has a block of 256 frame keys, and the 0x10000 offset
    // keeps them clear of plain handles such as 39 and 40.
    EXPECT_EQ(key, 39 * 256 + 0x10000 + 1);
    EXPECT_TRUE(particles->has_handle_texture(key));
    EXPECT_FALSE(particles->has_handle_texture(play::water_texture_key(39, 2)));
    EXPECT_EQ(draw.triangle_total, 6u);  // a ring and two ripples, two triangles each
    EXPECT_EQ(waiting_draws, 1);
    const std::string text = out.str();
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "Water effect draw frame 4 (002b1cb0): 1 records, 2 ripples, 3 flushes, 6 triangles");
    EXPECT_NE(text.find("  water flush texture 39 frame 1 ALPHA 0x8000000044 v0 ("), std::string::npos) << text;
    // The frame images are registered once; the total goes on summing.
    play::draw_water_effects(draw);
    EXPECT_EQ(draw.triangle_total, 12u);
}

TEST_F(WaterEffectDrawTest, WithoutAWaterSinkOnlyTheWaitingObjectsDraw) {
    draw.water = nullptr;
    // A baseline count, so lists executed during set-up don't matter.
    const std::size_t lists = device->executed().size();
    play::draw_water_effects(draw);
    EXPECT_EQ(device->executed().size(), lists);
    EXPECT_EQ(waiting_draws, 1);
    // With this flag set the callback is skipped, so the count stays at 1.
    draw.objects_in_draw_list = true;
    play::draw_water_effects(draw);
    EXPECT_EQ(waiting_draws, 1);
    EXPECT_EQ(out.str(), "");
}

TEST_F(WaterEffectDrawTest, TexturesOutsideTheList) {
    // Leaves frame 0 alone valid, while the ripples still ask for frame 1.
    effect_textures[39].frame_count = 1;
    effect_textures[39].frames.clear();
    EXPECT_EQ(error_of([&] { play::draw_water_effects(draw); }),
              "002b1cb0: water texture frame 1 outside the TDX's frames");
    // Index 39 survives but 40 does not. Texture 39 still lacks frame 1, so this also shows that
    // the handle error is raised ahead of the frame error.
    effect_textures.resize(40);
    EXPECT_EQ(error_of([&] { play::draw_water_effects(draw); }),
              "002b1cb0: a water texture handle outside SPECFX.HOG");
}

}  // namespace
}  // namespace water_effect_draw_test
