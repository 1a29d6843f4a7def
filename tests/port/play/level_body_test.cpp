/*
 * Checks how a player's body is put together from disc: the LOD 1 names derived from member names,
 * the motion sets that go with a skeleton, and the LOD 1 meshes and textures of the parts.
 * BodyDisc supplies an image whose archives have deliberate gaps, and motion_set writes graph
 * manifests as text and parses them. The motion tests pass both graphs and a player to
 * build_player_motion_sets, which also adds clips to that player. The last test gives
 * load_player_lod1 a player whose part records are already filled.
 */
#include "level_body.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "iso_fixture.h"
#include "player_fixture.h"
#include "skm_model.h"
#include "tdx_fixture.h"
#include "temp_dir.h"

namespace level_body_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::make_hog;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

#define SKIP_WITHOUT_ISO_TOOLS() \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

// A complete motion set of one leaf per clip name.
tovik::AnimationGraphManifest motion_set(const std::string& source,
                                         const std::vector<std::string>& clips) {
    // The NODES count must match the entries written below. The root names n0, so at least one
    // clip is needed; the further leaves hang under no root, yet their clips still count as part
    // of the set.
    std::string text =
        "TOVIK_GRAPH_MANIFEST 1\nCOMPLETE 1\nSOURCE \"" + source +
        "\"\nDEFAULT_CROSSFADE 0.25\nPROVENANCE \"" + std::string(64, 'd') + "\" \"" +
        std::string(64, 'b') + "\" \"" + std::string(64, 'c') +
        "\"\nANCHORS 1\nANCHOR 82 79 79 84\nBUILDERS 17 17\nCHANNELS 0\nSELECTORS 0\nNODES " +
        std::to_string(clips.size()) + "\n";
    for (std::size_t i = 0; i < clips.size(); ++i) {
        text += "NODE " + std::to_string(i) + " 0 \"n" + std::to_string(i) + "\" 0 0 0 1\nLEAF \"" +
                clips[i] + "\" 0 0 0 0 1 0 1 1 0 0 1 0\nENDNODE\n";
    }
    text += "ROOTS 1\nROOT \"n0\" 0 0 4294967295\nEND_MANIFEST\n";
    return tovik::parse_graph_manifest_text(text);
}

struct BodyDisc {
    // Must outlive open, whose image file lies in this directory; members are destroyed in reverse
    // order of declaration.
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;

    // FEMALE.SKEL has `female_nodes` nodes.
    explicit BodyDisc(int female_nodes = 19) {
        // IDLE.SKA has 21 bones whatever female_nodes is, while SWAY.SKA follows it. MANSKM.HOG
        // has an LOD 1 member for the AAAA mouth and the head, but none for the BBBB mouth or the
        // torso; the part test relies on these gaps. The LOD 1 parts are built with 0.5 to set
        // them apart.
        open = std::make_unique<tovik::disc_test::OpenImage>(tovik::disc_test::make_iso(
            dir.path(), "body",
            {{"GAMEDATA/COMMON/SKEL.HOG",
              make_hog({{"MALE.SKEL", tovik::player_test::skeleton(21)},
                        {"FEMALE.SKEL", tovik::player_test::skeleton(female_nodes)}})},
             {"GAMEDATA/COMMON/SKA.HOG",
              make_hog({{"IDLE.SKA", tovik::player_test::clip(21)},
                        {"SWAY.SKA",
                         tovik::player_test::clip(static_cast<std::uint32_t>(female_nodes))}})},
             {"GAMEDATA/COMMON/MANSKM.HOG",
              make_hog({{"1MOUT_LIP_AAAA0.SKM", tovik::player_test::part()},
                        {"1MOUT_LIP_AAAA1.SKM", tovik::player_test::part(0.5f)},
                        {"1MOUT_LIP_BBBB0.SKM", tovik::player_test::part()},
                        {"1HEAD_FAC_AAAA0.SKM", tovik::player_test::part()},
                        {"1HEAD_FAC_AAAA1.SKM", tovik::player_test::part(0.5f)},
                        {"1BODY_TOR_AAAA0.SKM", tovik::player_test::part()}})},
             {"GAMEDATA/COMMON/MANTEX.HOG",
              make_hog({{"1HEAD_FAC_AAAA1.TDX", tovik::test::true_colour_tdx(4)},
                        {"1BODY_TOR_AAAA1.TDX", tovik::test::true_colour_tdx(5)}})}}));
    }
    tovik::DiscImage& disc() { return open->image; }
};

