/*
 * Builds the GUI's loadout, stats and roster figures from a test scene and checks the resulting
 * draw batches, printed lines and error texts. The first tests call the build and draw functions
 * directly: a build fills a FigureModel inside the overlay, and a draw turns its skinned parts and
 * held guns into batches of a GuiDrawList. The later ones reach the same painters through widgets,
 * which need a screen record and, for roster and stats, builder callbacks. Scene collects the
 * installed texture ids and printed lines, so a fresh Scene is what keeps one case's counts out of
 * the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "figure_scene.h"
#include "figure_builder.h"
#include "field_of_view.h"
#include "gui_figure_view.h"
#include "gui_renderer.h"
#include "ie_draw_state.h"
#include "gui_widget.h"
#include "gui_widget_records.h"
#include "gun_model.h"
#include "gun_model_records.h"
#include "gun_part_fixture.h"
#include "play_gui_character_figures.h"
#include "recording_device.h"
#include "solo_actor_animation.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "weapon_model_library.h"

namespace play_gui_character_figures_test {

using namespace tovik;
using tovik::test::error_of;

using figure_scene::kBones;
using figure_scene::kGunNode;
using figure_scene::Scene;
using figure_scene::idle_manifest;

// Sets each slot to -1, the value the drawing code reports as "none attached". Index 0 is an
// ordinary attach point, and the tests then write an item number only into the points they need.
FigureSlotRecord empty_slots() {
    FigureSlotRecord slots;
    slots.fill(-1);
    return slots;
}

// The slot number moves a figure's ids by 0x10000: roster slot 1 starts at 0x90410000 and slot 3
// at 0x90430000, so the parts of neighbouring figures do not overwrite each other's textures. The
// roster cases also start their idle at different phases, 0.6 and 0.8, while loadout and stats
// start at 0.
TEST(PlayGuiCharacterFigures, EachSlotTakesItsTextureIdsAndIdlePhase) {
    struct Case {
        const char* figure;
        bool roster_shown;
        std::uint64_t slot;
        std::uint32_t first_id;
        float phase;
    };
    const Case cases[] = {
        {"loadout", false, 0, 0x90000000u, 0.0F},
        {"stats", false, 2, 0x90120000u, 0.0F},
        {"roster", true, 1, 0x90410000u, 0.6F},
        {"roster", true, 3, 0x90430000u, 0.8F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.figure) + " " + std::to_string(c.slot));
        Scene s;
        s.overlay.roster_shown = c.roster_shown;
        // Compared as std::string because == on two const char pointers would compare addresses.
        // The loadout has its own build call; the other two share one call, and
        // overlay.roster_shown decides whether the roster or the stats array receives the figure.
        if (std::string(c.figure) == "loadout")
            build_loadout_figure(s.overlay, s.parts());
        else
            draw_scores_slot_figure(s.overlay, s.parts(), c.slot);
        const FigureModel& figure = std::string(c.figure) == "loadout" ? s.overlay.loadout
                                    : c.roster_shown                   ? s.overlay.roster[c.slot]
                                                                       : s.overlay.stats[c.slot];
        // Has to stop the case on failure, since figure.character is dereferenced below.
        ASSERT_TRUE(figure.built);
        EXPECT_EQ(figure.rebuild, 0);
        // Ids are counted by part, not by image: part 1 has no image but still keeps first_id + 1,
        // so part 2 stays at first_id + 2.
        EXPECT_EQ(figure.texture_ids, (std::vector<std::uint32_t>{c.first_id, c.first_id + 1, c.first_id + 2}));
        // Only the parts with an image install one.
        EXPECT_EQ(s.installed, (std::vector<std::uint32_t>{c.first_id, c.first_id + 2}));
        const AnimationController& controller = figure.character->model().controller();
        // The idle request may still be waiting in the queue or may already be active, so the
        // active list is used when it has records and the queue otherwise.
        const std::vector<ControllerRecord>& records =
            controller.active.empty() ? controller.queued : controller.active;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().request.node, 1U);
        EXPECT_EQ(records.back().request.start_phase, c.phase);
        EXPECT_EQ(records.back().request.fade_in, s.manifest.default_crossfade);
    }
}

// A refused build must leave its figure unbuilt, and the first case also shows that the parts are
// compared before any texture is installed. The roster_shown flag set midway stays set, which is
// why the last case looks at roster[0] and not at stats[0].
TEST(PlayGuiCharacterFigures, ABuildThatDoesNotFitChangesNothing) {
    Scene s;
    EXPECT_EQ(error_of([&] {
                  // Two image flags against a figure of three parts.
                  FigureParts p = s.parts({true, true});
                  build_loadout_figure(s.overlay, std::move(p));
              }),
              "002c1100: the figure's part images differ from its parts");
    EXPECT_TRUE(s.installed.empty());
    EXPECT_FALSE(s.overlay.loadout.built);

    EXPECT_EQ(error_of([&] {
                  FigureParts p = s.parts();
                  auto overrides = std::make_shared<mods::CharacterModelOverrides>();
                  // Two entries for three parts. Both are null pointers, yet the count alone is
                  // enough for the refusal.
                  overrides->lods[0].resize(2);
                  p.replacements = overrides;
                  draw_scores_slot_figure(s.overlay, std::move(p), 1);
              }),
              "0035d430: the figure's model replacements differ from its parts (132md3)");
    EXPECT_FALSE(s.overlay.stats[1].built);

    s.overlay.roster_shown = true;
    // The slots run from 0 to 3, so 4 is the first one outside.
    EXPECT_EQ(error_of([&] { draw_scores_slot_figure(s.overlay, s.parts(), 4); }),
              "0035d430: scores display slot outside four players");
    for (const FigureModel& figure : s.overlay.roster) EXPECT_FALSE(figure.built);

    // This manifest lacks the idle motion. It is put in place before s.parts() is called in the
    // lambda below, so the build meets it.
    s.manifest = idle_manifest(false);
    s.installed.clear();
    EXPECT_EQ(error_of([&] { draw_scores_slot_figure(s.overlay, s.parts(), 0); }),
              "002a47e0: the player's motion set has no \"DATA_ID_CasualStand\" (004ac600)");
    EXPECT_FALSE(s.overlay.roster[0].built);
}

// Follows the skinned mesh into the batches: one batch for a drawn part, three indices for a
// triangle, the light already worked into the vertex colour. Part 1 is the strap, drawn only when
// point 2 or point 5 holds a weapon.
TEST(PlayGuiCharacterFigures, PartsBecomeLitBatchesAndTheStrapNeedsAStrapWeapon) {
    Scene s;
    build_loadout_figure(s.overlay, s.parts());
    FigureModel& figure = s.overlay.loadout;
    ConsoleMatrix camera = figure_projection();
    GuiDrawList list;
    EXPECT_EQ(draw_figure_model(s.overlay, list, figure, std::nullopt, camera, s.overlay.lights.man, empty_slots(),
                                nullptr, 0x2BFA90),
              " none attached");
    EXPECT_EQ(figure.frames, 1U);
    // Points 2 and 5 empty: the strap (part 1) stays out.
    ASSERT_EQ(list.batches.size(), 2U);
    const std::vector<SkinnedPart>& posed = figure.character->skinned_parts();
    // Batch number and part number drift apart once the strap is left out: batch 1 is part 2, so
    // its texture id is 0x90000002.
    const std::size_t drawn_parts[] = {0, 2};
    for (std::size_t b = 0; b < 2; ++b) {
        const GuiBatch& batch = list.batches[b];
        const std::size_t p = drawn_parts[b];
        EXPECT_EQ(batch.flush, 0x2BFA90U);
        EXPECT_EQ(batch.clip_matrix, camera);
        EXPECT_TRUE(batch.own_clip);
        EXPECT_EQ(batch.texture_flags, 0x20U);
        EXPECT_EQ(batch.slot, 0x90000000U + p);
        // Parts 0 and 2 both have an image, which gives flag 1; the imageless strap's batch
        // further down has 0.
        EXPECT_EQ(batch.flags, 1U);
        const SkmMesh& mesh = posed[p].mesh;
        ASSERT_EQ(batch.indices.size(), 3 * mesh.triangles.size());
        // The whole index list is a single strip entry, whose length is three times the triangle
        // count.
        EXPECT_EQ(batch.strips, std::vector<std::int32_t>{static_cast<std::int32_t>(batch.indices.size())});
        for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
            for (std::size_t k = 0; k < 3; ++k) {
                const auto v = static_cast<std::size_t>(mesh.triangles[t][k]);
                // The batch keeps the mesh's own vertex numbering, which is what allows
                // batch.vertices[v] to be compared with mesh.vertices[v]. A vertex shared by
                // several triangles is simply checked again.
                ASSERT_EQ(batch.indices[3 * t + k], v);
                const GuiVertex& out = batch.vertices[v];
                const auto& in = mesh.vertices[v];
                EXPECT_EQ(out.x, in[0]);
                EXPECT_EQ(out.z, in[2]);
                EXPECT_EQ(out.w, 1.0F);
                // The expected colour comes from the same lighting function, fed with elements 4
                // to 6 of the mesh vertex, so the test does not depend on the light values
                // themselves. Alpha is not lit and stays at 128.
                const std::array<std::int32_t, 3> colour =
                    mods::light_vertex_colour(s.overlay.lights.man, {in[4], in[5], in[6]}, 255.0F);
                EXPECT_EQ(out.r, colour[0]);
                EXPECT_EQ(out.b, colour[2]);
                EXPECT_EQ(out.a, 128);
                // Texture coordinates are shifted by 2048: 0.25 in the mesh is expected as 2048.25
                // in the batch.
                EXPECT_EQ(out.s, in[8] + 2048.0F);
                EXPECT_EQ(out.t, in[9] + 2048.0F);
                // The word carries the bits of the float 1.0, 0x3F800000, and not the integer 1.
                EXPECT_EQ(out.extra_word, std::bit_cast<std::uint32_t>(1.0F));
            }
        }
    }
    // A weapon on the strap brings it back; its batches stay in the list
    // when the guns then fail for want of the weapon models.
    FigureSlotRecord strap = empty_slots();
    // Item 9 needs no weapon record here, because the missing model library is reported before any
    // record is looked up.
    strap[5] = 9;
    GuiDrawList with_strap;
    EXPECT_EQ(error_of([&] {
                  draw_figure_model(s.overlay, with_strap, figure, std::nullopt, camera, s.overlay.lights.man, strap,
                                    nullptr, 0x2BFA90);
              }),
              "003870c0: the loadout figure's attached weapons without --weapon-models");
    // The strap returns in part order, between body and head, so it is batch 1 and not the last
    // one.
    ASSERT_EQ(with_strap.batches.size(), 3U);
    EXPECT_EQ(with_strap.batches[1].slot, 0x90000001U);
    EXPECT_EQ(with_strap.batches[1].flags, 0U);  // no image for the strap
    // The frame is counted even though this draw ended in an error at the guns.
    EXPECT_EQ(figure.frames, 2U);
}

// Supplies one missing thing at a time and expects the next error: model library, decoded
// textures, combat session, attach points, weapon record, loaded model, and last the point itself.
// Changing the order of these checks in the drawing code changes which message is reported first.
TEST(PlayGuiCharacterFigures, GunsNeedTheirServicesInOrder) {
    Scene s;
    build_loadout_figure(s.overlay, s.parts());
    FigureSlotRecord slots = empty_slots();
    slots[0] = 5;
    // Captures the scene by reference, so a repair made between two calls is seen by the next one,
    // and starts with an empty list on each call.
    const auto guns = [&] {
        GuiDrawList list;
        return figure_attach_points(s.overlay, list, s.overlay.loadout, kConsoleIdentity, s.overlay.lights.man,
                                    slots, 0x2BFA90);
    };
    EXPECT_EQ(error_of(guns), "003870c0: the loadout figure's attached weapons without --weapon-models");
    s.overlay.gun_services.view.library = &s.library;
    EXPECT_EQ(error_of(guns),
              "003870c0: the loadout figure's attached weapons without decoded gun textures (--textured)");
    s.overlay.gun_services.view.gun_textures = &s.gun_textures;
    EXPECT_EQ(error_of(guns), "0038e100: the loadout figure's attach points without the combat session");
    s.serve_guns();
    // The service exists here but has no points to give, which has its own message, different from
    // that of a missing service. The next serve_guns() puts the working one back.
    s.overlay.gun_services.player_attach_points = [] { return static_cast<const AttachSet*>(nullptr); };
    EXPECT_EQ(error_of(guns), "0038e100: the player's attach points are not built (no hard mesh)");
    s.serve_guns();
    EXPECT_EQ(error_of(guns), "003870c0: a null weapon record 5 in the figure's +2470 table");
    // The record for item 5 now exists, but its handle names no loaded model; add_gun(5) then
    // supplies one that is loaded.
    s.weapon_models[5] = 77;
    EXPECT_EQ(error_of(guns), "003870c0: weapon model handle 77 is not loaded");
    s.add_gun(5);
    // A point the hard mesh never wrote leaves that gun off the figure, and
    // the screen goes on; the line is said once, however many frames draw.
    s.points[0].present = 0;
    std::vector<std::string> said;
    s.overlay.print = [&said](const std::string& line) { said.push_back(line); };
    EXPECT_EQ(guns(), " point 0 item 5 (no point)");
    EXPECT_EQ(guns(), " point 0 item 5 (no point)");
    ASSERT_EQ(said.size(), 1U);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test.
    // What follows the prefix is left open, and the line is printed if the test fails.
    EXPECT_EQ(said[0].rfind("0038e100: the figure's attach point 0 holds model ", 0), 0U) << said[0];
}

// Places a gun on point 0, then shifts that point and checks that the gun's vertices move along
// the posed node's axis.
TEST(PlayGuiCharacterFigures, HeldGunsFollowTheirAttachPoints) {
    Scene s;
    s.serve_guns();
    build_loadout_figure(s.overlay, s.parts());
    const std::uint32_t handle = s.add_gun(5);
    s.add_gun(6);
    FigureSlotRecord slots = empty_slots();
    slots[0] = 5;
    slots[8] = 6;  // points 8 and 9 are never drawn
    const auto draw = [&](GuiDrawList& list) {
        return figure_attach_points(s.overlay, list, s.overlay.loadout, kConsoleIdentity, s.overlay.lights.gun, slots,
                                    0x2BFA90);
    };
    GuiDrawList first;
    const std::string summary = draw(first);
    // The expected count is asked of the function that selects a gun's parts for an attach point,
    // and must be above zero, or the comparisons below would pass with nothing drawn.
    const std::size_t parts = mods::gun_parts_at_attach_point(s.library.model(handle), 0, {}, 0, false, false).size();
    ASSERT_GT(parts, 0U);
    EXPECT_EQ(summary, " point 0 item 5 (" + std::to_string(parts) + " parts)");
    // Only item 5 is recorded as drawn; item 6 on point 8 leaves neither a batch nor an entry
    // here.
    EXPECT_EQ(s.overlay.drawn_weapons, std::set<std::int32_t>{5});
    ASSERT_EQ(first.batches.size(), parts);
    EXPECT_EQ(first.batches[0].slot, 0x80000001U);
    EXPECT_EQ(first.batches[0].flush, 0x2BFA90U);
    ASSERT_FALSE(first.batches[0].vertices.empty());

    // Moving the point along its own x moves the gun by the posed node's x
    // axis: the gun hangs on the figure's node, not on the level's player.
    s.points[0].frame[12] += 10.0F;
    GuiDrawList moved;
    draw(moved);
    const std::vector<Matrix16>& nodes = s.overlay.loadout.character->model().player().world_matrices;
    const Matrix16& node = nodes[kGunNode];
    ASSERT_EQ(moved.batches.size(), first.batches.size());
    // Compares differences between the two draws, so the gun's own shape and starting place cancel
    // out. The tolerance covers the rounding of that subtraction.
    for (std::size_t v = 0; v < first.batches[0].vertices.size(); ++v) {
        const GuiVertex& a = first.batches[0].vertices[v];
        const GuiVertex& b = moved.batches[0].vertices[v];
        EXPECT_NEAR(b.x - a.x, 10.0F * node[0], 1e-3F);
        EXPECT_NEAR(b.y - a.y, 10.0F * node[1], 1e-3F);
        EXPECT_NEAR(b.z - a.z, 10.0F * node[2], 1e-3F);
    }
    // Each gun texture installs once.
    EXPECT_EQ(std::count(s.installed.begin(), s.installed.end(), 0x80000001U), 1);
}

// Covers the text for replaced parts and the palette filled with a single matrix.
TEST(PlayGuiCharacterFigures, NotesAndPalettes) {
    FigureModel figure;
    EXPECT_EQ(figure_replacement_note(figure), "");
    auto overrides = std::make_shared<mods::CharacterModelOverrides>();
    // The null in the middle is a part without a replacement, so three entries give a count of 2.
    overrides->lods[0] = {std::make_shared<const gfx::ReplacementModel>(), nullptr,
                          std::make_shared<const gfx::ReplacementModel>()};
    figure.replacements = overrides;
    EXPECT_EQ(figure_replacement_note(figure), ", 2 replaced by mods (132md3, port-only)");

    ConsoleMatrix m = kConsoleIdentity;
    // Makes the matrix differ from the identity, so a palette merely filled with identities would
    // fail.
    m[13] = 4.0F;
    const mods::GunBoneMatrices palette = fill_matrix_palette(m);
    // With sixteen four-byte floats to a matrix, 704 bytes hold eleven entries.
    EXPECT_EQ(sizeof palette, 704U);
    for (const ConsoleMatrix& entry : palette) EXPECT_EQ(entry, m);
}

// A figure widget (type 28) of a screen whose record the test fills.
struct ScreenWidgets {
    gui::Widget screen;
    gui::Widget figure;
    explicit ScreenWidgets(std::uint32_t callback) {
        figure.type = 28;
        // Points at the sibling member of this same object, so a copied ScreenWidgets would still
        // refer to the screen of the one it was copied from. The screen starts without its record;
        // the tests store that themselves, after checking the error for its absence where they
        // cover it.
        figure.data.figure_owner = &screen;
        figure.data.figure_callback = callback;
    }
};

// Goes through the widget entry point: the callback number stored in the widget leads to the
// loadout painter that fill_figure_painters put into the host's services. The figure must be built
// first and the screen record stored second, as the two errors show.
TEST(PlayGuiFigureScreens, TheLoadoutFigureThroughTheWidgetsFigureCode) {
    Scene s;
    ScreenWidgets w(kLoadoutFigureCallback);
    GuiFigureHost& host = s.guns.figure_host(s.overlay.gun_services.view);
    fill_figure_painters(s.overlay, host.services, nullptr);
    // Every service the widgets' figure code asks for is filled.
    const GuiFigureServices& filled = host.services;
    EXPECT_TRUE(filled.top_matrix && filled.compute_gui_model_view && filled.compute_gui_box_view &&
                filled.loadout_weapon_box_model && filled.draw_hud_weapon_preview && filled.draw_roster_figure &&
                filled.draw_loadout_figure && filled.draw_stats_figure && filled.set_texture &&
                filled.draw_gui_part_geometry && filled.decode_gun_part);
    GuiDrawList list;
    const auto draw = [&] { draw_gui_character_display(host, nullptr, list, nullptr, w.figure); };
    EXPECT_EQ(error_of(draw), "002c2340: the loadout figure (002c1100's display actor 00393ff0) is not built");
    build_loadout_figure(s.overlay, s.parts());
    EXPECT_EQ(error_of(draw), "002c2340: the loadout figure without its GuiEquipmentModify screen *0051ee10");
    gui::store_new_record(w.screen.data.equipment_modify);
    w.screen.data.equipment_modify->chosen.fill(-1);
    // Starts from a different value to prove that the draw itself sets the shared angle. The bits
    // expected below, 0x3F060A92, are those of 0.5235988F, the value also checked in the overlay.
    current_fov_angle() = 1.0F;
    draw();
    draw();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(current_fov_angle()), 0x3F060A92U);
    EXPECT_EQ(s.overlay.field_of_view, 0.5235988F);
    // The list is shared by all four calls, so a total of 4 also shows that the two failed draws
    // added no batch.
    ASSERT_EQ(list.batches.size(), 4U);  // two draws of body and head
    EXPECT_EQ(list.batches[0].clip_matrix, figure_projection());
    // Printed on the first draw only.
    ASSERT_EQ(s.printed.size(), 2U);
    EXPECT_EQ(s.printed[0],
              "Loadout screen: figure 002c2340 -> 002bfa90 drawn (3 parts); held guns (003870c0 / 003855d0, +2470): "
              "none attached");
    // The bounds' numbers depend on the posed mesh, so only the fixed start and end of the line
    // are matched.
    EXPECT_EQ(s.printed[1].rfind("Loadout screen: figure bounds (00389fa0, human table): min (", 0), 0U);
    EXPECT_NE(s.printed[1].find(" no slot-0 sphere; draw mode 0x15 & 0x60 = 0"), std::string::npos);
}

// One gun shown for five frames by the equipment screen's figure (held on
// its attach point), the pause menu's weapon display and the HUD's weapon
// preview, each frame drawn on the device: the gun's texture reaches the
// device's upload path once.
TEST(PlayGuiFigureScreens, EachGunTextureUploadsOnceWhereverTheGunIsShown) {
    Scene s;
    auto device = std::make_shared<gfx::RecordingDevice>();
    GuiRenderer renderer(device, 640, 448);
    // Passes the scene's installs on to a real renderer, so one run shows both how often the scene
    // was asked to install and how often the device was asked to create a texture.
    s.install_into = [&renderer](std::uint32_t id, const Texture& image) { renderer.set_texture(id, image); };
    s.serve_guns();
    ScreenWidgets w(kLoadoutFigureCallback);
    WeaponModelView& view = s.overlay.gun_services.view;
    GuiFigureHost& host = s.guns.figure_host(view);
    fill_figure_painters(s.overlay, host.services, nullptr);
    // The figure's parts get no images, which leaves the gun's texture as the only one to upload.
    build_loadout_figure(s.overlay, s.parts({false, false, false}));
    const std::uint32_t handle = s.add_gun(5);
    gui::store_new_record(w.screen.data.equipment_modify);
    w.screen.data.equipment_modify->chosen.fill(-1);
    // The equipment screen names the gun by item number 5, while the weapon display and the HUD
    // preview take its model handle. All three must still arrive at the same texture id.
    w.screen.data.equipment_modify->chosen[0] = 5;
    gui::Widget display;
    display.type = 26;
    display.rect = {0, 100, 200, 100};
    gui::store_new_record(display.data.weapon_display);
    display.data.weapon_display->model = static_cast<std::int32_t>(handle);
    IeDrawState state;
    const auto uploads = [&device] {
        return std::count(device->calls().begin(), device->calls().end(), "create_texture Create GUI texture");
    };
    // Counted after the renderer is built, so textures it may have created for itself are not
    // charged to the gun.
    const auto before = uploads();
    std::size_t gun_batches = 0;
    for (int frame = 0; frame < 5; ++frame) {
        GuiDrawList list;
        draw_gui_character_display(host, &s.guns.weapon_models(view), list, &state, w.figure);
        draw_gui_weapon_display(host, &s.guns.weapon_models(view), list, &state, display);
        s.guns.draw_hud_weapon_preview(list, &state, handle, view, std::nullopt, 0x80);
        // The comparison adds 1 for a batch that uses the gun's texture and 0 for another.
        for (const GuiBatch& batch : list.batches) gun_batches += batch.slot == 0x80000001U;
        renderer.clear({0, 0, 0, 1});
        renderer.draw(list);
    }
    EXPECT_EQ(gun_batches, 15U);  // the gun's one part on each of the three screens, every frame
    EXPECT_EQ(uploads() - before, 1);
    EXPECT_EQ(std::count(s.installed.begin(), s.installed.end(), 0x80000001U), 1);
    EXPECT_NE(s.printed.at(0).find("point 0 item 5"), std::string::npos) << s.printed.at(0);
}

// The painter walks the screen's rows and asks the overlay's builders for a figure that is not
// built yet, first for its default appearance and then for its display actor.
TEST(PlayGuiFigureScreens, RosterSlotsBuildTheirDisplayActors) {
    Scene s;
    ScreenWidgets w(kRosterFigureCallback);
    GuiDrawList list;
    const auto draw = [&] { draw_roster_figure(s.overlay, list, w.figure, nullptr); };
    EXPECT_EQ(error_of(draw), "002a5460: the roster figure callback without its GuiEquipmentSetup screen *00506550");
    gui::store_new_record(w.screen.data.equipment_setup);
    gui::GuiEquipmentSetupData& screen = *w.screen.data.equipment_setup;
    // A row is skipped at -1 and used at 0; only row 1 is made present.
    for (auto& row : screen.rows) row.row_absent = -1;
    screen.rows[1].row_absent = 0;
    screen.rows[1].figure_loaded = 1;
    EXPECT_EQ(error_of(draw), "002a47e0: display actor 1's default appearance 0055d510 cannot be built here");

    std::vector<std::uint64_t> asked;
    s.overlay.roster_shown = true;
    s.overlay.default_appearance_builder = [&](std::uint64_t slot) {
        asked.push_back(slot);
        EXPECT_TRUE(s.overlay.builder_running);
    };
    // Adding 100 tells the two builders apart: {1, 101} means that slot 1's appearance was asked
    // for before its actor. This builder creates nothing, which leads to the missing actor error.
    s.overlay.display_actor_builder = [&](std::uint64_t slot) { asked.push_back(100 + slot); };
    EXPECT_EQ(error_of(draw), "002a2590: missing display actor 1");
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{1, 101}));  // the absent rows ask nothing
    // The flag is set while a builder runs and must be cleared again even when the draw then
    // fails.
    EXPECT_FALSE(s.overlay.builder_running);

    // This builder does create the figure, and because roster_shown is set it lands in roster[1],
    // where the painter looks for it.
    s.overlay.display_actor_builder = [&](std::uint64_t slot) {
        draw_scores_slot_figure(s.overlay, s.parts(), slot);
    };
    s.printed.clear();
    draw();
    ASSERT_TRUE(s.overlay.roster[1].built);
    EXPECT_EQ(s.overlay.roster[1].texture_ids[0], 0x90410000U);
    ASSERT_EQ(s.printed.size(), 1U);
    EXPECT_EQ(s.printed[0].rfind("Roster: GuiEquipmentSetup figures 002a5460 -> 002a2590 drawn (camera +70 (0, 0, 3.14159), "
                                 "turns +60 (0, 0, 3.14159); held guns, 003870c0 / 003855d0 +2470): slot 1: none attached",
                                 0),
              0U);
    EXPECT_EQ(list.batches.size(), 2U);
    EXPECT_EQ(list.batches[0].flush, 0x2A2590U);
}

// The stats painter needs its screen record, a filled slot and a builder, reported in that order.
// With roster_shown left alone, the builder's figure goes into the stats array.
TEST(PlayGuiFigureScreens, StatsFiguresStandUnplacedInModeTwo) {
    Scene s;
    ScreenWidgets w(kStatsFigureCallback);
    GuiDrawList list;
    const auto draw = [&] { draw_stats_figure(s.overlay, list, w.figure, nullptr); };
    EXPECT_EQ(error_of(draw), "0035df30: the stats figure callback without its GuiScoresEquip screen *00533760");
    gui::store_new_record(w.screen.data.scores_equip);
    gui::GuiScoresEquipData& screen = *w.screen.data.scores_equip;
    for (auto& slot : screen.figure_slots) slot.absent = -1;
    screen.figure_slots[2].absent = 0;
    // The overlay reads this through a callback that refers to the local, so it must outlive the
    // draws.
    std::int32_t mode = 2;
    s.overlay.screen_mode = [&] { return mode; };
    EXPECT_EQ(error_of(draw),
              "0035b390: display actor 2 without 3927a0's player copy (0035d430's default appearance 0055d510 is not "
              "ported)");
    screen.figure_slots[2].filled = 1;
    EXPECT_EQ(error_of(draw), "0035d430: the stats display actor cannot be built here");
    s.overlay.display_actor_builder = [&](std::uint64_t slot) {
        draw_scores_slot_figure(s.overlay, s.parts(), slot);
    };
    draw();
    ASSERT_TRUE(s.overlay.stats[2].built);
    ASSERT_EQ(s.printed.size(), 1U);
    // Matched in two pieces because the camera's numbers stand between them: this one looks for
    // the slot's text anywhere in the line, the other checks how the line starts.
    EXPECT_NE(s.printed[0].find(" (anchor key 004bb530 not found: 3ae5e0's dummy 005429f0 placed) slot 2: none "
                                "attached; bounds (00389fa0, no human table):"),
              std::string::npos);
    EXPECT_EQ(s.printed[0].rfind("Start menu: GuiScoresEquip figure 0035df30 -> 0035b390 drawn (camera +1d0 (", 0), 0U);
    // Body and head only, since slot 2 has no weapon on a strap point.
    EXPECT_EQ(list.batches.size(), 2U);
}

}  // namespace play_gui_character_figures_test
