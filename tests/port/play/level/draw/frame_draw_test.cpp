// The frame draw's pieces that need no window: the level scene as the
// renderer's mesh, the capture names, the shadow buffer capture (on a
// recording device), the fog of the frame and the orbit view's camera.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>

#include "device_loss_reset.h"
#include "error_text.h"
#include "frame_draw.h"
#include "level_lights.h"
#include "light_table.h"
#include "play_options.h"
#include "recording_device.h"
#include "temp_dir.h"
#include "tesk_rendering_mode.h"
#include "wxm_model.h"

namespace frame_draw_test {
namespace {

using tovik::play::capture_file_name;
using tovik::play::frame_fog;
using tovik::play::level_scene_mesh;
using tovik::play::OrbitView;

tovik::WxmModel two_quad_scene() {
    tovik::WxmModel scene;
    for (int i = 0; i < 8; ++i) {
        tovik::WxmVertex v;
        v.x = float(i % 2), v.y = float(i / 2), v.z = 2.0f;
        v.nz = 1.0f;
        v.u = 0.5f, v.v = 0.25f;
        v.red = 1.0f, v.green = 0.5f, v.blue = 0.25f, v.alpha = 1.0f;
        scene.vertices.push_back(v);
    }
    scene.indices = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7};
    tovik::WxmMaterial a;
    a.flags = 0x10;
    a.shader = 13;
    a.rq_alpha = 0x44;
    tovik::WxmMaterial b;
    b.axis = {1, 0, 0};
    b.axis_flag = 0;
    scene.materials = {a, b};
    scene.meshes = {{1, 0, 6, 0}, {0, 6, 6, 0}};
    scene.bounds_min = {0, 0, 2};
    scene.bounds_max = {1, 3, 2};
    return scene;
}

TEST(FrameDraw, TheLevelSceneBecomesTheRenderersMeshWithItsColoursAndMaterials) {
    const tovik::WxmModel scene = two_quad_scene();
    const tovik::Mesh mesh = level_scene_mesh(scene);
    ASSERT_EQ(mesh.vertices.size(), 8u);
    const tovik::MeshVertex& v = mesh.vertices[5];
    EXPECT_EQ((std::array<float, 12>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.r, v.g, v.b, v.a}),
              (std::array<float, 12>{1, 2, 2, 0, 0, 1, 0.5f, 0.25f, 1.0f, 0.5f, 0.25f, 1.0f}));
    EXPECT_EQ(mesh.indices, scene.indices);
    ASSERT_EQ(mesh.part_entries.size(), 2u);
    // Untextured: every material draws its vertex colours.
    EXPECT_EQ(mesh.part_entries[0].texture_index, -1);
    EXPECT_EQ(mesh.part_entries[1].texture_index, -1);
    // With the level's decoded textures on the renderer's table each
    // material samples the one its binding gave it, while one past the
    // table stays untextured.
    tovik::WxmModel bound = scene;
    bound.materials[0].texture = 1;
    bound.materials[1].texture = 2;
    const tovik::Mesh textured = level_scene_mesh(bound, 2);
    EXPECT_EQ(textured.part_entries[0].texture_index, 1);
    EXPECT_EQ(textured.part_entries[1].texture_index, -1);
    EXPECT_EQ(mesh.part_entries[0].flags, 0x10u);
    EXPECT_EQ(mesh.part_entries[0].shader, 13u);
    EXPECT_EQ(mesh.part_entries[0].rq_alpha, 0x44u);
    EXPECT_EQ(mesh.part_entries[1].axis, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(mesh.part_entries[1].rotation_only, 0);
    EXPECT_EQ(mesh.surfaces, (std::vector<tovik::MeshSurface>{{1, 0, 6, 0}, {0, 6, 6, 0}}));
    EXPECT_EQ(mesh.bounds, (std::array<float, 6>{0, 0, 2, 1, 3, 2}));
}

TEST(FrameDraw, ASceneMeshOutsideItsMaterialsOrIndicesIsRefused) {
    struct Case {
        const char* name;
        tovik::WxmMesh mesh;
        const char* error;
    };
    const Case cases[] = {
        {"material", {2, 0, 6, 0}, "Level scene mesh: a mesh names material 2 of 2"},
        {"indices", {0, 9, 6, 0}, "Level scene mesh: a mesh's indices lie outside the scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tovik::WxmModel scene = two_quad_scene();
        scene.meshes.push_back(c.mesh);
        EXPECT_EQ(tovik::test::error_of([&] { level_scene_mesh(scene); }), c.error);
    }
}

TEST(FrameDraw, CaptureNamesHaveAtLeastFiveDigits) {
    EXPECT_EQ(capture_file_name("frame", 42), "frame_00042.bmp");
    EXPECT_EQ(capture_file_name("frame", 0), "frame_00000.bmp");
    EXPECT_EQ(capture_file_name("shadow", 123456), "shadow_123456.bmp");
}

tovik::LevelLights fogged_lights(std::uint8_t fog_mode, float near_distance, float far_distance) {
    tovik::LevelLights lights;
    tovik::EnvRecord environment;
    environment.fog_colour = {0.25f, 0.5f, 0.75f};
    environment.fog_start_value = 0.0f;
    environment.fog_end_value = 1.0f;
    environment.near_distance = near_distance;
    environment.far_distance = far_distance;
    environment.fog_mode = fog_mode;
    lights.environments = {environment};
    lights.current_environment = 0;
    return lights;
}

// A capture frame writes the --shadow-capture buffer only when shadows are
// on and the frame's shadow scene drew that many buffers.
class FrameDrawShadowCapture : public tovik::test::DeviceLossReset {};

TEST_F(FrameDrawShadowCapture, TheChosenBufferIsWrittenOnlyWhenTheFramesShadowSceneDrewIt) {
    const tovik::gfx::Display display = tovik::gfx::make_recording_display(32, 32);
    const tovik::Mesh mesh = level_scene_mesh(two_quad_scene());
    tovik::SceneCollisionGeometry collision;
    std::vector<tovik::Texture> textures;
    tovik::SceneRenderer renderer(
        tovik::SharedDisplay{display.device, display.swap_chain, "recording", false}, mesh, collision,
        textures);
    // The slots draw no caster, but the renderer wants the casters' mesh.
    renderer.set_overlay_mesh(&mesh);
    tovik::ShadowDrawFrame shadows;
    tovik::ShadowSlotDraw slot;
    slot.caster_count = 0;
    shadows.slots = {slot, slot};
    renderer.set_shadow_frame(&shadows);
    renderer.draw_plan(tovik::preview_camera(0, 0, 0, 1, 2, 2), tovik::DrawOptions{});
    tovik::test::TempDir dir;
    const struct {
        const char* name;
        bool shadows_on;
        bool frame;
        std::uint32_t slot;
        bool written;
    } cases[] = {
        {"the second of two buffers", true, true, 1, true},
        {"past the buffers drawn", true, true, 2, false},
        {"shadows off", false, true, 0, false},
        {"no shadow scene this frame", true, false, 0, false},
    };
    std::uint32_t frame = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++frame;
        EXPECT_EQ(tovik::play::capture_shadow_slot(renderer, c.shadows_on, c.frame ? &shadows : nullptr,
                                                   c.slot, dir.path(), frame),
                  c.written);
        const std::filesystem::path file = dir.path() / capture_file_name("shadow", frame);
        EXPECT_EQ(std::filesystem::exists(file), c.written);
        // A 128 x 128 buffer of four bytes a pixel and its header.
        if (c.written) {
            EXPECT_GT(std::filesystem::file_size(file), 128u * 128u * 4u);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "shadow_00041.bmp"));
}

TEST(FrameDraw, TheFogFollowsTheFrameModesFogBitAndTerms) {
    // Fog mode flag 0 with a fog end above 0: frame mode 0xF5, the fog pass.
    const tovik::LevelLights fogged = fogged_lights(0, 10.0f, 100.0f);
    ASSERT_EQ(tovik::frame_mode(fogged), 0xF5u);
    const std::optional<tovik::FogTerms> terms = tovik::environment_fog(fogged);
    ASSERT_TRUE(terms);
    std::ostringstream on;
    on << " FOGCOL 64 128 192, +180 " << terms->a << ", +190 " << terms->b;
    struct Case {
        const char* name;
        const tovik::LevelLights* lights;
        bool fog_on;
        std::string text;
    };
    const tovik::LevelLights no_environment;
    // The fog mode flag set: frame mode 0x175, fog for the coronas only.
    const tovik::LevelLights coronas_only = fogged_lights(0x80, 10.0f, 100.0f);
    ASSERT_EQ(tovik::frame_mode(coronas_only), 0x175u);
    // A fog that ends at 0: frame mode 0x75, no fog.
    tovik::LevelLights no_end = fogged_lights(0, 10.0f, 100.0f);
    no_end.environments[0].fog_end_value = 0.0f;
    ASSERT_EQ(tovik::frame_mode(no_end), 0x75u);
    const float nan = std::nanf("");
    const tovik::LevelLights undefined = fogged_lights(0, nan, nan);
    const Case cases[] = {
        {"fog", &fogged, true, "main" + on.str() + "; overlay" + on.str()},
        {"--no-fog", &fogged, false, "main off; overlay off"},
        {"no lights", nullptr, true, "main off; overlay off"},
        {"no environment", &no_environment, true, "main off; overlay off"},
        {"fog mode flag: coronas only", &coronas_only, true, "main off; overlay off"},
        {"fog ending at 0", &no_end, true, "main off; overlay off"},
        {"undefined terms", &undefined, true, "main off; overlay off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tovik::play::FrameFog fog = frame_fog(c.lights, c.fog_on, 0);
        EXPECT_EQ(fog.text, c.text);
        EXPECT_EQ(fog.main, fog.overlay);
    }
    const tovik::play::FrameFog fog = frame_fog(&fogged, true, 0);
    EXPECT_TRUE(fog.main.enabled);
    EXPECT_EQ(fog.main.term_x, terms->a);
    EXPECT_EQ(fog.main.term_y, terms->b);
    EXPECT_FLOAT_EQ(fog.main.g, 128.0f / 255.0f);
    // Night vision keeps the overlay's fog; thermal vision clears it and
    // the scene stays fogged.
    EXPECT_EQ(frame_fog(&fogged, true, 1).overlay, fog.main);
    const tovik::play::FrameFog thermal = frame_fog(&fogged, true, 2);
    EXPECT_EQ(thermal.main, fog.main);
    EXPECT_FALSE(thermal.overlay.enabled);
    EXPECT_EQ(thermal.text, "main" + on.str() + "; overlay off");
}

// The frame is fogged as its step left the environment: a change after the
// step's snapshot shows only once the next step takes it.
TEST(FrameDraw, TheFogIsTheStepsSnapshot) {
    tovik::LevelLights lights = fogged_lights(0, 10.0f, 100.0f);
    tovik::take_frame_snapshot(lights);
    const tovik::play::FrameFog stepped = frame_fog(&lights, true, 0);
    lights.environments[0].fog_colour = {0.5f, 0.0f, 0.0f};
    lights.environments[0].near_distance = 50.0f;
    EXPECT_EQ(frame_fog(&lights, true, 0).text, stepped.text);
    tovik::take_frame_snapshot(lights);
    const tovik::play::FrameFog next = frame_fog(&lights, true, 0);
    EXPECT_NE(next.text, stepped.text);
    EXPECT_FLOAT_EQ(next.main.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(next.main.g, 0.0f);
}

TEST(FrameDraw, TheTeskPerformanceModeTurnsShadowsAndCoronasOffPastTheirOptions) {
    struct Case {
        const char* name;
        bool performance, shadows, coronas;
        bool draw_shadows, tesk_shadows, draw_coronas, tesk_coronas;
    };
    const Case cases[] = {
        {"standard", false, true, true, true, false, true, false},
        {"performance", true, true, true, false, true, false, true},
        // Off by their options, the mode is not the reason.
        {"performance under the options", true, false, false, false, false, false, false},
        {"standard under the options", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        tovik::TeskRenderingInputs inputs;
        inputs.performance = c.performance;
        inputs.shadows_wanted = c.shadows;
        inputs.coronas_wanted = c.coronas;
        tovik::apply_tesk_rendering_mode(inputs, out);
        tovik::play::PlayOptions options;
        options.shadows = c.shadows;
        options.no_coronas = !c.coronas;
        const tovik::play::FrameDrawSettings settings = tovik::play::frame_draw_settings(options);
        EXPECT_EQ(settings.shadows, c.draw_shadows);
        EXPECT_EQ(settings.tesk_shadows_off, c.tesk_shadows);
        EXPECT_EQ(settings.coronas, c.draw_coronas);
        EXPECT_EQ(settings.tesk_coronas_off, c.tesk_coronas);
    }
    tovik::reset_tesk_rendering_mode();
}

TEST(FrameDraw, TheOrbitViewEasesItsHeadingAfterThePlayer) {
    const float pi = std::numbers::pi_v<float>;
    OrbitView view({1.0f, 2.0f, 0.0f});
    EXPECT_FLOAT_EQ(view.camera().pitch, 0.32f);
    // The first frame takes the aim at once: the heading minus pi/2.
    const tovik::PreviewCamera& first = view.follow({1.0f, 2.0f, 0.0f}, pi / 2.0f, 16.0f, 1);
    EXPECT_FLOAT_EQ(first.yaw, 0.0f);
    EXPECT_EQ(first.target, (std::array<float, 3>{1.0f, 2.0f, 3.5f}));
    EXPECT_FLOAT_EQ(first.distance, 16.0f);
    EXPECT_FLOAT_EQ(first.pitch, 0.32f);
    // One step moves 8 % of the way.
    const tovik::PreviewCamera& second = view.follow({4.0f, 2.0f, 1.0f}, pi / 2.0f + 1.0f, 20.0f, 1);
    EXPECT_FLOAT_EQ(second.yaw, 0.08f);
    EXPECT_EQ(second.target, (std::array<float, 3>{4.0f, 2.0f, 4.5f}));
    const float from = second.yaw;
    const tovik::PreviewCamera& third = view.follow({4.0f, 2.0f, 1.0f}, -pi / 2.0f - 3.0f, 20.0f, 2);
    // The aim -pi - 3 lies 2 pi - 3 - 0.08 above the yaw the short way round:
    // two steps move 16 % of that, up.
    EXPECT_NEAR(third.yaw, from + (pi - 3.0f - from) * 0.16f, 1e-5f);
    // Thirteen steps or more take the aim whole.
    const tovik::PreviewCamera& fourth = view.follow({4.0f, 2.0f, 1.0f}, pi / 2.0f + 0.5f, 20.0f, 13);
    EXPECT_NEAR(fourth.yaw, 0.5f, 1e-6f);
}

}  // namespace
}  // namespace frame_draw_test