PlayerDescription male_player() {
    PlayerDescription player;
    player.skeleton = "MALE.SKEL";
    player.hard_mesh = "1HARD_BOD_DEFA0.SKM";
    // The player arrives with this clip already in its map at 21 bones, so a female set that also
    // names IDLE.SKA meets an existing entry.
    player.clips.emplace("IDLE.SKA", tovik::read_animation_clip(tovik::player_test::clip(21), 21));
    return player;
}

TEST(LevelBody, LevelOfDetailOneNames) {
    struct Case {
        std::string member;
        std::optional<std::string> mesh, texture;
    };
    // The level digit is the character at index 14, which becomes 1: 1HEAD_FAC_AAAA0 turns into
    // 1HEAD_FAC_AAAA1. The ending is kept, so the texture rule gives an .SKM name for an .SKM
    // member. A name that already has 1 there gives nothing, and one of 14 characters has no index
    // 14.
    const Case cases[] = {
        {"1HEAD_FAC_AAAA0.SKM", "1HEAD_FAC_AAAA1.SKM", "1HEAD_FAC_AAAA1.SKM"},
        {"1HEAD_FAC_AAAA2.TDX", std::nullopt, "1HEAD_FAC_AAAA1.TDX"},
        {"1HEAD_FAC_AAAA1.TDX", std::nullopt, std::nullopt},
        {"1HEAD_FAC_AAA0", std::nullopt, std::nullopt},  // 14 characters
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lod1_mesh_name(c.member), c.mesh) << c.member;
        EXPECT_EQ(lod1_texture_name(c.member), c.texture) << c.member;
    }
}

TEST(LevelBody, TheFemaleSetsClipsJoinTheMapAndTheSkeletonPicksItsSet) {
    SKIP_WITHOUT_ISO_TOOLS();
    // With 21 nodes the female skeleton agrees with the 21 bones of the shared IDLE.SKA, so the
    // two sets can be merged.
    BodyDisc disc(21);
    LevelGraphs graphs{motion_set("MALE.SKAS", {"IDLE.SKA"}),
                       motion_set("FEMALE.SKAS", {"IDLE.SKA", "SWAY.SKA"})};
    PlayerDescription player = male_player();
    player.skeleton = "FEMALE.SKEL";
    std::ostringstream out;
    PlayerMotionSets sets;
    ASSERT_EQ(error_of([&] { sets = build_player_motion_sets(disc.disc(), graphs, player, out); }),
              "");
    EXPECT_EQ(
        out.str(),
        "Player model (001b3460): skeleton FEMALE.SKEL, +3260 1 (FEMALE.SKAS, 001ae7d0), hard "
        "mesh 1HARD_BOD_DEFA0.SKM\n");
    // These are separate facts: female holds the loaded set, while female_player says that this
    // player's skeleton uses it.
    EXPECT_TRUE(sets.female.has_value());
    EXPECT_TRUE(sets.female_player);
    ASSERT_EQ(player.clips.size(), 2u);  // IDLE.SKA shared, SWAY.SKA added
    EXPECT_EQ(player.clips.at("SWAY.SKA").bones, 21u);

    // An agent appearance printed its own line.
    player.agent_appearance.emplace();
    std::ostringstream quiet;
    // The same player goes in again with both clips already in its map; equal bone counts make the
    // repeat harmless, and only the printed line is dropped.
    ASSERT_EQ(error_of([&] { build_player_motion_sets(disc.disc(), graphs, player, quiet); }), "");
    EXPECT_EQ(quiet.str(), "");
}

