/*
 * Drives CoronaRenderer against a recording device and checks both the record returned for each
 * light and the calls, commands and draws the device noted down. The fixture builds a scene on
 * that device and then the corona renderer on the scene. A test uploads element textures by key,
 * passes lights and a camera to draw(), and reads back status, position, glare or visibility. The
 * last tests cover a lost device and the rebuilding of device objects by reset_device().
 */
#include "corona_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"

namespace corona_renderer_test {
using namespace tovik;
using test::error_of;

// A 448 x 448 frame: f = 240, so the visible console x runs 1808..2288.
constexpr std::uint32_t kSide = 448;

Texture white_texture(std::uint32_t side = 4) {
    Texture t;
    t.width = side;
    t.height = side;
    t.rgba.assign(std::size_t{side} * side * 4, 0xFF);
    return t;
}

// A light at (x, y, -distance) in front of a camera at the origin looking
// down -z with a 90-degree view (p11 = 1).
CoronaSpriteCall light(float x, float y, float distance, std::uint32_t elements = 1) {
    CoronaSpriteCall call;
    call.position = {x, y, -distance};
    call.element_count = elements;
    call.size_scale = 1.0f;
    // All nine slots are filled whatever elements is, so a call for ten still has nine filled
    // slots. Every element uses key 7, which a test has to upload before it draws.
    for (std::uint32_t i = 0; i < 9; ++i) {
        call.texture_keys[i] = 7;
        call.colours[i] = {1.0f, 1.0f, 1.0f, 1.0f};
        call.sizes[i] = 1.0f;
    }
    return call;
}

class CoronaRendererTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        // recording_scene also sets device, and the corona renderer is built on the finished
        // scene, so the order matters.
        scene = test::recording_scene(kSide, kSide, mesh, collision, textures, device);
        coronas = std::make_unique<CoronaRenderer>(*scene);
    }

    // Looks at the last executed submission alone, so something must have been executed before the
    // call. A program of 0xFF matches any program.
    std::size_t count_commands(gfx::CommandKind kind, std::uint8_t program = 0xFF) const {
        std::size_t n = 0;
        for (const auto& command : device->executed().back().commands) {
            if (command.kind == kind && (program == 0xFF || command.program == program)) ++n;
        }
        return n;
    }

    // Members are destroyed in reverse order, so coronas goes before the scene it was built on and
    // has to stay declared after it.
    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<CoronaRenderer> coronas;
    CoronaCamera camera{0.5f, 100.0f, false, 0.0f, 0.0f, 0.0f};
};

TEST_F(CoronaRendererTest, PreparesItsProgramsAndNamesItsStates) {
    for (std::uint8_t program : {8, 9, 10}) EXPECT_TRUE(device->prepared(program));
    std::vector<std::string> created;
    // Creation calls made before "prepare 8" are skipped, which keeps the scene's own objects out
    // of the list. The comparison also pins the order of creation.
    bool after = false;
    for (const auto& call : device->calls()) {
        if (call == "prepare 8") after = true;
        if (after && call.rfind("create_", 0) == 0) created.push_back(call);
    }
    const std::vector<std::string> expected = {
        "create_blend_state Create corona blend state",
        "create_raster_state Create corona rasterizer state",
        "create_depth_state Create corona probe depth state",
        "create_depth_state Create corona depth state",
        "create_sampler_state Create corona sampler",
        "create_sampler_state Create corona element sampler"};
    EXPECT_EQ(created, expected);
}

TEST_F(CoronaRendererTest, StatusesOfCallsThatDoNotDraw) {
    struct Case {
        const char* name;
        CoronaSpriteCall call;
        CoronaCamera camera;
        std::string status;
    };
    CoronaCamera near_only{0.5f, 4.0f, false, 0.0f, 0.0f, 0.0f};
    CoronaCamera fog{0.5f, 100.0f, true, 1.0f, -1.0f, 0.0f};  // v < 0 everywhere
    // The clip limit is 1.5 times the frame, and 8 / 5 = 1.6 is past it. near_only ends at depth
    // 4, short of the light at 5. A rejected call still returns a record but adds no probe.
    const std::vector<Case> cases = {
        {"no elements", light(0, 0, 5, 0), camera, "no elements"},
        {"past the far depth", light(0, 0, 5), near_only, "clipped in depth"},
        {"NDC x 1.6", light(8, 0, 5), camera, "clipped (1.5 squeeze)"},
        {"NDC y -1.6", light(0, -8, 5), camera, "clipped (1.5 squeeze)"},
        {"fogged", light(0, 0, 5), fog, "fogged out"},
        {"drawn", light(0, 0, 5), camera, ""},
    };
    coronas->set_element_texture(7, white_texture(), 0);
    for (const Case& c : cases) {
        const auto records = coronas->draw({c.call}, c.camera, false);
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].status, c.status) << c.name;
        EXPECT_EQ(coronas->probes().size(), c.status.empty() ? 1u : 0u) << c.name;
    }
}

