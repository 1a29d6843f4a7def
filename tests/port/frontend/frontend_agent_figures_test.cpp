// The agent figures of the front end's agent screens, drawn from a generated
// disc image: skeletons in FRONTEND/SKEL.HOG and COMMON/SKEL.HOG, part
// meshes in MANSKM.HOG and MORPH.HOG, textures in MANTEX.HOG and the idle
// clip ANIMIDLE.SKA.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "error_text.h"
#include "field_of_view.h"
#include "font_disc_fixture.h"
#include "frontend_disc.h"
#include "frontend_disc_fixture.h"
#include "gui_widget.h"
#include "ie_draw_state.h"
#include "iso_fixture.h"
#include "skm_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace frontend_agent_figures_test {

namespace disc_test = tovik::disc_test;
using Bytes = std::vector<std::uint8_t>;
using tovik::test::error_of;

Bytes skeleton(float spread) {
    std::vector<tovik::test::SkeletonNodeSpec> nodes;
    for (int i = 0; i < 21; ++i)
        nodes.push_back({i - 1, static_cast<std::uint8_t>(i), {i == 0 ? 0.0f : spread, 0.0f, 0.25f}});
    return tovik::test::write_skeleton(nodes);
}

// `triangles` triangles of one strip on node 0.
Bytes part_mesh(int triangles, float lift = 0.0f) {
    tovik::test::SkmChunkSpec spec;
    const int vertices = triangles + 2;
    for (int v = 0; v < vertices; ++v) {
        spec.vertices.push_back(tovik::test::skm_vertex(0.25f * static_cast<float>(v), static_cast<float>(v % 2),
                                                        lift, 0, 1, 0, 0.5f, 0.25f));
        spec.strip.push_back(static_cast<std::uint8_t>(v));
    }
    spec.rows = {{0, static_cast<std::uint16_t>(vertices), 133, 0}};
    return tovik::test::skm_file({tovik::test::skm_chunk(spec)}, {static_cast<std::uint8_t>(vertices)});
}

Bytes bone_scales() {
    Bytes out(21 * 16, 0);
    for (std::size_t i = 0; i < 21; ++i)
        for (std::size_t k = 0; k < 3; ++k) tovik::test::put_f32(out, 16 * i + 4 * k, 1.5f);
    return out;
}

// A looping clip of four frames, 1/10 s apart, rooted at the skeleton root.
Bytes idle_clip() {
    tovik::test::ClipSpec spec;
    spec.intervals = 4;
    spec.loops = true;
    spec.period = 0.1f;
    spec.anchor = 0;
    spec.rotation_mask = (1u << 21) - 1u;
    return tovik::test::write_clip(spec, 21);
}

std::vector<disc_test::FixtureFile> figure_disc(bool idle_anchor_root = true) {
    std::vector<disc_test::FixtureFile> files = tovik::frontend_fixture::disc_files({});
    std::erase_if(files, [](const disc_test::FixtureFile& f) { return f.path == "GAMEDATA/FRONTEND/MANTEX.HOG"; });
    tovik::test::ClipSpec off_root;
    off_root.intervals = 4;
    off_root.loops = true;
    off_root.period = 0.1f;
    off_root.rotation_mask = (1u << 21) - 1u;
    files.push_back({"GAMEDATA/FRONTEND/SKEL.HOG", disc_test::make_hog({{"MALE.SKEL", skeleton(0.5f)}})});
    files.push_back({"GAMEDATA/COMMON/SKEL.HOG",
                     disc_test::make_hog({{"MALE.SKEL", skeleton(0.5f)}, {"FEMALE.SKEL", skeleton(0.4f)}})});
    files.push_back({"GAMEDATA/FRONTEND/MANSKM.HOG",
                     disc_test::make_hog({{"BODY_A.SKM", part_mesh(2)},
                                          {"1STRA_1.SKM", part_mesh(1)},
                                          {"1STRA_2.SKM", part_mesh(3)},
                                          {"TALL.BON", bone_scales()}})});
    files.push_back({"GAMEDATA/FRONTEND/MORPH.HOG", disc_test::make_hog({{"HEAD_B.SKM", part_mesh(4, 0.5f)}})});
    files.push_back({"GAMEDATA/FRONTEND/MANTEX.HOG",
                     disc_test::make_hog({{"SKIN.TDX", tovik::test::true_colour_tdx(4)},
                                          {"FACE.TDX", tovik::test::true_colour_tdx(5)}})});
    files.push_back({"GAMEDATA/FRONTEND/ANIMIDLE.SKA",
                     idle_anchor_root ? idle_clip() : tovik::test::write_clip(off_root, 21)});
    return files;
}

