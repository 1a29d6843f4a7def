// The agent figures of the front end's agent screens, drawn from a generated
// disc image: skeletons in FRONTEND/SKEL.HOG and COMMON/SKEL.HOG, part
// meshes in MANSKM.HOG and MORPH.HOG, textures in MANTEX.HOG and the idle
// clip ANIMIDLE.SKA.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "agent_figure_fixture.h"
#include "error_text.h"
#include "field_of_view.h"
#include "font_disc_fixture.h"
#include "frontend_disc.h"
#include "frontend_disc_fixture.h"
#include "gui_widget.h"
#include "ie_draw_state.h"
#include "iso_fixture.h"
#include "mod_set.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace frontend_agent_figures_test {

namespace disc_test = tovik::disc_test;
using Bytes = std::vector<std::uint8_t>;
using tovik::test::error_of;

using tovik::agent_figure_fixture::block_of;
using tovik::agent_figure_fixture::camera;
using tovik::agent_figure_fixture::figure_disc;
using tovik::agent_figure_fixture::Pair;

// Members are destroyed in reverse order: the front-end disc goes before the opened image it was
// built from, and the temporary folder that holds the image file goes last.
struct Figures {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> opened;
    std::unique_ptr<tovik::FrontendDisc> disc;

    explicit Figures(bool idle_anchor_root = true) {
        const auto iso = disc_test::make_iso(dir.path(), "frontend", figure_disc(idle_anchor_root));
        opened = std::make_unique<disc_test::OpenImage>(iso);
        // The award loader returns empty registries, since no figure test needs award data.
        disc = std::make_unique<tovik::FrontendDisc>(
            opened->image, iso,
            [](const tovik::Script&, const tovik::StringPool&, const std::vector<std::string>&) {
                return tovik::AwardRegistries{};
            });
    }
    // Draws with the fixture's camera and a fixed routine number, which the tests find again as
    // the flush value of each batch. The default placement is all zeros.
    std::string draw(tovik::GuiDrawList& list, const tovik::gui::AppearanceBlock& block,
                     float time = 0.0f, const std::array<float, 4>& placement = {}) {
        return disc->draw_agent_model(list, block, camera(), time, 0x361E70, placement);
    }
};

// One pair for each rule: a plain part, a strap that is left out, a mesh the disc lacks, a mesh
// found only in MORPH.HOG, and a part whose texture does not exist. The batches follow this order,
// with the undrawn pairs skipped.
const std::vector<Pair> kLook = {{"BODY_A", "SKIN"},
                                 {"1STRA_1", "SKIN"},
                                 {"GONE", "SKIN"},
                                 {"HEAD_B", "FACE"},
                                 {"1STRA_2", "NOPE"}};