TEST_F(CoronaRendererTest, NineElementsDrawAndTenRaise) {
    coronas->set_element_texture(7, white_texture(), 0);
    CoronaSpriteCall nine = light(1, 1, 5, 9);
    // The offsets differ, but the shared texture keeps the nine quads in one draw of 9 * 6 = 54
    // vertices.
    for (std::uint32_t i = 0; i < 9; ++i) nine.offsets[i] = 0.25f * static_cast<float>(i);
    const auto records = coronas->draw({nine}, camera, false);
    EXPECT_EQ(records[0].elements_drawn, 9);
    // The elements share one texture: one batch of nine quads.
    EXPECT_EQ(device->draws().back().count, 54u);
    CoronaSpriteCall ten = light(0, 0, 5, 10);
    EXPECT_EQ(error_of([&] { coronas->draw({ten}, camera, false); }),
              "003781b0: more than nine elements");
}

TEST_F(CoronaRendererTest, ProjectsScalesAndFogsTheLight) {
    coronas->set_element_texture(7, white_texture(), 0);
    // Fog start 10, w = 20, terms (-100, 3000): v = (150 - 100) x 128/255.
    const CoronaCamera fog{0.5f, 100.0f, true, 10.0f, -100.0f, 3000.0f};
    auto records = coronas->draw({light(0, 0, 20)}, fog, false);
    // Here v is 50 * 0.50196 = 25.1, below the cap of 128, so the factor is 25.1 / 128 = 0.196.
    const float v = (3000.0f / 20.0f + -100.0f) * 0.5019608f;
    EXPECT_FLOAT_EQ(records[0].fog_factor, std::min(v, 128.0f) / 128.0f);
    EXPECT_EQ(records[0].status, "");

    // At distance 5: s = 80 / (5 / 0.75) = 12, Q = 6; x = 2.5 is NDC 0.5.
    records = coronas->draw({light(2.5f, -2.5f, 5)}, camera, false);
    // The frame's centre is 2048 on both axes, with half-extents of 240 across and 224 down. NDC x
    // 0.5 is 120 to the right, and y = -2.5 lands 112 below the centre because screen y grows
    // downward.
    EXPECT_EQ(records[0].screen_x, 2048 + 120);
    EXPECT_EQ(records[0].screen_y, 2048 + 112);
    EXPECT_EQ(records[0].probe_half_size, 6);
    EXPECT_FLOAT_EQ(records[0].fog_factor, 1.0f);

    // Close in, the half-size stops at 40 and the square stays on screen.
    records = coronas->draw({light(-0.6f, 0.6f, 0.6f)}, camera, false);
    // The size formula gives 80 / (0.6 / 0.75) = 100, a half-size of 50 before the cap. The light
    // sits at NDC (-1, 1), the corner (1808, 1824), and the probe's centre moves in by 40 on each
    // axis so that the square's edges meet the frame's.
    EXPECT_EQ(records[0].probe_half_size, 40);
    EXPECT_EQ(records[0].screen_x, 1808);
    const CoronaProbe& probe = coronas->probes()[0];
    EXPECT_EQ(probe.clamped_x, 1808 + 40);
    EXPECT_EQ(probe.clamped_y, 1824 + 40);
}

TEST_F(CoronaRendererTest, OverlappingProbesGoInSeparateBatches) {
    coronas->set_element_texture(7, white_texture(), 0);
    struct Case {
        const char* name;
        float second_x;
        std::size_t probe_passes;
    };
    // Both probes have a half-size of 6. At x = 0.05 the second light is 240 * 0.01 = 2.4 pixels
    // away, so the squares overlap and take two passes; at 2.5 it is 120 pixels away and one pass
    // holds both.
    for (const Case& c : {Case{"overlapping", 0.05f, 2}, Case{"apart", 2.5f, 1}}) {
        coronas->draw({light(0, 0, 5), light(c.second_x, 0, 5)}, camera, false);
        EXPECT_EQ(count_commands(gfx::CommandKind::set_program, 8), c.probe_passes) << c.name;
        // Every probe is reduced by one one-pixel draw.
        EXPECT_EQ(count_commands(gfx::CommandKind::set_program, 9), c.probe_passes) << c.name;
        std::size_t reduce_draws = 0;
        for (const auto& draw : device->draws()) {
            if (draw.state.program == 9) ++reduce_draws;
        }
        EXPECT_GE(reduce_draws, 2u) << c.name;
        // Keeps the first case's reduce draws out of the second case's count.
        device->forget_history();
    }
}

