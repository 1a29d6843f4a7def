/*
 * Drives `SceneRenderer::draw_plan` on a recording device and checks the commands and states it
 * produced, so no picture is compared. The fixture owns the mesh, collision and textures that the
 * renderer works from; a test edits them, calls `make`, then `draw`, then reads the frame back
 * through `seen`. GPU textures are built in `make`, so texture edits belong before it, while
 * material, plan and overlay settings are read at draw time and may change between frames.
 * Expected failures are compared by their error text, where an empty string stands for no error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "command_recording.h"
#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"

namespace scene_draw_plan_test {
using namespace tovik;
using test::error_of;

// RQ ALPHA_1 values of the six drawable selections (A, B, C, D in bits 0..7,
// FIX in bits 32..39).
constexpr std::uint64_t kBlendSelection0 = 0x44;  // Cs, Cd, As, Cd
// Two bits for each selector, lowest first: 0x48 is A = 0, B = 2, C = 0, D = 1, and the value 2 in
// A or B reads as zero. The blended colour is (A - B) * C + D, so this one adds the source to the
// destination and 0x42 subtracts it.
constexpr std::uint64_t kBlendSelection1 = 0x48;  // Cs, 0, As, Cd
constexpr std::uint64_t kBlendSelection2 = 0x42;  // 0, Cs, As, Cd
constexpr std::uint64_t kBlendSelection3 = 0x64;  // Cs, Cd, FIX, Cd
constexpr std::uint64_t kBlendSelection4 = 0x68;  // Cs, 0, FIX, Cd
constexpr std::uint64_t kBlendSelection5 = 0x62;  // 0, Cs, FIX, Cd

// The byte is widened to 64 bits before the shift; as a plain `int` a shift by 32 would be
// undefined. For example `with_fix(0x68, 0x40)` gives 0x4000000068.
std::uint64_t with_fix(std::uint64_t value, std::uint8_t fix) {
    return value | (std::uint64_t{fix} << 32);
}

// Four texels share one alpha, so byte 3 of level 0 is enough to tell which texture a draw had
// bound. Tests pass different alphas for that purpose.
Texture rgba_texture(std::uint8_t alpha = 0x80) {
    Texture t;
    t.width = 2;
    t.height = 2;
    t.rgba = {255, 0, 0, alpha, 0, 255, 0, alpha, 0, 0, 255, alpha, 255, 255, 255, alpha};
    return t;
}

// A draw as the device ran it, with the `Scene` block in effect.
struct SeenDraw {
    std::uint32_t count = 0, first = 0;
    SceneConstants scene;
    gfx::BindingState state;
    // Labels the states were created with. They stay empty when no recording state was bound, so a
    // comparison then fails instead of reading a null pointer.
    std::string blend;
    std::string depth;
};

class DrawPlanTest : public test::DeviceLossReset {
protected:
    // The merge switch is not part of the fixture and outlives a test. It is turned off here
    // rather than in the test body, so a failed `ASSERT` cannot leave merging on and change the
    // draw counts of later tests.
    void TearDown() override {
        gfx::set_draw_merge(false);
        test::DeviceLossReset::TearDown();
    }

    // Builds a new display and a renderer on it, replacing those of an earlier call. The cast
    // keeps a view of the device as its recording type, which is what gives access to executed
    // lists and draws.
    void make(std::uint32_t width = 64, std::uint32_t height = 48) {
        gfx::Display d = gfx::make_recording_display(width, height);
        device = std::dynamic_pointer_cast<gfx::RecordingDevice>(d.device);
        renderer = std::make_unique<SceneRenderer>(
            SharedDisplay{d.device, d.swap_chain, "recording", false}, mesh, collision, textures);
    }

    // History is dropped first, so `seen` and `commands_of` cover just this frame, without the
    // uploads of the constructor or the draws of an earlier frame.
    void draw(const DrawOptions& options = {}) {
        device->forget_history();
        renderer->draw_plan(camera, options);
    }

    // Every indexed draw of the executed lists with the camera constants and
    // the states it ran under.
    std::vector<SeenDraw> seen() const {
        std::vector<SeenDraw> out;
        // Declared outside both loops because a block stays in effect until the next write, across
        // draws and lists. A surface that needs no change is drawn without a new update.
        SceneConstants scene;
        std::size_t next = 0;
        for (const auto& list : device->executed()) {
            for (const gfx::Command& c : list.commands) {
                // For a buffer update `c.b` is the offset into the list's payload and `c.c` the
                // byte count. Matching both buffer and size keeps writes to other buffers out of
                // `scene`.
                if (c.kind == gfx::CommandKind::update_buffer &&
                    c.resources[0] == renderer->camera_buffer() && c.c == sizeof scene) {
                    std::memcpy(&scene, list.payload.data() + c.b, sizeof scene);
                }
                // For an indexed draw the same fields mean something else: `b` is the index count
                // and `c` the first index.
                if (c.kind == gfx::CommandKind::draw_indexed) {
                    SeenDraw d;
                    d.count = c.b;
                    d.first = c.c;
                    d.scene = scene;
                    while (next < device->draws().size() && !device->draws()[next].indexed) ++next;
                    // The device's draw log also holds draws without indices, which the loop above
                    // skips so that both sequences stay in step. `at` throws if the log runs out
                    // before the commands do.
                    d.state = device->draws().at(next++).state;
                    if (auto* b = dynamic_cast<gfx::RecordingBlendState*>(d.state.blend)) {
                        d.blend = b->label;
                    }
                    if (auto* z = dynamic_cast<gfx::RecordingDepthState*>(d.state.depth)) {
                        d.depth = z->label;
                    }
                    out.push_back(d);
                }
            }
        }
        return out;
    }

    std::size_t commands_of(gfx::CommandKind kind) const {
        std::size_t n = 0;
        for (const auto& list : device->executed()) {
            // The comparison adds 0 or 1.
            for (const auto& c : list.commands) n += c.kind == kind;
        }
        return n;
    }

    // Four surfaces sharing one material, with six indices for each surface. The renderer is
    // declared last in this class and so is destroyed before the sources it was given.
    Mesh mesh = test::strip_mesh(4, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    PreviewCamera camera = preview_camera(0, 0, 0, 4, 1, 1);
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> renderer;
};

TEST(PreviewCameraTest, FramesTheBoxOrRefusesIt) {
    const PreviewCamera c = preview_camera(-1, -2, -3, 1, 2, 3);
    EXPECT_EQ(c.target, (std::array<float, 3>{0, 0, 0}));
    // The box is 2 x 4 x 6, so its squared diagonal is 4 + 16 + 36 = 56 and the radius is half the
    // root, about 3.74. The distance follows as 2.8 radii, about 10.5.
    EXPECT_FLOAT_EQ(c.radius, float(std::sqrt(56.0) * 0.5));
    EXPECT_FLOAT_EQ(c.distance, c.radius * 2.8f);
    EXPECT_FALSE(c.explicit_camera);
    EXPECT_EQ(c.yaw, -0.85f);
    EXPECT_EQ(c.pitch, 0.65f);
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::array<float, 6> box;
    };
    // A box without extent gives no radius, 3e7 is finite but too large, and an infinite corner
    // has no centre. These must raise an error rather than return a camera with unusable values.
    const Case bad[] = {{{0, 0, 0, 0, 0, 0}}, {{0, 0, 0, 3e7f, 0, 0}}, {{-inf, 0, 0, 1, 1, 1}}};
    for (const Case& b : bad) {
        EXPECT_EQ(error_of([&] {
                      preview_camera(b.box[0], b.box[1], b.box[2], b.box[3], b.box[4], b.box[5]);
                  }),
                  "Model bounds cannot define a finite preview camera");
    }
}

TEST_F(DrawPlanTest, ProjectionFollowsTheAspectAndTheOrbit) {
    make(1920, 1080);
    camera.radius = 2.0f;
    camera.distance = 5.0f;
    draw();
    const auto& p = renderer->projection();
    // Cotangent of half the vertical field of view; 0.9599311 radians is 55 degrees, so h is about
    // 1.92. The horizontal scale is this value divided by the aspect.
    const float h = std::cos(0.9599311f / 2) / std::sin(0.9599311f / 2);
    EXPECT_FLOAT_EQ(p[5], h);
    EXPECT_FLOAT_EQ(p[0], h / (1920.0f / 1080.0f));
    // q = far / (near - far), row 3 = q x near.
    const float near_2 = p[14] / p[10];
    // Row 3 is q times near, so dividing it by q leaves near whatever far is.
    EXPECT_FLOAT_EQ(near_2, 0.005f);
    // The far plane fits distance plus four radii: 5 + 4 * 2 = 13 here, and 5 + 4 * 1000 = 4005
    // after the radius is raised below.
    EXPECT_FLOAT_EQ(p[10], 13.0f / (0.005f - 13.0f));

    // With this flag the projection uses 4:3 although the target is still 1920 x 1080. The larger
    // radius also moves the near plane from 0.005 to 1.
    renderer->stretch_aspect = true;
    camera.radius = 1000.0f;
    draw();
    EXPECT_FLOAT_EQ(renderer->projection()[0], h / (4.0f / 3.0f));
    EXPECT_FLOAT_EQ(renderer->projection()[14] / renderer->projection()[10], 1.0f);
    EXPECT_FLOAT_EQ(renderer->projection()[10], 4005.0f / (1.0f - 4005.0f));
}

TEST_F(DrawPlanTest, AnEmptyPlanDrawsEverySceneSurfaceOnce) {
    make();
    draw();
    const auto draws = seen();
    ASSERT_EQ(draws.size(), 4u);
    // Six indices for a surface put the starts at 0, 6, 12 and 18, which also proves that mesh
    // order is kept.
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(draws[i].first, i * 6);
    EXPECT_EQ(draws[0].state.program, std::uint8_t{0});
    EXPECT_EQ(draws[0].blend, "Create preview blend state");
    EXPECT_EQ(draws[0].depth, "Create depth state");
    EXPECT_EQ(draws[0].scene.alpha_test, (std::array<float, 4>{0, 0, 0, 0}));
    // One untextured material: the block is written for the frame, for the
    // missing texture and for the alpha reference of the first surface, and
    // nothing between the surfaces.
    EXPECT_EQ(commands_of(gfx::CommandKind::update_buffer), 3u);
    EXPECT_EQ(commands_of(gfx::CommandKind::set_textures), 1u);
    EXPECT_EQ(device->executed().size(), 1u);

    // The four ranges touch and share their state, so merging joins them into one draw of 4 * 6 =
    // 24 indices.
    gfx::set_draw_merge(true);
    draw();
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].count, 24u);
}

TEST_F(DrawPlanTest, HooksRunInPlanOrderOnTheRecordedFrame) {
    make();
    std::vector<std::string> order;
    // The hook reads the device's draw log while the frame is still in progress. Seeing 1 and then
    // 4 draws means the surfaces ahead of a hook have reached the device by the time it runs.
    renderer->draw_hook = [&](std::uint32_t id) {
        order.push_back("hook " + std::to_string(id) + " after " +
                        std::to_string(device->draws().size()) + " draws");
    };
    // A scene item holds first surface, surface count and a no-depth flag. For a hook item the
    // first number is instead the id passed to the hook.
    renderer->plan = {{DrawPlanItem::kScene, 0, 1, false},
                      {DrawPlanItem::kHook, 7, 0, false},
                      {DrawPlanItem::kScene, 1, 3, true},
                      {DrawPlanItem::kHook, 9, 0, false}};
    draw();
    EXPECT_EQ(order, (std::vector<std::string>{"hook 7 after 1 draws", "hook 9 after 4 draws"}));
    const auto draws = seen();
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[1].depth, "Create overlay depth state");  // the no-depth item
    EXPECT_EQ(draws[0].depth, "Create depth state");

    renderer->draw_hook = nullptr;
    EXPECT_EQ(error_of([&] { draw(); }), "Draw plan has a hook item but no draw hook");
}

TEST_F(DrawPlanTest, RejectsItemsOutsideTheMeshes) {
    make();
    struct Case {
        DrawPlanItem item;
        const char* error;
    };
    // The scene has four surfaces: 3 + 2 = 5 runs past the end, while an empty range starting at 4
    // is accepted. The overlay item without depth reports its flag although no overlay mesh is set
    // either, so the flag is checked first.
    const Case cases[] = {
        {{DrawPlanItem::kScene, 3, 2, false}, "Draw plan names surfaces outside the scene mesh"},
        {{DrawPlanItem::kScene, 4, 0, false}, ""},
        {{DrawPlanItem::kOverlay, 0, 1, true}, "Draw plan asks an overlay item for no depth"},
        {{DrawPlanItem::kOverlay, 0, 1, false},
         "Draw plan names overlay surfaces without an overlay mesh"},
        {{5, 0, 0, false}, ""},  // any other kind draws overlay surfaces; none here
    };
    for (const Case& c : cases) {
        renderer->plan = {c.item};
        EXPECT_EQ(error_of([&] { draw(); }), c.error);
    }
    renderer->plan.clear();
    draw();  // the partial recording of the failed frame is gone
    EXPECT_EQ(seen().size(), 4u);
}

TEST_F(DrawPlanTest, ALostDeviceMovesTheCameraAndRecordsNothing) {
    make();
    // Marks the loss without touching the device itself. The renderer then still computes the
    // projection, so code reading it after the frame has a usable matrix, but makes no device
    // call.
    mark_device_lost("test");
    draw();
    EXPECT_TRUE(device->executed().empty());
    EXPECT_TRUE(device->calls().empty());
    EXPECT_NE(renderer->projection()[0], 0.0f);
}

TEST_F(DrawPlanTest, EachConsoleBlendSelectsItsStateAndConstant) {
    struct Case {
        std::uint64_t alpha_1;
        bool raw_levels;
        const char* blend;
        float constant;
        std::uint8_t raw_output;
    };
    // FIX is scaled by 0x80, so 0x20, 0x40 and 0x80 give blend constants of 0.25, 0.5 and 1. The
    // selections with As keep a constant of 1. Raw levels matter for 0x48 and 0x42; the selection
    // with FIX has them too in one case and still uses the plain texture.
    const Case cases[] = {
        {kBlendSelection0, false, "Create preview blend state", 1.0f, 0},
        {kBlendSelection1, false, "Create alpha add blend state", 1.0f, 0},
        {kBlendSelection1, true, "Create premultiplied add blend state", 1.0f, 1},
        {kBlendSelection2, false, "Create alpha subtract blend state", 1.0f, 0},
        {kBlendSelection2, true, "Create premultiplied subtract blend state", 1.0f, 1},
        {with_fix(kBlendSelection3, 0x20), true, "Create constant blend state", 0.25f, 0},
        {with_fix(kBlendSelection4, 0x40), false, "Create additive pass blend state", 0.5f, 0},
        {with_fix(kBlendSelection5, 0x80), false, "Create subtractive pass blend state", 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend);
        textures = {rgba_texture()};
        // One byte for each of the four texels. The first, 0xFF, differs from the 0x80 in the
        // colour data, which lets the check on the bound texture tell the two uploads apart.
        if (c.raw_levels) textures[0].raw_alpha = {{0xFF, 0x80, 0x40, 0x00}};
        mesh = test::strip_mesh(1, 1);
        mesh.part_entries[0].rq_alpha = c.alpha_1;
        make();
        draw();
        const auto draws = seen();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].blend, c.blend);
        EXPECT_EQ(draws[0].state.blend_factor,
                  (std::array<float, 4>{c.constant, c.constant, c.constant, c.constant}));
        // The third component tells the shader that the bound texture carries raw alpha, so it has
        // to agree with the texture and blend state chosen for the draw.
        EXPECT_EQ(draws[0].scene.alpha_test[2], float(c.raw_output));
        const auto* bound = dynamic_cast<const gfx::RecordingTexture*>(draws[0].state.textures[0]);
        ASSERT_NE(bound, nullptr);
        // The raw-alpha copy keeps the stored byte; the plain one the scaled alpha.
        EXPECT_EQ(bound->subresources[0][3], c.raw_output ? 0xFF : 0x80);
    }
    mesh = test::strip_mesh(1, 1);
    mesh.part_entries[0].rq_alpha = 0x45;  // D = Cd but A = Cd: no drawable selection
    // Building the renderer accepts the material; the selection is rejected when the surface is
    // drawn, which is why `make` stands outside the error check.
    make();
    EXPECT_EQ(error_of([&] { draw(); }), "Unsupported RQ ALPHA_1 selection 0x45");
}

TEST_F(DrawPlanTest, AlphaTestedMaterialsDrawTheFailingPixelsWithoutDepthWrites) {
    mesh = test::strip_mesh(2, 2);
    mesh.part_entries[0].alpha_flags = 1;
    make();
    draw();
    const auto draws = seen();
    // Surface 0 is drawn twice and surface 1, whose material has no alpha test, once. The second
    // component of `alpha_test` marks the repeat for failing pixels, and the third draw proves
    // that reference and depth state are put back afterwards.
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].scene.alpha_test, (std::array<float, 4>{64, 0, 0, 0}));
    EXPECT_EQ(draws[0].depth, "Create depth state");
    EXPECT_EQ(draws[1].scene.alpha_test, (std::array<float, 4>{64, 1, 0, 0}));
    EXPECT_EQ(draws[1].depth, "Create shadow depth state");
    EXPECT_EQ(draws[1].first, draws[0].first);
    EXPECT_EQ(draws[2].scene.alpha_test, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(draws[2].depth, "Create depth state");
}

TEST_F(DrawPlanTest, TextureChoiceFollowsFramesAndMissingTextures) {
    Texture animated = rgba_texture();
    // Frame 0 is the texture itself and the extra frames count from 1, so frame 2 is the one with
    // alpha 0x20 and frame 3 is out of range.
    animated.frames = {rgba_texture(0x10), rgba_texture(0x20)};
    textures = {animated};
    mesh = test::strip_mesh(2, 2);
    mesh.part_entries[1].texture_index = 5;  // no such texture
    make();
    renderer->current_frame = {2};
    draw();
    auto draws = seen();
    ASSERT_EQ(draws.size(), 2u);
    const auto* bound = dynamic_cast<const gfx::RecordingTexture*>(draws[0].state.textures[0]);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->subresources[0][3], 0x20);
    // The first option tells the shader whether a texture is bound. It must change together with
    // the binding, or a surface would sample an empty slot.
    EXPECT_EQ(draws[0].scene.options[0], 1.0f);
    EXPECT_EQ(draws[1].state.textures[0], nullptr);
    EXPECT_EQ(draws[1].scene.options[0], 0.0f);

    DrawOptions strict;
    strict.tolerate_missing_textures = false;
    EXPECT_EQ(error_of([&] { draw(strict); }), "Textured draw has no decoded material texture");
    renderer->current_frame = {3};
    // A bad frame number is an error even under the default options, which let a texture that does
    // not exist pass.
    EXPECT_EQ(error_of([&] { draw(); }), "Texture frame 3 outside the decoded animation");

    renderer->current_frame = {0};
    mesh.part_entries[1].texture_index = 0;
    // Indexed by material. Material 1 now names a real texture but is still drawn without one, and
    // the strict options treat that like a texture that does not exist.
    renderer->set_untextured_materials({false, true});
    draw();
    EXPECT_EQ(seen()[1].state.textures[0], nullptr);
    EXPECT_EQ(error_of([&] { draw(strict); }), "Textured draw has no decoded material texture");
}

TEST_F(DrawPlanTest, MaterialPassesDrawAgainWithTheirModes) {
    textures = {rgba_texture(), rgba_texture(0x40)};
    mesh = test::strip_mesh(1, 1);
    // A reference into the fixture's mesh. The renderer reads the same object, so the later edits
    // to `passes` and `rotation_only` take effect without another `make`.
    MeshMaterial& m = mesh.part_entries[0];
    m.axis = {0.0f, 1.0f, 0.0f};
    // Texture index, pass shader and optional blend value. The first entry stands for the base
    // draw and the other two add one draw each, giving three in total.
    m.passes = {
        {0, 0, std::nullopt}, {1, 10, with_fix(kBlendSelection4, 0x40)}, {1, 14, kBlendSelection0}};
    make();
    draw();
    auto draws = seen();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].scene.options[3], 1.0f);
    EXPECT_EQ(draws[1].scene.up, (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(draws[1].blend, "Create additive pass blend state");
    EXPECT_EQ(draws[1].scene.alpha_test, (std::array<float, 4>{-1, 0, 0, 0}));
    EXPECT_EQ(draws[2].scene.options[3], 3.0f);
    EXPECT_EQ(draws[2].blend, "Create preview blend state");

    DrawOptions no_passes;
    no_passes.material_passes = false;
    draw(no_passes);
    EXPECT_EQ(seen().size(), 1u);

    struct Case {
        MeshMaterialPass pass;
        bool rotation_only;
        const char* error;
    };
    // Shader 12 appears twice: without a blend value it is unsupported, with one it gets as far as
    // the texture lookup. A pass texture that does not exist is an error even under the default
    // options, unlike a base texture.
    const Case cases[] = {
        {{1, 10, kBlendSelection0}, false, "Reflection pass needs a rotation-only model placement"},
        {{1, 7, kBlendSelection0}, true, "Unsupported material pass shader 7 or ALPHA_1"},
        {{1, 12, std::nullopt}, true, "Unsupported material pass shader 12 or ALPHA_1"},
        {{9, 12, kBlendSelection0}, true, "Material pass has no decoded texture"},
    };
    for (const Case& c : cases) {
        m.passes = {{0, 0, std::nullopt}, c.pass};
        m.rotation_only = c.rotation_only;
        EXPECT_EQ(error_of([&] { draw(); }), c.error);
    }
}

TEST_F(DrawPlanTest, OverlaySurfacesHonourHiddenAndAlphaRanges) {
    make();
    Mesh overlay = test::strip_mesh(5, 1);
    overlay.surfaces[4].gpu_draw = 1;
    overlay.surfaces[4].index_count = 0;  // a skinned surface without indices: skipped
    std::vector<Texture> overlay_textures{rgba_texture()};
    renderer->set_overlay_textures(overlay_textures);
    renderer->set_overlay_mesh(&overlay);
    renderer->hidden_overlay_first = 1;
    renderer->hidden_overlay_count = 1;
    // First surface, count, alpha and reference. Surface 3 lies in this range and in the override
    // below, and the override wins: its draws use reference 0x10, not 0x20.
    renderer->alpha_ranges = {{2, 2, 0x40, 0x20}};
    renderer->override_alpha_range = {3, 1, 0x7F, 0x10};
    renderer->override_alpha_active = true;
    renderer->overlay_fog = {true, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f};
    renderer->plan = {{DrawPlanItem::kOverlay, 0, 5, false}, {DrawPlanItem::kScene, 0, 1, false}};
    draw();
    const auto draws = seen();
    // Surface 0 gives one draw, surfaces 2 and 3 two each because of their alpha test, and the
    // scene item one: 1 + 2 + 2 + 1 = 6. Surface 1 is hidden and surface 4 has no indices.
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[0].first, 0u);
    EXPECT_EQ(draws[0].scene.alpha_test, (std::array<float, 4>{-1, 0, 0, 0}));
    EXPECT_EQ(draws[0].scene.fog_colour, (std::array<float, 4>{0.5f, 0.25f, 0, 1}));
    EXPECT_EQ(draws[1].first, 12u);  // surface 1 is hidden
    // The last component is the replacement alpha plus one, 0x40 + 1 = 0x41, which leaves zero to
    // mean that the alpha is not replaced.
    EXPECT_EQ(draws[1].scene.alpha_test, (std::array<float, 4>{0x20, 0, 0, 0x41}));
    EXPECT_EQ(draws[2].scene.alpha_test, (std::array<float, 4>{0x20, 1, 0, 0x41}));
    EXPECT_EQ(draws[2].depth, "Create shadow depth state");
    EXPECT_EQ(draws[3].first, 18u);
    EXPECT_EQ(draws[3].scene.alpha_test, (std::array<float, 4>{0x10, 0, 0, 0x80}));
    EXPECT_EQ(draws[4].depth, "Create shadow depth state");
    // The scene item after the overlay run restores the scene state.
    EXPECT_EQ(draws[5].depth, "Create depth state");
    EXPECT_EQ(draws[5].scene.fog_colour, (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(draws[5].scene.alpha_test[3], 0.0f);

    // With indices the surface is no longer skipped, and its skin number is looked up although no
    // skins were given to this renderer.
    overlay.surfaces[4].index_count = 6;
    EXPECT_EQ(error_of([&] { draw(); }), "Overlay surface names a missing GPU skin");
}

}  // namespace scene_draw_plan_test