TEST(FrontendAgentFigures, PartsBecomeBatchesWithTheStrapAndMissingRules) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    // The angle is state shared by the whole process. Clearing it first proves that the 0.5 read
    // after the draw came from this camera's half_fov and not from an earlier test.
    tovik::current_fov_angle() = 0.0f;
    tovik::GuiDrawList list;
    // BODY_A has 2 triangles, HEAD_B 4 and 1STRA_2 3, which makes 9. 1STRA_1 has a mesh on the
    // disc, so it is neither counted nor reported as missing.
    const std::string description = f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", kLook));
    // The first strap is left out, the second drawn; GONE has no mesh.
    EXPECT_EQ(description, "3 parts, 9 triangles; missing meshes: GONE.SKM");
    EXPECT_EQ(tovik::current_fov_angle(), 0.5f);
    ASSERT_EQ(list.batches.size(), 3U);
    const tovik::AgentModelPreview& preview = *f.disc->agent_model_preview();
    EXPECT_EQ(preview.skeleton_key(), "FRONTEND/MALE.SKEL");
    EXPECT_FALSE(preview.has_bone_scales());
    // Searching backwards from position 0 can match only at the start, so this checks that no
    // label has the "mods:" prefix while no mod is installed.
    for (const tovik::AgentModelPart& part : preview.parts())
        EXPECT_EQ(part.texture_label.rfind("mods:", 0), std::string::npos);

    struct Case {
        std::size_t batch;
        std::uint32_t flags;
        std::size_t indices;
        std::string label;  // empty: untextured
    };
    // Indices are three a triangle: 6, 12 and 9 for 2, 4 and 3 triangles. Flags are 1 for a
    // textured batch and 0 for the part whose texture was not found.
    for (const Case& c :
         {Case{0, 1, 6, "SKIN.TDX"}, Case{1, 1, 12, "FACE.TDX"}, Case{2, 0, 9, ""}}) {
        SCOPED_TRACE(c.batch);
        const tovik::GuiBatch& batch = list.batches[c.batch];
        EXPECT_EQ(batch.flags, c.flags);
        EXPECT_EQ(batch.flush, 0x361E70U);
        EXPECT_EQ(batch.texture_flags, 32U);
        EXPECT_TRUE(batch.own_clip);
        EXPECT_EQ(batch.indices.size(), c.indices);
        EXPECT_EQ(batch.strips, std::vector<std::int32_t>{static_cast<std::int32_t>(c.indices)});
        // The strip's vertices are shared, not repeated for each triangle: 6 indices give 6 / 3 +
        // 2 = 4 vertices.
        EXPECT_EQ(batch.vertices.size(), c.indices / 3 + 2);
        for (const tovik::GuiVertex& v : batch.vertices) {
            EXPECT_EQ(v.w, 1.0f);
            EXPECT_EQ(v.a, 128);
            // The fixture's texture coordinates 0.5 and 0.25 arrive with 2048 added to each.
            EXPECT_EQ(v.s, 2048.5f);
            EXPECT_EQ(v.t, 2048.25f);
            EXPECT_GE(v.r, 0);
            EXPECT_LE(v.r, 255);
        }
        // An untextured batch has no label to look up, so the slot checks end here for it.
        if (c.label.empty()) continue;
        const std::optional<std::int32_t> slot = f.disc->agent_texture_slot(c.label);
        ASSERT_TRUE(slot.has_value());
        EXPECT_EQ(batch.slot, static_cast<std::uint32_t>(*slot));
        ASSERT_NE(f.disc->picture(*slot), nullptr);
    }
    // Follows label to slot to picture and compares the pixels with a direct decode of the same
    // bytes, so a slot that held FACE's picture would fail.
    EXPECT_EQ(f.disc->picture(*f.disc->agent_texture_slot("SKIN.TDX"))->rgba,
              tovik::decode_tdx(tovik::test::true_colour_tdx(4)).rgba);
    // A texture that is not found takes no slot, although its part was still drawn as batch 2.
    EXPECT_FALSE(f.disc->agent_texture_slot("NOPE.TDX").has_value());
}

// The loads() counter separates reloading a figure from merely redrawing it: six draws of one
// block count 1, the changed byte makes 2 and a different look makes 3. The texture table must not
// grow in any of these steps.
TEST(FrontendAgentFigures, AnUnchangedBlockLoadsOnceAndOneChangedByteReloads) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::gui::AppearanceBlock block = block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}});
    tovik::GuiDrawList list;
    f.draw(list, block);
    const std::size_t pictures = f.disc->textures().size();
    // at() throws on an empty list, so a first draw without a batch fails here. The slot is kept
    // for comparison after the reloads.
    const std::uint32_t slot = list.batches.at(0).slot;
    // The times run from 0 to 0.04 s; a new time alone must not cause a load.
    for (int frame = 0; frame < 5; ++frame) f.draw(list, block, 0.01f * static_cast<float>(frame));
    EXPECT_EQ(f.disc->agent_model_preview()->loads(), 1U);
    EXPECT_EQ(f.disc->textures().size(), pictures);  // a label keeps its slot

    block[1000] = 1;  // a byte no part reads
    EXPECT_EQ(f.draw(list, block), "1 parts, 2 triangles");
    // The whole block decides whether to reload, not just the names in it, so this byte costs a
    // load although the figure stays the same.
    EXPECT_EQ(f.disc->agent_model_preview()->loads(), 2U);

    // Two parts with one texture label share its slot.
    list.batches.clear();
    EXPECT_EQ(f.draw(list, block_of("BONENOSCALE", "MALE.SKEL",
                                    {{"BODY_A", "SKIN"}, {"HEAD_B", "SKIN"}})),
              "2 parts, 6 triangles");
    EXPECT_EQ(f.disc->agent_model_preview()->loads(), 3U);
    ASSERT_EQ(list.batches.size(), 2U);
    EXPECT_EQ(list.batches[0].slot, slot);
    EXPECT_EQ(list.batches[1].slot, slot);
    EXPECT_EQ(f.disc->textures().size(), pictures);
}