struct Pair {
    std::string part;
    std::string texture;
};

tovik::gui::AppearanceBlock block_of(const std::string& bones, const std::string& skeleton_name,
                                     const std::vector<Pair>& pairs) {
    tovik::gui::AppearanceBlock block{};
    const auto put = [&block](std::size_t at, const std::string& text) {
        std::copy(text.begin(), text.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    };
    put(0, bones);
    put(48, skeleton_name);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        put(64 + 32 * i, pairs[i].part);
        put(80 + 32 * i, pairs[i].texture);
    }
    return block;
}

tovik::AgentCameraPreset camera() {
    tovik::AgentCameraPreset c;
    c.half_fov = 0.5f;
    c.eye_x = 0.75f;
    c.eye_y = 11.5f;
    c.eye_z = 0.3f;
    return c;
}

struct Figures {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> opened;
    std::unique_ptr<tovik::FrontendDisc> disc;

    explicit Figures(bool idle_anchor_root = true) {
        const auto iso = disc_test::make_iso(dir.path(), "frontend", figure_disc(idle_anchor_root));
        opened = std::make_unique<disc_test::OpenImage>(iso);
        disc = std::make_unique<tovik::FrontendDisc>(
            opened->image, iso,
            [](const tovik::Script&, const tovik::StringPool&, const std::vector<std::string>&) {
                return tovik::AwardRegistries{};
            });
    }
    std::string draw(tovik::GuiDrawList& list, const tovik::gui::AppearanceBlock& block, float time = 0.0f,
                     const std::array<float, 4>& placement = {}) {
        return disc->draw_agent_model(list, block, camera(), time, 0x361E70, placement);
    }
};

const std::vector<Pair> kLook = {{"BODY_A", "SKIN"},      {"1STRA_1", "SKIN"}, {"GONE", "SKIN"},
                                 {"HEAD_B", "FACE"},      {"1STRA_2", "NOPE"}};

