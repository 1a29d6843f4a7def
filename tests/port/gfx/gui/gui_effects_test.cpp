/*
 * Checks the GUI renderer's full-screen effects from what they record, without comparing rendered
 * pixels. The renderer draws through a TapDevice, which keeps the vertices written, wrapped around
 * a RecordingDevice, which keeps calls, draws and their state. A test makes a target, which
 * empties both histories, runs an effect, then pairs drawn(n) with draws()[n]. The wide-background
 * tests add pictures from a temporary mod set and follow the renderer's texture cache through
 * hits, overflow and a device reset.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "display_settings.h"
#include "error_text.h"
#include "gui_renderer.h"
#include "mod_set.h"
#include "recording_device.h"
#include "tap_device.h"
#include "temp_dir.h"
#include "wide_mod_fixture.h"

namespace gui_effects_test {

using tovik::GuiDeviceVertex;
using tovik::GuiRenderer;
using tovik::test::error_of;
namespace gfx = tovik::gfx;

class GuiEffects : public tovik::test::DeviceLossReset {
protected:
    void SetUp() override {
        DeviceLossReset::SetUp();
        device = std::make_shared<gfx::RecordingDevice>();
        // The tap forwards to the recording device, and both are kept because one holds the
        // vertices and the other the draw state.
        tap = std::make_shared<tovik::test::TapDevice>(device);
        renderer = std::make_unique<GuiRenderer>(tap);
    }
    void TearDown() override {
        // The display aspect is a global setting that the wide tests change, so it is put back
        // before the base class cleans up.
        tovik::set_display_aspect(0);
        DeviceLossReset::TearDown();
    }
    // Makes a texture that can be drawn into and sampled. It also empties the call history and the
    // captured vertices, so whatever a test wants to check from earlier draws must be checked
    // before the next target is made.
    std::shared_ptr<gfx::Texture> make_target(std::uint32_t w, std::uint32_t h,
                                              std::uint32_t samples = 1) {
        gfx::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.format = gfx::format_bgra8;
        desc.bind = gfx::bind_render_target | gfx::bind_sampled;
        desc.samples = samples;
        gfx::TextureLabels labels;
        labels.create = "scene target";
        labels.target_view = "scene target view";
        labels.sampled_view = "scene view";
        auto t = device->create_texture(desc, nullptr, labels);
        device->forget_history();
        tap->writes.clear();
        return t;
    }
    // The vertices of the n-th draw since the history was last forgotten:
    // every effect pass writes its vertices once and draws them.
    std::vector<GuiDeviceVertex> drawn(std::size_t n) { return tap->writes.at(n); }
    // Gives the name a resource was created under, so tests can tell which one a draw used. Null
    // gives "none" and a kind not handled here gives "?".
    static std::string label(const gfx::Resource* r) {
        if (auto b = dynamic_cast<const gfx::RecordingBlendState*>(r)) return b->label;
        if (auto t = dynamic_cast<const gfx::RecordingTexture*>(r)) return t->name();
        if (auto s = dynamic_cast<const gfx::RecordingSamplerState*>(r)) return s->label;
        return r ? "?" : "none";
    }

    std::shared_ptr<gfx::RecordingDevice> device;
    std::shared_ptr<tovik::test::TapDevice> tap;
    std::unique_ptr<GuiRenderer> renderer;
};

TEST_F(GuiEffects, FadesAndBrightnessShadeTheWholeTarget) {
    auto target = make_target(640, 480);
    struct Case {
        const char* name;
        std::function<void()> call;
        // Empty where the effect should draw nothing; the blend name is then not looked at.
        std::vector<float> shades;  // one per draw
        const char* blend;
    };
    // Covers both sides of each threshold. Fade 0x100 and the product 11 * 11 = 121 change nothing
    // and must not draw, while 16 * 8 = 128 gives the smallest shade, 1 / 255. Brightness 0x180
    // lies 128 above 0x100, hence 128 / 255. The product 255 * 255 = 65025 ends at full shade.
    const std::vector<Case> cases = {
        {"fade 0x100", [&] { renderer->draw_fade(target, 640, 480, 0x100); }, {}, ""},
        {"fade 255",
         [&] { renderer->draw_fade(target, 640, 480, 255); },
         {1},
         "Create GUI fade blend state"},
        {"brightness 0x180",
         [&] { renderer->draw_brightness(target, 640, 480, 0x180); },
         {128.0f / 255},
         "Create GUI brightness blend state"},
        {"product 11 x 11",
         [&] { renderer->draw_brightness_product(target, 640, 480, 11, 11); },
         {},
         ""},
        {"product 16 x 8",
         [&] { renderer->draw_brightness_product(target, 640, 480, 16, 8); },
         {1.0f / 255},
         "Create GUI brightness blend state"},
        {"product 255 x 255",
         [&] { renderer->draw_brightness_product(target, 640, 480, 255, 255); },
         {1},
         "Create GUI brightness blend state"},
    };
    for (const Case& c : cases) {
        device->forget_history();
        tap->writes.clear();
        c.call();
        // Checked before the loop, which reads drawn(0) for its draw; no case expects more than
        // one.
        ASSERT_EQ(device->draws().size(), c.shades.size()) << c.name;
        for (const auto& d : device->draws()) {
            const auto v = drawn(0);
            ASSERT_EQ(v.size(), 6u);
            // The first and last of the six vertices are opposite corners, which together span the
            // whole 640 x 448 GUI area whatever the target's pixel size.
            EXPECT_EQ(v[0], (GuiDeviceVertex{-320, 224, 0, 0, c.shades[0], c.shades[0], c.shades[0],
                                             1, 0, 1}))
                << c.name;
            EXPECT_EQ(v[5].x, 320);
            EXPECT_EQ(v[5].y, -224);
            EXPECT_EQ(label(d.state.blend), c.blend) << c.name;
            // A white texture leaves the vertex shade unchanged.
            EXPECT_EQ(label(d.state.textures[0]), "Create GUI white texture");
            EXPECT_EQ(d.state.viewport, (std::array<float, 4>{0, 0, 640, 480}));
        }
    }
    // On a lost device the effect must return quietly instead of throwing.
    device->lose();
    EXPECT_EQ(error_of([&] { renderer->draw_fade(target, 640, 480, 255); }), "");
}

TEST_F(GuiEffects, VisionClearsChannelsTilesNoiseBandsAndBlurs) {
    auto target = make_target(640, 448);
    tovik::Texture noise;
    noise.width = noise.height = 2;
    // 2 x 2 texels of four bytes, the exact size the upload demands; the last case below cuts one
    // byte off.
    noise.rgba.assign(16, 0x40);
    tovik::VisionParams params;
    params.fbmsk = 0x00FF0000;  // blue
    params.noise_image = &noise;
    // 640 / 100 rounds up to 7 columns and 448 / 100 to 5 rows, which makes the 35 tiles that
    // draw_vision returns.
    params.tile_width = params.tile_height = 100;
    params.tile_alpha = 0.25f;
    params.band_top = 50;
    params.band_bottom = -50;
    params.band_alpha = 0.5f;
    EXPECT_EQ(renderer->draw_vision(target, 640, 448, params), 35u);
    const auto& draws = device->draws();
    // In order: the channel clear, the noise tiles, the band, and two blur passes.
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(label(draws[0].state.blend), "Create GUI channel restore blend state");
    // Bit 2 of a write mask is blue, so 0x4 confines the draw to the channel that fbmsk selects.
    EXPECT_EQ(dynamic_cast<const gfx::RecordingBlendState*>(draws[0].state.blend)
                  ->desc.targets[0]
                  .write_mask,
              0x4);
    EXPECT_EQ(draws[1].count, 35u * 6);
    EXPECT_EQ(label(draws[1].state.textures[0]), "Create vision noise texture");
    const auto tiles = drawn(1);
    // Seven tiles from -320 end at 380, and five rows down from 224 end at -276; the tiles are not
    // cut to fit the target.
    EXPECT_EQ(tiles.back().x, 380);  // the last column reaches past the edge
    EXPECT_EQ(tiles.back().y, -276);
    EXPECT_EQ(tiles.back().a, 0.25f);
    EXPECT_EQ(drawn(2)[0].y, 50);
    // The blur can't sample the target it draws to. It reads a copy of the scene, shrinks it into
    // a 256 x 256 buffer, and the last pass draws that buffer back over the scene.
    EXPECT_EQ(label(draws[3].state.targets[0]), "Create ScreenFxBuf");
    EXPECT_EQ(draws[3].state.viewport, (std::array<float, 4>{0, 0, 256, 256}));
    EXPECT_EQ(label(draws[3].state.textures[0]), "Create vision blur copy");
    EXPECT_EQ(label(draws[4].state.textures[0]), "Create ScreenFxBuf");
    EXPECT_EQ(label(draws[4].state.targets[0]), "scene target");

    // The noise image is uploaded once; a second frame reuses it.
    device->forget_history();
    // The count below needs the device's calls alone, so the captured vertices are left as they
    // are.
    renderer->draw_vision(target, 640, 448, params);
    EXPECT_EQ(std::count(device->calls().begin(), device->calls().end(),
                         "create_texture Create vision noise texture"),
              0);

    // The tile width is still 100, so the tiles are wanted but have no image.
    params.noise_image = nullptr;
    EXPECT_EQ(error_of([&] { renderer->draw_vision(target, 640, 448, params); }),
              "The vision noise tiles (0025ec20) without the noise image");
    // A zero width turns the tiles off. The missing image no longer matters, and the call gets as
    // far as the blur, which refuses a target with four samples.
    params.tile_width = 0;
    auto multisampled = make_target(640, 448, 4);
    EXPECT_EQ(error_of([&] { renderer->draw_vision(multisampled, 640, 448, params); }),
              "The vision blur (0037b770) on a multisampled target");
    tovik::Texture bad = noise;
    // One byte short of the 16 that a 2 x 2 image needs; the tile width is set again so that the
    // image is looked at.
    bad.rgba.resize(15);
    params.tile_width = 10;
    params.noise_image = &bad;
    EXPECT_EQ(error_of([&] { renderer->draw_vision(target, 640, 448, params); }),
              "Invalid vision noise image");
}

TEST_F(GuiEffects, WideSideFillMirrorsThePictureEdges) {
    auto target = make_target(1280, 720);
    renderer->draw_wide_fill(target, 1280, 720);
    EXPECT_TRUE(device->draws().empty());  // not wide without the setting
    renderer->wide_layout = true;
    // The wide path is set up by two things here: the renderer's own flag and the global display
    // aspect.
    tovik::set_display_aspect(tovik::kAspectWide);
    renderer->draw_wide_fill(target, 1280, 720);
    const auto& draws = device->draws();
    ASSERT_EQ(draws.size(), 3u);
    const auto picture = drawn(0);
    // A 4:3 picture 720 pixels high is 960 wide, which leaves 160 pixels on either side of 1280.
    // The picture therefore spans 160 / 1280 to 1120 / 1280 of the target.
    EXPECT_EQ(picture[0].u, 160.0f / 1280);
    EXPECT_EQ(picture[1].u, 1120.0f / 1280);
    EXPECT_EQ(picture[2].v, 1);
    EXPECT_EQ(label(draws[1].state.targets[0]), "Create wide fill image");
    const auto sides = drawn(2);
    // Two quads, one for each side, six vertices apiece.
    ASSERT_EQ(sides.size(), 12u);
    // The 160-pixel side is 80 GUI units wide, from -320 to -240, and covers 160 / 960 = 1/6 of
    // the picture. Its u falls from 1/6 at the screen edge to 0 at the picture, which mirrors the
    // image, and 0.45 darkens it.
    EXPECT_EQ(sides[0], (GuiDeviceVertex{-320, 224, 1.0f / 6, 0, 0.45f, 0.45f, 0.45f, 1, 0, 1}));
    EXPECT_EQ(sides[1].x, -240);
    EXPECT_EQ(sides[1].u, 0);
    // The right side mirrors the other way: u is 1 where it meets the picture and 5/6 at the
    // screen edge.
    EXPECT_EQ(sides[6].x, 240);
    EXPECT_EQ(sides[6].u, 1);
    EXPECT_EQ(sides[7].u, 1 - 1.0f / 6);
    EXPECT_EQ(label(draws[2].state.textures[0]), "Create wide fill image");

    device->forget_history();
    // 1024 x 768 is already 4:3, so no side is left to fill even with the wide settings on.
    auto square = make_target(1024, 768);
    renderer->draw_wide_fill(square, 1024, 768);
    EXPECT_TRUE(device->draws().empty());
    auto multisampled = make_target(1280, 720, 4);
    EXPECT_EQ(error_of([&] { renderer->draw_wide_fill(multisampled, 1280, 720); }),
              "The wide side fill on a multisampled target");
}

TEST_F(GuiEffects, FullTextureCopiesOpaquely) {
    auto target = make_target(320, 240);
    auto picture = make_target(64, 64);
    // A null picture is accepted and must not execute a single command list.
    renderer->draw_full_texture(target, 320, 240, nullptr);
    EXPECT_TRUE(device->executed().empty());
    renderer->draw_full_texture(target, 320, 240, picture.get());
    ASSERT_EQ(device->draws().size(), 1u);
    EXPECT_EQ(label(device->draws()[0].state.blend), "Create GUI opaque blend state");
    EXPECT_EQ(label(device->draws()[0].state.samplers[0]), "Create GUI sampler");
    EXPECT_EQ(drawn(0)[5].u, 1);
}

class GuiWideBackground : public GuiEffects {
protected:
    void SetUp() override {
        GuiEffects::SetUp();
        // 16:9, 21:9 and a 4:3 picture that is never drawn.
        const auto p = dir.path();
        // The sizes carry the aspect ratios: 64 / 36 is 16:9, 84 / 36 is 21:9 and 40 / 30 is 4:3.
        // The distinct widths also let a test tell which picture was uploaded.
        tovik::test::write_picture(p / "w169.png", 64, 36, {1, 2, 3}, {1, 2, 3});
        tovik::test::write_picture(p / "w219.png", 84, 36, {4, 5, 6}, {4, 5, 6});
        tovik::test::write_picture(p / "w43.png", 40, 30, {7, 8, 9}, {7, 8, 9});
    }
    void TearDown() override {
        // The mod set is installed globally, so it is removed here before later tests can find it.
        tovik::mods::install_mod_set(nullptr);
        GuiEffects::TearDown();
    }
    // Counts background uploads since the device's history was last forgotten, which includes
    // forgetting by make_target.
    std::uint64_t uploads() const {
        return std::count(device->calls().begin(), device->calls().end(),
                          "create_texture Create GUI wide background texture");
    }
    tovik::test::TempDir dir;
};

TEST_F(GuiWideBackground, DrawsTheNearestPictureFullHeightAndCentred) {
    auto target = make_target(2560, 1080);
    renderer->wide_layout = true;
    EXPECT_FALSE(renderer->draw_wide_background("menu.tdx", target, 2560, 1080));  // no mods
    const auto p = dir.path();
    // "menu" offers all three shapes to choose from, while "loading" has just the 4:3 one, which
    // is no use as a wide background.
    tovik::test::install_wide_mod_set(p, {{"menu", {p / "w169.png", p / "w219.png", p / "w43.png"}},
                                          {"loading", {p / "w43.png"}}});
    renderer->wide_layout = false;
    EXPECT_FALSE(renderer->draw_wide_background("menu.tdx", target, 2560, 1080));
    renderer->wide_layout = true;
    EXPECT_FALSE(renderer->draw_wide_background("title.tdx", target, 2560, 1080));  // no entry
    EXPECT_FALSE(renderer->draw_wide_background("loading.x", target, 2560, 1080));  // only 4:3
    auto square = make_target(1024, 768);
    EXPECT_FALSE(renderer->draw_wide_background("menu.tdx", square, 1024, 768));
    EXPECT_TRUE(device->draws().empty());
    EXPECT_EQ(renderer->wide_background_draws, 0u);

    struct Case {
        std::uint32_t width, height;
        // 2520 of 2560 pixels leave 20 on each side, and 20 * 640 / 2560 is 5 units, hence -315
        // and 315.
        float x0, x1;  // GUI units
        const char* picture;
    };
    // 2560 x 1080 takes the 21:9 picture, 2520 pixels wide at x 20; 1280 x
    // 720 the 16:9 one, exactly full width.
    for (const Case& c :
         {Case{2560, 1080, -315, 315, "w219"}, Case{1280, 720, -320, 320, "w169"}}) {
        // A new target per case empties the histories, so the single draw and drawn(0) belong to
        // this case.
        auto wide = make_target(c.width, c.height);
        // The entry is named "menu", so this also shows that letter case and the extension are
        // ignored in the lookup.
        ASSERT_TRUE(renderer->draw_wide_background("MENU.tdx", wide, c.width, c.height))
            << c.picture;
        ASSERT_EQ(device->draws().size(), 1u) << c.picture;
        const auto& d = device->draws()[0];
        EXPECT_EQ(label(d.state.targets[0]), "scene target");
        EXPECT_EQ(d.state.viewport, (std::array<float, 4>{0, 0, float(c.width), float(c.height)}));
        EXPECT_EQ(label(d.state.blend), "Create GUI opaque blend state");
        EXPECT_EQ(label(d.state.samplers[0]), "Create GUI sampler");
        EXPECT_EQ(label(d.state.textures[0]), "Create GUI wide background texture");
        const auto* texture = dynamic_cast<const gfx::RecordingTexture*>(d.state.textures[0]);
        ASSERT_NE(texture, nullptr);
        // The texture's width identifies the picture chosen: 84 for the 21:9 one, 64 for the 16:9
        // one.
        EXPECT_EQ(texture->desc().width, c.picture == std::string("w219") ? 84u : 64u);
        const auto v = drawn(0);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0], (GuiDeviceVertex{c.x0, 224, 0, 0, 1, 1, 1, 1, 0, 1})) << c.picture;
        EXPECT_EQ(v[5], (GuiDeviceVertex{c.x1, -224, 1, 1, 1, 1, 1, 1, 0, 1})) << c.picture;
    }
    EXPECT_EQ(renderer->wide_background_draws, 2u);
    // One cached texture for each of the two pictures drawn; the refused calls above added none.
    EXPECT_EQ(renderer->wide_backgrounds.size(), 2u);

    // A picture already on the device is not uploaded again.
    device->forget_history();
    EXPECT_TRUE(renderer->draw_wide_background("menu", target, 2560, 1080));
    EXPECT_EQ(uploads(), 0u);
    EXPECT_EQ(renderer->wide_background_draws, 3u);

    // On a lost device even a cached picture is refused, and the draw counter stays where it was.
    device->lose();
    EXPECT_FALSE(renderer->draw_wide_background("menu", target, 2560, 1080));
    EXPECT_EQ(renderer->wide_background_draws, 3u);
}

TEST_F(GuiWideBackground, ANinthPictureEmptiesTheCache) {
    const auto p = dir.path();
    tovik::test::WideEntries entries;  // each entry decodes its own picture
    // The nine entries name the same file but are cached separately, so the cache fills by entry
    // and not by file.
    for (int i = 0; i < 9; ++i) entries.push_back({"bg" + std::to_string(i), {p / "w169.png"}});
    tovik::test::install_wide_mod_set(p, entries);
    renderer->wide_layout = true;
    // Made once before the loop: another target would clear the calls that uploads() adds up over
    // the whole test.
    auto target = make_target(1280, 720);
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(renderer->draw_wide_background("bg" + std::to_string(i), target, 1280, 720));
    EXPECT_EQ(renderer->wide_backgrounds.size(), 8u);
    EXPECT_EQ(uploads(), 8u);
    ASSERT_TRUE(renderer->draw_wide_background("bg8", target, 1280, 720));
    // The cache holds eight. The ninth picture clears it before going in, so it is alone there.
    EXPECT_EQ(renderer->wide_backgrounds.size(), 1u);
    // The first picture was dropped with the rest and comes back.
    ASSERT_TRUE(renderer->draw_wide_background("bg0", target, 1280, 720));
    EXPECT_EQ(renderer->wide_backgrounds.size(), 2u);
    // Eight first uploads, one for bg8 and one more for bg0, which had been dropped.
    EXPECT_EQ(uploads(), 10u);

    // A device reset releases them.
    renderer->reset_device(device);
    EXPECT_TRUE(renderer->wide_backgrounds.empty());
}

}  // namespace gui_effects_test