// FEMALE.SKEL exists only in the common archive and its key carries no folder, while MALE.SKEL is
// in both and the front end's copy wins. TALL.BON is on the disc; SHORT has no such file, and the
// figure is then drawn unscaled without an error.
TEST(FrontendAgentFigures, SkeletonAndBoneScaleSources) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    struct Case {
        std::string bones;
        std::string skeleton_name;
        std::string key;
        bool scaled;
    };
    for (const Case& c : {Case{"BONENOSCALE", "MALE.SKEL", "FRONTEND/MALE.SKEL", false},
                          Case{"TALL", "FEMALE.SKEL", "FEMALE.SKEL", true},
                          Case{"SHORT", "MALE.SKEL", "FRONTEND/MALE.SKEL", false}}) {
        SCOPED_TRACE(c.bones + " " + c.skeleton_name);
        // A new disc for each case, so no skeleton or scale loaded by an earlier case can answer
        // for this one.
        Figures f;
        tovik::GuiDrawList list;
        EXPECT_EQ(f.draw(list, block_of(c.bones, c.skeleton_name, {{"BODY_A", "SKIN"}})),
                  "1 parts, 2 triangles");
        EXPECT_EQ(f.disc->agent_model_preview()->skeleton_key(), c.key);
        EXPECT_EQ(f.disc->agent_model_preview()->has_bone_scales(), c.scaled);
    }
}

// Missing meshes are no error: the draw returns normally, lists them in the order of the pairs and
// adds no batch.
TEST(FrontendAgentFigures, AFigureWithNoMeshesDescribesItselfWithNoParts) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::GuiDrawList list;
    EXPECT_EQ(
        f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", {{"GONE", "SKIN"}, {"LOST", "SKIN"}})),
        "0 parts, 0 triangles; missing meshes: GONE.SKM LOST.SKM");
    EXPECT_TRUE(list.batches.empty());
}

// Four frames of 0.1 s make a loop of 0.4 s, and the frame is the whole part of the time within
// it: 0.25 s gives 2, 0.4 s starts again at 0, and 1.05 s leaves 0.25 s after two loops. A
// negative time is expected on frame 0; carrying -3 s round the loop would leave 0.2 s and give
// frame 2.
TEST(FrontendAgentFigures, TheClipPosesWholeFramesAndWrapsNegativeAndFullTimes) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    const tovik::gui::AppearanceBlock block =
        block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}});
    tovik::GuiDrawList list;
    struct Case {
        float time;
        std::int64_t frame;
    };
    for (const Case& c :
         {Case{-3.0f, 0}, Case{0.25f, 2}, Case{0.399f, 3}, Case{0.4f, 0}, Case{1.05f, 2}}) {
        SCOPED_TRACE(c.time);
        f.draw(list, block, c.time);
        EXPECT_EQ(f.disc->agent_model_preview()->posed_frame(), c.frame);
    }
}

// Draws one head twice, the second time a quarter turn round, and compares vertex by vertex.
// Colours may differ by 1 for rounding; lights that stayed behind would shade the turned surface
// differently.
TEST(FrontendAgentFigures, APlacementTurnsTheFigureAndItsLightsAlike) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    const tovik::gui::AppearanceBlock block =
        block_of("BONENOSCALE", "MALE.SKEL", {{"HEAD_B", "FACE"}});
    tovik::GuiDrawList still;
    tovik::GuiDrawList turned;
    f.draw(still, block, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f});
    f.draw(turned, block, 0.0f, {0.0f, 0.0f, std::numbers::pi_v<float> / 2, 0.0f});
    ASSERT_EQ(still.batches.size(), 1U);
    ASSERT_EQ(turned.batches.size(), 1U);
    // Without this check a placement that was ignored would pass, as equal pictures have equal
    // colours too. One vertex that moves is enough.
    bool moved = false;
    for (std::size_t i = 0; i < still.batches[0].vertices.size(); ++i) {
        const tovik::GuiVertex& a = still.batches[0].vertices[i];
        const tovik::GuiVertex& b = turned.batches[0].vertices[i];
        moved = moved || std::fabs(a.x - b.x) > 1e-3f || std::fabs(a.y - b.y) > 1e-3f;
        EXPECT_NEAR(a.r, b.r, 1);
        EXPECT_NEAR(a.g, b.g, 1);
        EXPECT_NEAR(a.b, b.b, 1);
    }
    EXPECT_TRUE(moved);
}

