/*
 * Tests how weapon figures become GUI draw batches, when their textures are installed, and where
 * their lights come from. Guns joins a model library, two decoded textures and the figure code,
 * and its install callback records what it is given, so a test can check the emitted GuiDrawList
 * together with the installs. Its tests add a model, draw it through the weapon display or the HUD
 * preview, then compare batches or error text. The last two tests do without Guns: one runs the
 * overlay texture sync through successive map changes, the other reads light tables from a small
 * disc image.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "disc_test_support.h"
#include "error_text.h"
#include "figure_scene.h"
#include "gui_figure_view.h"
#include "gui_triangles.h"
#include "gui_widget.h"
#include "gun_model.h"
#include "gun_part_fixture.h"
#include "ie_draw_state.h"
#include "iso_fixture.h"
#include "play_gui_figures.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "weapon_model_library.h"

namespace play_gui_figures_test {

using namespace tovik;
using tovik::test::error_of;

// The level's weapon models with two decoded gun textures, and the figures
// recording what they install.
struct Guns {
    // Declaration order matters: library takes the address of database, and view those of library
    // and textures. These pointers and the captured this tie the fixture to one address, so a copy
    // would still refer to the original.
    WeaponDatabase database;
    WeaponModelLibrary library{&database, {}, std::vector<std::uint8_t>(64, 0xE7)};
    std::vector<Texture> textures{decode_tdx(test::true_colour_tdx(3)), decode_tdx(test::true_colour_tdx(4))};
    WeaponModelView view{&library, &textures, ""};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> installed;  // id, first texel
    PlayGuiFigures figures{[this](std::uint32_t id, const Texture& image) {
                               // An image without texels is recorded as 0, because reading rgba[0]
                               // of an empty vector is undefined.
                               installed.emplace_back(id, image.rgba.empty() ? 0 : image.rgba[0]);
                           },
                           mods::light_rig_or_default(std::nullopt), nullptr};
    IeDrawState state;

    std::uint32_t add(std::int16_t texture, std::uint16_t program = 8) {
        test::GunPartFixture part(std::vector<test::SkmChunkSpec>{test::GunPartFixture::spec(program)},
                                  figure_scene::resting_gun());
        // The texture id must be in the model bytes before add_model gets them. The cast keeps the
        // 16-bit pattern of a negative id.
        gun_store_u16(part.model, 0x3C0, static_cast<std::uint16_t>(texture));
        return library.add_model(part.model, std::make_shared<const std::vector<std::uint8_t>>(part.hog));
    }
    // Every call starts a fresh list, so its batch count belongs to this draw alone, while
    // installed keeps growing across calls. With no matrix given, the preview uses the top matrix
    // of state.
    GuiDrawList preview(std::uint32_t handle, std::uint8_t alpha = 0x80,
                        const std::optional<ConsoleMatrix>& matrix = std::nullopt) {
        GuiDrawList list;
        figures.draw_hud_weapon_preview(list, &state, handle, view, matrix, alpha);
        return list;
    }
};

TEST(PlayGuiFigures, ThePauseMenusWeaponDisplayDrawsThroughTheFigureCode) {
    Guns g;
    const std::uint32_t handle = g.add(1);
    gui::Widget widget;
    widget.type = 26;
    widget.name = "weapon";
    widget.rect = {0, 100, 200, 100};
    gui::store_new_record(widget.data.weapon_display);
    widget.data.weapon_display->model = static_cast<std::int32_t>(handle);
    // Marks the top matrix with a known value; the expected view below is computed from the same
    // matrix.
    g.state.top_matrix()[12] = 5.0F;

    GuiFigureHost& host = g.figures.figure_host(g.view);
    const GuiWeaponModels& models = g.figures.weapon_models(g.view);
    GuiDrawList first;
    draw_gui_weapon_display(host, &models, first, &g.state, widget);
    // An ASSERT, because batches[0] below must not be read from an empty list.
    ASSERT_EQ(first.batches.size(), 1U);
    const GuiBatch& batch = first.batches[0];
    EXPECT_EQ(batch.flush, 0x3836B0U);
    EXPECT_EQ(batch.flags, 1U);
    // The slot is 0x80000000 plus the gun's texture id, so id 1 gives 0x80000001. The install
    // callback receives the same number.
    EXPECT_EQ(batch.slot, 0x80000001U);
    EXPECT_EQ(batch.texture_flags, 0x20U);
    // The expected matrix is computed from the same rectangle and orientation instead of being
    // written out; the batch has to carry entry 2 of the result.
    const GuiModelView view = compute_gui_model_view(g.state.top_matrix(), widget.rect, {-1, -1, -1, -1},
                                                     {1, 1, 1, 1}, widget.data.weapon_display->orientation, 0.0F);
    EXPECT_EQ(batch.matrix, view.matrices[2]);
    ASSERT_EQ(batch.vertices.size(), 3U);
    // One strip of three vertices is a single triangle, which is why the device list below also
    // holds three.
    EXPECT_EQ(batch.strips, std::vector<std::int32_t>{3});
    for (const GuiVertex& v : batch.vertices) {
        EXPECT_EQ(v.a, 128);
        EXPECT_EQ(v.w, 1.0F);
        EXPECT_GE(v.s, 2048.0F);
    }
    // The renderer's triangulation takes it as a plain triangle batch.
    std::vector<GuiDeviceVertex> device;
    gui_triangles(batch, nullptr, device);
    EXPECT_EQ(device.size(), 3U);
    // Drawn again: the same batch, the texture installed once.
    GuiDrawList second;
    // What has been installed is remembered in figures and not in the draw list, so a new list
    // with the same host adds no install.
    draw_gui_weapon_display(host, &models, second, &g.state, widget);
    ASSERT_EQ(second.batches.size(), 1U);
    EXPECT_EQ(second.batches[0].vertices, batch.vertices);
    ASSERT_EQ(g.installed.size(), 1U);
    EXPECT_EQ(g.installed[0].first, 0x80000001U);
    EXPECT_EQ(g.installed[0].second, g.textures[1].rgba[0]);

    // A reload of the level's weapon models installs it again.
    g.library.register_texture({"OTHER.TDX", 0, 0}, test::true_colour_tdx(5));
    GuiDrawList third;
    draw_gui_weapon_display(host, &models, third, &g.state, widget);
    EXPECT_EQ(g.installed.size(), 2U);

    // The loadout's weapon boxes ask the runtime for their model.
    widget.data.figure_callback = kAttachedWeaponBoxCallback;
    // The host was obtained without a GUI runtime, so this callback has to raise instead of
    // drawing.
    EXPECT_EQ(error_of([&] { draw_gui_character_display(host, &models, third, &g.state, widget); }),
              "002bf4b0: the loadout weapon box without the GUI runtime");
}

TEST(PlayGuiFigures, TheHudPreviewTakesTheMatrixAndAlphaItIsGiven) {
    Guns g;
    // Both guns use texture 0 and differ in their program: lit has the default 8, flare has 12.
    const std::uint32_t lit = g.add(0);
    const std::uint32_t flare = g.add(0, 12);
    g.state.top_matrix()[13] = 7.0F;
    struct Case {
        std::uint32_t handle;
        std::uint8_t alpha;
        std::int32_t expected_alpha;
        std::int32_t grey;  // -1: lit
    };
    // The lit gun passes alpha through, 0x80 as 128 and 0x40 as 64. The flare gives 127 for 0x80
    // but 64 for 0x40, and its red is 127 at either alpha.
    for (const Case& c : {Case{lit, 0x80, 128, -1}, Case{flare, 0x80, 127, 127}, Case{lit, 0x40, 64, -1},
                          Case{flare, 0x40, 64, 127}}) {
        SCOPED_TRACE(std::to_string(c.handle) + " " + std::to_string(c.alpha));
        const GuiDrawList list = g.preview(c.handle, c.alpha);
        ASSERT_EQ(list.batches.size(), 1U);
        EXPECT_EQ(list.batches[0].matrix, g.state.top_matrix());
        EXPECT_EQ(list.batches[0].slot, 0x80000000U);
        for (const GuiVertex& v : list.batches[0].vertices) {
            EXPECT_EQ(v.a, c.expected_alpha);
            // A lit gun has no single expected grey, so -1 skips the colour check.
            if (c.grey >= 0) {
                EXPECT_EQ(v.r, c.grey);
            }
        }
    }
    EXPECT_EQ(g.installed.size(), 1U);  // both guns share texture 0
    ConsoleMatrix given = kConsoleIdentity;
    given[0] = 2.0F;
    // The given matrix replaces the one in state, whose element 13 is still 7. Using at(0) turns
    // an empty list into an exception instead of undefined behaviour.
    EXPECT_EQ(g.preview(lit, 0x80, given).batches.at(0).matrix, given);
    // Handle 0 means no model and draws nothing, whereas an unknown handle such as 99 raises in
    // the next test.
    EXPECT_TRUE(g.preview(0).batches.empty());
}

TEST(PlayGuiFigures, PreviewErrorsNameTheRoutine) {
    Guns g;
    // Adding the model succeeds; its texture id is compared with the decoded textures when it is
    // drawn. With two textures the valid ids are 0 and 1.
    const std::uint32_t past = g.add(2);  // two textures are decoded
    EXPECT_EQ(error_of([&] { g.preview(past); }),
              "003836b0: model " + std::to_string(past) + " part 0 texture id 2 not decoded");
    const std::uint32_t program = g.add(0, 4);  // a program the port does not draw
    EXPECT_EQ(error_of([&] { g.preview(program); }),
              "003836b0: model " + std::to_string(program) + " part 0 runs a WX1 program that is not hosted");
    EXPECT_EQ(error_of([&] { g.preview(99); }), "003836b0: weapon model handle 99 is not loaded");
    // The same handle now gives another message, so the missing texture list is noticed before the
    // part's texture id is looked at.
    g.view.gun_textures = nullptr;
    EXPECT_EQ(error_of([&] { g.preview(past); }),
              "003836b0: the HUD weapon preview without decoded gun textures (--textured)");
    // None of the failed draws got as far as installing a texture.
    EXPECT_TRUE(g.installed.empty());

    // The model the HUD shows.
    const std::uint32_t loaded = g.add(0);
    struct Case {
        std::uint32_t handle;
        std::uint64_t index;
        const WeaponModelLibrary* library;
        std::string result;
    };
    // A non-zero handle is returned as it is if loaded, and 77 raises because it is not. Handle 0
    // falls back to the table entry at index. Index 7 answers 0 even without a library, while
    // index 8 raises.
    for (const Case& c :
         {Case{0, 7, nullptr, "0"}, Case{loaded, 0, &g.library, std::to_string(loaded)},
          Case{0, 0, nullptr, "002593b0: the weapon table *004ffd30 + b8 without the weapon models"},
          Case{0, 8, &g.library, "002593b0: weapon table entry 8 past db+b8's seven"},
          Case{0, 3, &g.library, "0"},  // an empty table entry
          Case{77, 0, &g.library, "002593b0: weapon model handle 77 is not loaded"}}) {
        // The result or the exception text ends up in one string, so a single expected column
        // serves both outcomes. error_of would lose the returned handle.
        std::string got;
        try {
            got = std::to_string(weapon_preview_model(c.handle, c.index, c.library, "002593b0"));
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.result) << c.handle << " " << c.index;
    }
}

}  // namespace play_gui_figures_test

namespace play_gui_figures_test {

TEST(PlayGuiFigures, TheOverlaysTexturesFollowTheirOwners) {
    const Texture a = decode_tdx(test::true_colour_tdx(1));
    const Texture b = decode_tdx(test::true_colour_tdx(2));
    std::vector<std::string> calls;
    // Both callbacks write to one list, which makes the order of removals and installs part of the
    // check.
    const auto install = [&](std::uint32_t id, const Texture&) { calls.push_back("+" + std::to_string(id)); };
    const auto remove = [&](std::uint32_t id) { calls.push_back("-" + std::to_string(id)); };
    OverlayTextureState state;
    std::map<std::uint32_t, Texture> handed{{0x90200000u, a}, {0x90200001u, b}};
    std::map<std::int32_t, Texture> decorators{{16, a}};

    sync_overlay_textures(state, &handed, decorators, install, remove);
    const auto id = [](std::uint32_t n) { return std::to_string(0x90200000u + n); };
    // A std::map is walked in key order, so id 0 comes before id 1. Decorators follow, installed
    // under their own keys.
    EXPECT_EQ(calls, (std::vector<std::string>{"+" + id(0), "+" + id(1), "+16"}));
    calls.clear();
    // Nothing changed: nothing is installed again.
    sync_overlay_textures(state, &handed, decorators, install, remove);
    EXPECT_TRUE(calls.empty());
    // One handed texture left, one came; a decorator texture was added.
    handed.erase(0x90200000u);
    handed.emplace(0x90200002u, a);
    decorators.emplace(17, b);
    sync_overlay_textures(state, &handed, decorators, install, remove);
    // Handed textures are compared one by one, so id 1 is left alone. A changed decorator map is
    // installed whole, so 16 is repeated beside the new 17. The removal comes first.
    EXPECT_EQ(calls, (std::vector<std::string>{"-" + id(0), "+" + id(2), "+16", "+17"}));
    calls.clear();
    // Without a handed map the installed ones stay.
    sync_overlay_textures(state, nullptr, decorators, install, remove);
    EXPECT_TRUE(calls.empty());
    // A null map is not treated as an empty one: nothing is removed, and the state still lists ids
    // 1 and 2.
    EXPECT_EQ(state.handed_installed, (std::set<std::uint32_t>{0x90200001u, 0x90200002u}));
}

}  // namespace play_gui_figures_test

namespace play_gui_figures_test {

// A disc whose FRONTEND folder holds MANLIGHT.TXT but no GUNLIGHT.TXT.
TEST(PlayGuiFigures, TheLightTablesComeFromTheDiscOrTheBuiltInRig) {
    if (!disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image";
    // A table with one light under one key, hence the count of 1 below. Its 3 4 0 is the direction
    // traced in the last check.
    const std::string man = "LIGHTS\nname num type ...\n"
                            "key 1, x DIRECT 0 0 0  1 1 1  3 4 0  9 9 9,  1 0.5 0.25, 0.5\n"
                            "END\n";
    // Declared before the image, so it is destroyed after the image has been closed.
    disc_test::TempDir dir;
    const auto iso = disc_test::make_iso(dir.path(), "lights",
                                         {{"GAMEDATA/FRONTEND/MANLIGHT.TXT", disc_test::bytes_of(man)},
                                          {"GAMEDATA/COMMON/OTHER.TXT", disc_test::bytes_of("x")}});
    disc_test::OpenImage image(iso);
    const FigureLights lights = load_figure_lights(image.image);
    // Builds the rig straight from the same text, with nullopt for the absent gun table, so a
    // match shows that the disc's text reached the builder unchanged.
    const mods::FigureLightRigs expected = mods::build_light_rig(man, std::nullopt);
    EXPECT_EQ(lights.man.count, 1U);
    EXPECT_EQ(lights.man.directions, expected.character.directions);
    EXPECT_EQ(lights.man.colours, expected.character.colours);
    EXPECT_EQ(lights.gun.directions, mods::light_rig_or_default(std::nullopt).directions);
    EXPECT_EQ(lights.gun.count, expected.weapon.count);
    // The loadout figure's lights: x and y of every direction turned round.
    for (std::size_t i = 0; i < 4; ++i) {
        // All four slots are compared although count is 1, so unused slots must follow the same
        // rule. A zero component passes because -0.0F equals 0.0F. Since z keeps its sign, this is
        // a half turn about the z axis.
        EXPECT_EQ(lights.turned_man.directions[i][0], -lights.man.directions[i][0]);
        EXPECT_EQ(lights.turned_man.directions[i][1], -lights.man.directions[i][1]);
        EXPECT_EQ(lights.turned_man.directions[i][2], lights.man.directions[i][2]);
    }
    EXPECT_EQ(lights.turned_man.colours, lights.man.colours);
    // (3, 4, 0) has length 5, so x has size 3 / 5 = 0.6. The built rig holds -0.6, and the turn
    // makes it 0.6.
    EXPECT_FLOAT_EQ(lights.turned_man.directions[0][0], 0.6F);  // the table's (3, 4, 0) built and turned
}

}  // namespace play_gui_figures_test