TEST(FrontendAgentFigures, PartsBecomeBatchesWithTheStrapAndMissingRules) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::current_fov_angle() = 0.0f;
    tovik::GuiDrawList list;
    const std::string description = f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", kLook));
    // The first strap is left out, the second drawn; GONE has no mesh.
    EXPECT_EQ(description, "3 parts, 9 triangles; missing meshes: GONE.SKM");
    EXPECT_EQ(tovik::current_fov_angle(), 0.5f);
    ASSERT_EQ(list.batches.size(), 3U);
    const tovik::AgentModelPreview& preview = *f.disc->agent_model_preview();
    EXPECT_EQ(preview.skeleton_key(), "FRONTEND/MALE.SKEL");
    EXPECT_FALSE(preview.has_bone_scales());
    for (const tovik::AgentModelPart& part : preview.parts()) EXPECT_EQ(part.texture_label.rfind("mods:", 0), std::string::npos);

    struct Case {
        std::size_t batch;
        std::uint32_t flags;
        std::size_t indices;
        std::string label;  // empty: untextured
    };
    for (const Case& c : {Case{0, 1, 6, "SKIN.TDX"}, Case{1, 1, 12, "FACE.TDX"}, Case{2, 0, 9, ""}}) {
        SCOPED_TRACE(c.batch);
        const tovik::GuiBatch& batch = list.batches[c.batch];
        EXPECT_EQ(batch.flags, c.flags);
        EXPECT_EQ(batch.flush, 0x361E70U);
        EXPECT_EQ(batch.texture_flags, 32U);
        EXPECT_TRUE(batch.own_clip);
        EXPECT_EQ(batch.indices.size(), c.indices);
        EXPECT_EQ(batch.strips, std::vector<std::int32_t>{static_cast<std::int32_t>(c.indices)});
        EXPECT_EQ(batch.vertices.size(), c.indices / 3 + 2);
        for (const tovik::GuiVertex& v : batch.vertices) {
            EXPECT_EQ(v.w, 1.0f);
            EXPECT_EQ(v.a, 128);
            EXPECT_EQ(v.s, 2048.5f);
            EXPECT_EQ(v.t, 2048.25f);
            EXPECT_GE(v.r, 0);
            EXPECT_LE(v.r, 255);
        }
        if (c.label.empty()) continue;
        const std::optional<std::int32_t> slot = f.disc->agent_texture_slot(c.label);
        ASSERT_TRUE(slot.has_value());
        EXPECT_EQ(batch.slot, static_cast<std::uint32_t>(*slot));
        ASSERT_NE(f.disc->picture(*slot), nullptr);
    }
    EXPECT_EQ(f.disc->picture(*f.disc->agent_texture_slot("SKIN.TDX"))->rgba,
              tovik::decode_tdx(tovik::test::true_colour_tdx(4)).rgba);
    EXPECT_FALSE(f.disc->agent_texture_slot("NOPE.TDX").has_value());
}

TEST(FrontendAgentFigures, AnUnchangedBlockLoadsOnceAndOneChangedByteReloads) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::gui::AppearanceBlock block = block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}});
    tovik::GuiDrawList list;
    f.draw(list, block);
    const std::size_t pictures = f.disc->textures().size();
    const std::uint32_t slot = list.batches.at(0).slot;
    for (int frame = 0; frame < 5; ++frame) f.draw(list, block, 0.01f * static_cast<float>(frame));
    EXPECT_EQ(f.disc->agent_model_preview()->loads(), 1U);
    EXPECT_EQ(f.disc->textures().size(), pictures);  // a label keeps its slot

    block[1000] = 1;  // a byte no part reads
    EXPECT_EQ(f.draw(list, block), "1 parts, 2 triangles");
    EXPECT_EQ(f.disc->agent_model_preview()->loads(), 2U);

    // Two parts with one texture label share its slot.
    list.batches.clear();
    EXPECT_EQ(f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}, {"HEAD_B", "SKIN"}})),
              "2 parts, 6 triangles");
    EXPECT_EQ(f.disc->agent_model_preview()->loads(), 3U);
    ASSERT_EQ(list.batches.size(), 2U);
    EXPECT_EQ(list.batches[0].slot, slot);
    EXPECT_EQ(list.batches[1].slot, slot);
    EXPECT_EQ(f.disc->textures().size(), pictures);
}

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
        Figures f;
        tovik::GuiDrawList list;
        EXPECT_EQ(f.draw(list, block_of(c.bones, c.skeleton_name, {{"BODY_A", "SKIN"}})), "1 parts, 2 triangles");
        EXPECT_EQ(f.disc->agent_model_preview()->skeleton_key(), c.key);
        EXPECT_EQ(f.disc->agent_model_preview()->has_bone_scales(), c.scaled);
    }
}

TEST(FrontendAgentFigures, AFigureWithNoMeshesDescribesItselfWithNoParts) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::GuiDrawList list;
    EXPECT_EQ(f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", {{"GONE", "SKIN"}, {"LOST", "SKIN"}})),
              "0 parts, 0 triangles; missing meshes: GONE.SKM LOST.SKM");
    EXPECT_TRUE(list.batches.empty());
}