TEST(FrontendAgentFigures, AnIdleClipRootedElsewhereFails) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    // Only the draw below is wrapped in error_of, so opening a disc with the wrong clip must
    // succeed and the error must come from the draw.
    Figures f(false);
    tovik::GuiDrawList list;
    EXPECT_EQ(error_of([&] {
                  f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}}));
              }),
              "0028d870: the front-end idle clip's root anchor is not the key \"\" of 004a9a40");
}

TEST(FrontendAgentFigures, TheFigureCallbacksReadTheirScreensRecords) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::IeDrawState state;
    const tovik::gui::AppearanceBlock body =
        block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}});
    const tovik::gui::AppearanceBlock head =
        block_of("BONENOSCALE", "MALE.SKEL", {{"HEAD_B", "FACE"}});
    // Gives the same 0.5 and 11.5 as the fixture's camera; the other values stay zero.
    tovik::gui::GuiFigureCamera values{};
    values[5] = 0.5f;  // the half field of view
    values[7] = 11.5f;

    // The type decides which record a draw reads: 33 the create screen's, 32 the modify screen's
    // and 50 the agent display's. Type 29 stands for a widget with no figure here.
    tovik::gui::Widget create;
    create.type = 33;
    tovik::gui::Widget modify;
    modify.type = 32;
    tovik::gui::Widget scores;
    scores.type = 29;
    tovik::gui::Widget display;
    display.type = 50;
    struct Failure {
        const tovik::gui::Widget* widget;
        bool display;
        std::string message;
    };
    // This loop has to run before the records below are stored, because the create and display
    // widgets must still be empty to give these errors.
    for (const Failure& c :
         {Failure{&create, false, "gui draw: unhosted GuiScoresEquip figure draw (0035b390)"},
          Failure{&scores, false, "gui draw: unhosted GuiScoresEquip figure draw (0035b390)"},
          Failure{&display, true, "gui draw: GuiAgentDisplay without its state (00361e70)"}}) {
        tovik::GuiDrawList list;
        EXPECT_EQ(error_of([&] {
                      if (c.display)
                          tovik::draw_agent_display(*f.disc, list, &state, *c.widget);
                      else
                          tovik::draw_scores_equip_figure(*f.disc, list, &state, *c.widget);
                  }),
                  c.message);
    }

    // store_new_record attaches a record to the widget and returns a reference to it, so later
    // edits through created are seen when the widget is drawn.
    auto& created = tovik::gui::store_new_record(create.data.agent_create);
    created.figure.looks = {body, head};
    // Selects the second look, the head, so the create screen draws 4 triangles; 2 would mean that
    // the body was taken instead.
    created.figure.selected = 1;
    created.figure.camera = values;
    auto& modified = tovik::gui::store_new_record(modify.data.agent_modify);
    modified.figure.looks = {body};
    modified.figure.camera = values;
    auto& shown = tovik::gui::store_new_record(display.data.agent_display);
    shown.appearance = body;
    shown.camera = values;
    shown.placement = {0.0f, 0.0f, std::numbers::pi_v<float>, 0.0f};

    struct Draw {
        const tovik::gui::Widget* widget;
        bool display;
        std::uint32_t routine;
        std::string description;
    };
    // Each screen stamps its own routine number on the batch, which shows that the draw went
    // through the right callback even where two descriptions are equal.
    for (const Draw& c : {Draw{&create, false, 0x28D870, "1 parts, 4 triangles"},
                          Draw{&modify, false, 0x341F00, "1 parts, 2 triangles"},
                          Draw{&display, true, 0x361E70, "1 parts, 2 triangles"}}) {
        // A new list each time, so the single batch asserted below belongs to this draw.
        tovik::GuiDrawList list;
        const std::string description =
            c.display ? tovik::draw_agent_display(*f.disc, list, &state, *c.widget)
                      : tovik::draw_scores_equip_figure(*f.disc, list, &state, *c.widget);
        EXPECT_EQ(description, c.description);
        ASSERT_EQ(list.batches.size(), 1U);
        EXPECT_EQ(list.batches[0].flush, c.routine);
    }
    // Two looks make 0 and 1 the valid selections. An index past the end must end in the same
    // error as a widget without a record, not in a read beyond the list.
    created.figure.selected = 2;
    tovik::GuiDrawList list;
    EXPECT_EQ(error_of([&] { tovik::draw_scores_equip_figure(*f.disc, list, &state, create); }),
              "gui draw: unhosted GuiScoresEquip figure draw (0035b390)");

    // The application prints a description only when it changes.
    std::string last;
    // The function keeps the previous description in last, which starts empty: frame 7 prints,
    // frame 8 repeats the text and gives an empty line, frame 9 differs and prints again.
    EXPECT_EQ(tovik::agent_model_log_line(last, "1 parts, 2 triangles", 7),
              "Front end: frame 7 agent model: 1 parts, 2 triangles");
    EXPECT_EQ(tovik::agent_model_log_line(last, "1 parts, 2 triangles", 8), "");
    EXPECT_EQ(tovik::agent_model_log_line(last, "0 parts, 0 triangles", 9),
              "Front end: frame 9 agent model: 0 parts, 0 triangles");
}