TEST_F(CoronaRendererTest, ElementTextureFaults) {
    EXPECT_EQ(error_of([&] { coronas->draw({light(0, 0, 5)}, camera, false); }),
              "003781b0: element texture 7 is not set");
    // A palette texture (a 4-bit crate's, which a disc may give) cannot take
    // the visibility in its alpha: the element is left out and the call
    // says so; the run goes on.
    coronas->set_element_texture(7, white_texture(), 20);
    const auto left_out = coronas->draw({light(0, 0, 5)}, camera, false);
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0].elements_drawn, 0);
    EXPECT_EQ(left_out[0].elements_left_out, 1);
    EXPECT_EQ(left_out[0].left_out, "element texture 7 is PSM 20, not PSMCT32");
    // A 4 x 4 image needs 64 bytes and this one has 63.
    Texture short_image = white_texture();
    short_image.rgba.pop_back();
    EXPECT_EQ(error_of([&] { coronas->set_element_texture(8, short_image, 0); }),
              "003781b0: invalid element texture image");
    EXPECT_EQ(error_of([&] { coronas->set_element_texture(8, Texture{}, 0); }),
              "003781b0: invalid element texture image");
    // Setting a key again replaces its image and format, so the element left out above is drawn
    // now.
    coronas->set_element_texture(7, white_texture(), 0);
    EXPECT_EQ(coronas->draw({light(0, 0, 5)}, camera, false)[0].elements_drawn, 1);
}

TEST_F(CoronaRendererTest, GlareFollowsTheDistanceFromTheCentre) {
    coronas->set_element_texture(7, white_texture(), 0);
    CoronaSpriteCall call = light(1.25f, 0, 5);  // NDC x 0.25: X = 2108
    call.glare = true;
    auto records = coronas->draw({call}, camera, false);
    // The light is 60 pixels from the centre, a quarter of the half-width, so reach is 0.75 and
    // the glare is 0.75^4 * 120 = 37.97, cut to 37.
    const float dx = -60.0f / 240.0f;
    const float reach = 1.0f - std::sqrt(dx * dx);
    EXPECT_EQ(records[0].glare, static_cast<int>(reach * reach * reach * reach * 120.0f));
    EXPECT_EQ(records[0].elements_drawn, 1);
    // The band counts as one more drawn element beside the call's own.
    call.glare_band = true;
    records = coronas->draw({call}, camera, false);
    EXPECT_EQ(records[0].elements_drawn, 2);
}

TEST_F(CoronaRendererTest, VisibilityIsReadBackOnlyOnRequest) {
    coronas->set_element_texture(7, white_texture(), 0);
    const auto reads = [&] {
        return std::count_if(device->calls().begin(), device->calls().end(), [](const auto& c) {
            return c == "read_texture Create corona read-back texture";
        });
    };
    auto records = coronas->draw({light(0, 0, 5), light(3, 0, 5, 0)}, camera, false);
    EXPECT_EQ(records[0].visibility, -1);
    EXPECT_EQ(reads(), 0);
    // The second light has no elements and therefore no probe, so it stays at -1 even when
    // read-back is asked for. -1 means not measured, while 0 is a measured value. One read serves
    // the whole draw call.
    records = coronas->draw({light(0, 0, 5), light(3, 0, 5, 0)}, camera, true);
    EXPECT_EQ(records[0].visibility, 0);  // the recording device's texels are zero
    EXPECT_EQ(records[1].visibility, -1);
    EXPECT_EQ(reads(), 1);
}

TEST_F(CoronaRendererTest, ALostDeviceDrawsNothing) {
    coronas->set_element_texture(7, white_texture(), 0);
    // The loss surfaces inside the next draw, which must return normally. Once it is marked, a
    // further draw still returns its records but submits nothing.
    arm_device_loss_injection(0, "corona test");
    const auto records = coronas->draw({light(0, 0, 5)}, camera, true);
    EXPECT_EQ(records[0].visibility, -1);
    EXPECT_TRUE(device_loss_marked());
    const std::size_t executes = device->executed().size();
    EXPECT_EQ(coronas->draw({light(0, 0, 5)}, camera, true)[0].visibility, -1);
    EXPECT_EQ(device->executed().size(), executes);
}

TEST_F(CoronaRendererTest, ResetMakesEveryObjectAgainFromTheRetainedImages) {
    coronas->set_element_texture(7, white_texture(), 0);
    // Key 9 is not used by any light here, yet the reset has to recreate it too. The images passed
    // in are temporaries, so the renderer must hold its own copies.
    coronas->set_element_texture(9, white_texture(2), 0);
    coronas->draw({light(0, 0, 5)}, camera, true);
    device->forget_history();
    coronas->reset_device();
    const auto& calls = device->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create_texture Create corona texture"), 2);
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), "create_blend_state Create corona blend state"), 1);
    device->forget_history();
    EXPECT_EQ(coronas->draw({light(0, 0, 5)}, camera, true)[0].visibility, 0);
    // The vertex buffer and the reduce target are made by the first draw after the reset. calls is
    // a reference, so it shows what was recorded since the history was last forgotten.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create_buffer Create corona vertices"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "create_texture Create corona reduce target"),
              1);
}

}  // namespace corona_renderer_test