TEST(FrontendAgentFigures, TheClipPosesWholeFramesAndWrapsNegativeAndFullTimes) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    const tovik::gui::AppearanceBlock block = block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}});
    tovik::GuiDrawList list;
    struct Case {
        float time;
        std::int64_t frame;
    };
    for (const Case& c : {Case{-3.0f, 0}, Case{0.25f, 2}, Case{0.399f, 3}, Case{0.4f, 0}, Case{1.05f, 2}}) {
        SCOPED_TRACE(c.time);
        f.draw(list, block, c.time);
        EXPECT_EQ(f.disc->agent_model_preview()->posed_frame(), c.frame);
    }
}

TEST(FrontendAgentFigures, APlacementTurnsTheFigureAndItsLightsAlike) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    const tovik::gui::AppearanceBlock block = block_of("BONENOSCALE", "MALE.SKEL", {{"HEAD_B", "FACE"}});
    tovik::GuiDrawList still;
    tovik::GuiDrawList turned;
    f.draw(still, block, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f});
    f.draw(turned, block, 0.0f, {0.0f, 0.0f, std::numbers::pi_v<float> / 2, 0.0f});
    ASSERT_EQ(still.batches.size(), 1U);
    ASSERT_EQ(turned.batches.size(), 1U);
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
    Figures f(false);
    tovik::GuiDrawList list;
    EXPECT_EQ(error_of([&] { f.draw(list, block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}})); }),
              "0028d870: the front-end idle clip's root anchor is not the key \"\" of 004a9a40");
}

TEST(FrontendAgentFigures, TheFigureCallbacksReadTheirScreensRecords) {
    TOVIK_NEED_FONT_DISC_TOOLS();
    Figures f;
    tovik::IeDrawState state;
    const tovik::gui::AppearanceBlock body = block_of("BONENOSCALE", "MALE.SKEL", {{"BODY_A", "SKIN"}});
    const tovik::gui::AppearanceBlock head = block_of("BONENOSCALE", "MALE.SKEL", {{"HEAD_B", "FACE"}});
    tovik::gui::GuiFigureCamera values{};
    values[5] = 0.5f;  // the half field of view
    values[7] = 11.5f;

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
    for (const Failure& c : {Failure{&create, false, "gui draw: unhosted GuiScoresEquip figure draw (0035b390)"},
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

    auto& created = tovik::gui::store_new_record(create.data.agent_create);
    created.figure.looks = {body, head};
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
    for (const Draw& c : {Draw{&create, false, 0x28D870, "1 parts, 4 triangles"},
                          Draw{&modify, false, 0x341F00, "1 parts, 2 triangles"},
                          Draw{&display, true, 0x361E70, "1 parts, 2 triangles"}}) {
        tovik::GuiDrawList list;
        const std::string description = c.display ? tovik::draw_agent_display(*f.disc, list, &state, *c.widget)
                                                  : tovik::draw_scores_equip_figure(*f.disc, list, &state, *c.widget);
        EXPECT_EQ(description, c.description);
        ASSERT_EQ(list.batches.size(), 1U);
        EXPECT_EQ(list.batches[0].flush, c.routine);
    }
    created.figure.selected = 2;
    tovik::GuiDrawList list;
    EXPECT_EQ(error_of([&] { tovik::draw_scores_equip_figure(*f.disc, list, &state, create); }),
              "gui draw: unhosted GuiScoresEquip figure draw (0035b390)");

    // The application prints a description only when it changes.
    std::string last;
    EXPECT_EQ(tovik::agent_model_log_line(last, "1 parts, 2 triangles", 7),
              "Front end: frame 7 agent model: 1 parts, 2 triangles");
    EXPECT_EQ(tovik::agent_model_log_line(last, "1 parts, 2 triangles", 8), "");
    EXPECT_EQ(tovik::agent_model_log_line(last, "0 parts, 0 triangles", 9),
              "Front end: frame 9 agent model: 0 parts, 0 triangles");
}

}  // namespace frontend_agent_figures_test