TEST(LevelBody, SkeletonsAndClipsThatCannotPlayStopTheLoad) {
    SKIP_WITHOUT_ISO_TOOLS();
    BodyDisc disc;  // FEMALE.SKEL of 19 nodes
    struct Case {
        const char* name;
        std::string skeleton;
        bool female_graph;
        std::string error;
    };
    // The first case has a male player and still fails, because the female set is merged whenever
    // its graph is given: IDLE.SKA is in the map with 21 bones, but FEMALE.SKEL has 19 nodes. The
    // other two pass no female graph, so the skeleton name alone decides.
    const Case cases[] = {
        {"shared clip of another bone count", "MALE.SKEL", true,
         "Clip IDLE.SKA is in both motion sets with different bone counts"},
        {"a third skeleton", "DOG.SKEL", false,
         "Player skeleton DOG.SKEL: 001b3460 sets +3260 only for MALE.SKEL / FEMALE.SKEL (not "
         "hosted)"},
        {"female without its graph", "FEMALE.SKEL", false,
         "Player skeleton FEMALE.SKEL: 001ae7d0 selects FEMALE.SKAS (+3260 1); pass "
         "--female-graph"},
    };
    for (const Case& c : cases) {
        LevelGraphs graphs{motion_set("MALE.SKAS", {"IDLE.SKA"}), std::nullopt};
        if (c.female_graph) graphs.female = motion_set("FEMALE.SKAS", {"SWAY.SKA", "IDLE.SKA"});
        // Built anew for each case, since build_player_motion_sets can add clips to the player it
        // is given.
        PlayerDescription player = male_player();
        player.skeleton = c.skeleton;
        std::ostringstream out;
        EXPECT_EQ(error_of([&] { build_player_motion_sets(disc.disc(), graphs, player, out); }),
                  c.error)
            << c.name;
        // The player line must not appear for a load that was refused.
        EXPECT_EQ(out.str(), "") << c.name;
    }
    // An incomplete extraction's manifest has no registry.
    LevelGraphs partial{motion_set("MALE.SKAS", {"IDLE.SKA"}), std::nullopt};
    // The manifest text declares 17 17 and parses as complete, so the count is lowered afterwards
    // to leave it one builder short.
    partial.male.builders_completed = 16;
    PlayerDescription player = male_player();
    std::ostringstream out;
    EXPECT_EQ(error_of([&] { build_player_motion_sets(disc.disc(), partial, player, out); }),
              "Actor motion registry requires complete verified extraction");
}

TEST(LevelBody, PartsTakeTheirLevelOfDetailOneMeshesAndTextures) {
    SKIP_WITHOUT_ISO_TOOLS();
    BodyDisc disc;
    PlayerDescription player = male_player();
    player.parts = {{"MANSKM.HOG", "1MOUT_LIP_AAAA0.SKM"},
                    {"MANSKM.HOG", "1MOUT_LIP_BBBB0.SKM"},
                    {"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"},
                    {"MANSKM.HOG", "1BODY_TOR_AAAA0.SKM"}};
    // Runs parallel to parts, with an empty name for a part without a texture of its own.
    player.textures = {"", "", "1HEAD_FAC_AAAA0.TDX", "1BODY_TOR_AAAA1.TDX"};
    for (const auto& [archive, member] : player.parts) {
        player.part_records.push_back(
            {member, tovik::read_skm_model(tovik::player_test::part(), 21), nullptr, 0});
    }
    // The meshes of the result can point into player.part_records, so that vector must stay alive
    // and must not be resized while lod1 is in use.
    const PlayerLod1 lod1 = load_player_lod1(disc.disc(), player, player.part_records);
    // The first mouth part has none even though its LOD 1 member exists; the
    // second keeps its own; the head's comes from its member.
    ASSERT_EQ(lod1.loaded.size(), 1u);
    EXPECT_EQ(lod1.meshes, (std::vector<const tovik::SkmModel*>{
                               nullptr, &player.part_records[1].mesh, lod1.loaded[0].get(),
                               &player.part_records[3].mesh}));
    EXPECT_EQ(lod1.member_keys[2], "GAMEDATA/COMMON/MANSKM.HOG/1HEAD_FAC_AAAA0.SKM");
    // The keys follow meshes entry by entry: empty for null, the part's own member where it keeps
    // its mesh, and the AAAA1 member for the head.
    EXPECT_EQ(lod1.lod1_keys,
              (std::vector<std::string>{"", "GAMEDATA/COMMON/MANSKM.HOG/1MOUT_LIP_BBBB0.SKM",
                                        "GAMEDATA/COMMON/MANSKM.HOG/1HEAD_FAC_AAAA1.SKM",
                                        "GAMEDATA/COMMON/MANSKM.HOG/1BODY_TOR_AAAA0.SKM"}));
    // A texture already named for LOD 1 gets no separate one.
    ASSERT_EQ(lod1.textures.size(), 4u);
    // 1HEAD_FAC_AAAA0.TDX leads to 1HEAD_FAC_AAAA1.TDX, which MANTEX.HOG holds. The torso's
    // texture is on the disc too, but its name already ends in 1.
    EXPECT_TRUE(lod1.textures[2].has_value());
    EXPECT_FALSE(lod1.textures[3].has_value());
    EXPECT_FALSE(lod1.textures[0].has_value());
}

}  // namespace
}  // namespace level_body_test