// A mod whose models/ entries hide the parts of the given keys (a model
// file without meshes), installed for one test.
struct HidingMod {
    // Writes one model file a key, named 0.glb, 1.glb and so on by the number of entries so far,
    // then installs the set for the whole process.
    explicit HidingMod(const std::filesystem::path& dir, const std::vector<std::string>& keys) {
        auto set = std::make_shared<tovik::mods::ModSet>();
        // The entries below point at this element, so the mod must be added before them and the
        // vector must not grow afterwards.
        set->mods.push_back(tovik::mods::Mod{"Hide", dir, {}, {}});
        for (const std::string& key : keys) {
            const auto path = dir / (std::to_string(set->model_entries.size()) + ".glb");
            // The temporary stream closes at the end of the statement, so the file is complete
            // before the set is installed. Its content is a glTF document with a version and
            // nothing to draw.
            std::ofstream(path, std::ios::binary) << "{\"asset\":{\"version\":\"2.0\"}}";
            set->model_entries[key] = tovik::mods::FileEntry{path, &set->mods[0], {}};
        }
        tovik::mods::install_mod_set(set, [](const std::string&) {});
    }
    // The set is shared by the whole process, so leaving it installed would hide parts in later
    // tests.
    ~HidingMod() { tovik::mods::install_mod_set(nullptr); }
};

TEST(FrontendAgentFigures, ModsReplacePartsByTheFrontEndKeyFirstThenTheCommonOne) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    // Declared after the disc, which has two effects: the disc was opened without mods, so
    // replacements have to be found when the figure loads, and the set is removed before the
    // folder with its model files goes.
    const HidingMod mod(f.dir.path(), {"GAMEDATA/FRONTEND/MANSKM.HOG/BODY_A.SKM",
                                       "GAMEDATA/COMMON/MORPH.HOG/HEAD_B.SKM",
                                       "GAMEDATA/COMMON/MANSKM.HOG/BODY_A.SKM"});
    tovik::GuiDrawList list;
    // Hidden parts draw nothing; the front-end key wins over the common one.
    EXPECT_EQ(f.draw(list, block_of("BONENOSCALE", "MALE.SKEL",
                                    {{"BODY_A", "SKIN"},
                                     {"HEAD_B", "FACE"},
                                     {"1STRA_1", "SKIN"},
                                     {"1STRA_2", "SKIN"}})),
              "1 parts, 3 triangles; replaced by mods: GAMEDATA/FRONTEND/MANSKM.HOG/BODY_A.SKM "
              "GAMEDATA/COMMON/MORPH.HOG/HEAD_B.SKM");
    // Three keys are installed but two are used: BODY_A matches its front-end key, so its common
    // key is not reported, while HEAD_B has only a common one. The 3 triangles drawn are those of
    // 1STRA_2, as 1STRA_1 is again left out.
    EXPECT_EQ(f.disc->agent_model_preview()->replaced_parts().size(), 2U);
}

}  // namespace frontend_agent_figures_test
