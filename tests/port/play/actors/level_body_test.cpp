/*
 * Tests the steps that turn a PlayerDescription into a body that can be drawn and animated:
 * joining the motion sets, picking level of detail 1 meshes and textures, choosing the shape
 * table, building the body and running the replacement hooks. BodyDisc writes a small disc image
 * for them to read, and BodyRun keeps the inputs and results of one build together. The order
 * matters in the last steps: the build moves the part records from the player into the character,
 * so the level of detail and hook steps after it take the parts from there. Failures are compared
 * as text through error_of, where an empty string means success.
 */
#include "level_body.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "iso_fixture.h"
#include "mesh_fixtures.h"
#include "player_fixture.h"
#include "replacement_model.h"
#include "skm_model.h"
#include "tdx_fixture.h"
#include "temp_dir.h"

namespace level_body_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::make_hog;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// GTEST_SKIP returns from the function it stands in, so this has to be used directly in a test
// body, and before a BodyDisc is made, since that already needs the tools.
#define SKIP_WITHOUT_ISO_TOOLS() \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

// A complete motion set of one leaf per clip name.
tovik::AnimationGraphManifest motion_set(const std::string& source,
                                         const std::vector<std::string>& clips) {
    // NODES must agree with the blocks written below it: for IDLE.SKA and SWAY.SKA the text says
    // NODES 2 and then holds nodes 0 "n0" and 1 "n1", one leaf each.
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
    // The only root is n0, the name of the first clip's node and the one BodyRun::build asks for.
    // With an empty clip list the root would name a node that is not there.
    text += "ROOTS 1\nROOT \"n0\" 0 0 4294967295\nEND_MANIFEST\n";
    return tovik::parse_graph_manifest_text(text);
}

// The mesh tests' morph archive with a glove the hand program draws and a
// second glove without morph data.
tovik::mesh_test::Members morph_members() {
    // The namespace is needed here: without it this function would call itself without end.
    auto members = tovik::mesh_test::morph_members();
    for (auto& [name, bytes] : members) {
        if (name == "1HAND2GLOVE_000.SKM") bytes = tovik::player_test::hand_part();
    }
    members.push_back({"1HAND2PLAIN_000.SKM", tovik::player_test::hand_part()});
    return members;
}

// The directory has to stay declared before the image: members are destroyed in reverse order, so
// the image is closed before the directory that holds its file is removed.
struct BodyDisc {
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;

    // FEMALE.SKEL has `female_nodes` nodes.
    explicit BodyDisc(int female_nodes = 19) {
        // SWAY.SKA takes its bone count from female_nodes and so fits FEMALE.SKEL whatever the
        // number, while IDLE.SKA stays at 21. With the default of 19 a female set that names
        // IDLE.SKA therefore clashes with the male one; with 21 both agree. Among the mesh parts,
        // only 1MOUT_LIP_AAAA and 1HEAD_FAC_AAAA have a member ending in 1.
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
                        {"1BODY_TOR_AAAA1.TDX", tovik::test::true_colour_tdx(5)}})},
             {"QRVM_518.30", tovik::mesh_test::morph_executable()},
             {"GAMEDATA/COMMON/MORPH.HOG", make_hog(morph_members())}}));
    }
    tovik::DiscImage& disc() { return open->image; }
};

// IDLE.SKA is already loaded with 21 bones, the size of MALE.SKEL. The hard mesh is not on
// BodyDisc; the tests meet its name only in the log line.
PlayerDescription male_player() {
    PlayerDescription player;
    player.skeleton = "MALE.SKEL";
    player.hard_mesh = "1HARD_BOD_DEFA0.SKM";
    player.clips.emplace("IDLE.SKA", tovik::read_animation_clip(tovik::player_test::clip(21), 21));
    return player;
}

TEST(LevelBody, LevelOfDetailOneNames) {
    struct Case {
        std::string member;
        std::optional<std::string> mesh, texture;
    };
    // The level digit is the 15th character. In 1HEAD_FAC_AAAA2.TDX the 2 becomes 1 and the
    // extension stays; a texture already at 1 gives no name, and a name of 14 characters has no
    // digit to change.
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
    // 21 nodes make the IDLE.SKA that both sets name fit both skeletons; the default of 19 would
    // stop the load, as the next test shows.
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
    EXPECT_TRUE(sets.female.has_value());
    EXPECT_TRUE(sets.female_player);
    ASSERT_EQ(player.clips.size(), 2u);  // IDLE.SKA shared, SWAY.SKA added
    EXPECT_EQ(player.clips.at("SWAY.SKA").bones, 21u);

    // An agent appearance printed its own line.
    player.agent_appearance.emplace();
    // The player's map already holds both clips by now, so this also shows that a second run over
    // the same player is no error.
    std::ostringstream quiet;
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
    // The first case fails for a male player too: once a female graph is given, its clips are
    // joined to the map, and IDLE.SKA would need 21 bones for one skeleton and 19 for the other.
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
        // SWAY.SKA has the 19 bones of FEMALE.SKEL and raises nothing, so the error names IDLE.SKA
        // alone.
        if (c.female_graph) graphs.female = motion_set("FEMALE.SKAS", {"SWAY.SKA", "IDLE.SKA"});
        PlayerDescription player = male_player();
        player.skeleton = c.skeleton;
        std::ostringstream out;
        EXPECT_EQ(error_of([&] { build_player_motion_sets(disc.disc(), graphs, player, out); }),
                  c.error)
            << c.name;
        // The empty log shows that the player model line is not written for a load that fails.
        EXPECT_EQ(out.str(), "") << c.name;
    }
    // An incomplete extraction's manifest has no registry.
    LevelGraphs partial{motion_set("MALE.SKAS", {"IDLE.SKA"}), std::nullopt};
    // Lowered from 17 after parsing, so the manifest text itself stays valid and the error comes
    // from making the registry.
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
    // Textures go with the parts by index: none for the two mouth parts, one at level 0 for the
    // head and one already at level 1 for the torso.
    player.textures = {"", "", "1HEAD_FAC_AAAA0.TDX", "1BODY_TOR_AAAA1.TDX"};
    for (const auto& [archive, member] : player.parts) {
        player.part_records.push_back(
            {member, tovik::read_skm_model(tovik::player_test::part(), 21), nullptr, 0});
    }
    // For a part that keeps its own mesh the result points into player.part_records, so the
    // records must not be resized or destroyed while lod1 is in use.
    const PlayerLod1 lod1 = load_player_lod1(disc.disc(), player, player.part_records);
    // The first mouth part has none even though its LOD 1 member exists; the
    // second keeps its own; the head's comes from its member.
    ASSERT_EQ(lod1.loaded.size(), 1u);
    // Index 2 is the one mesh read from the disc, owned by lod1.loaded; 1 and 3 have no member
    // ending in 1 and point back at their own records.
    EXPECT_EQ(lod1.meshes, (std::vector<const tovik::SkmModel*>{
                               nullptr, &player.part_records[1].mesh, lod1.loaded[0].get(),
                               &player.part_records[3].mesh}));
    EXPECT_EQ(lod1.member_keys[2], "GAMEDATA/COMMON/MANSKM.HOG/1HEAD_FAC_AAAA0.SKM");
    // These keys name the mesh used at level 1, while member_keys name the part itself: the head
    // has AAAA0 there and AAAA1 here. A part without a mesh has an empty key.
    EXPECT_EQ(lod1.lod1_keys,
              (std::vector<std::string>{"", "GAMEDATA/COMMON/MANSKM.HOG/1MOUT_LIP_BBBB0.SKM",
                                        "GAMEDATA/COMMON/MANSKM.HOG/1HEAD_FAC_AAAA1.SKM",
                                        "GAMEDATA/COMMON/MANSKM.HOG/1BODY_TOR_AAAA0.SKM"}));
    // A texture already named for LOD 1 gets no separate one.
    ASSERT_EQ(lod1.textures.size(), 4u);
    // 1HEAD_FAC_AAAA0.TDX leads to 1HEAD_FAC_AAAA1.TDX, which MANTEX.HOG holds; the empty name of
    // part 0 leads to nothing.
    EXPECT_TRUE(lod1.textures[2].has_value());
    EXPECT_FALSE(lod1.textures[3].has_value());
    EXPECT_FALSE(lod1.textures[0].has_value());
}

TEST(LevelBody, TheShapeTableComesFromTheLookOrTheFirstDecidingPart) {
    struct Case {
        std::vector<std::string> members;
        std::uint32_t table;
    };
    // A head part starting with 1 gives table 1 and one starting with 2 gives table 0, whatever
    // follows: in the second row the hand part after 2HEAD changes nothing. In the fifth row the
    // empty name and X are passed over and the head then gives 0. An empty list gives 2.
    const Case cases[] = {{{"1HEAD_FAC_AAAA0.SKM"}, 1},
                          {{"2HEAD_FAC_AAAA0.SKM", "1HAND_GLV_AAAA0.SKM"}, 0},
                          {{"XBODY_TOR_AAAA0.SKM", "1HAND_GLV_AAAA0.SKM"}, 2},
                          {{"XHAT_CAP_AAAA0.SKM"}, 2},
                          {{"", "X", "2HEAD_FAC_AAAA0.SKM"}, 0},  // short names decide nothing
                          {{}, 2}};
    for (const Case& c : cases) {
        PlayerDescription player;
        for (const std::string& member : c.members) player.parts.emplace_back("MANSKM.HOG", member);
        EXPECT_EQ(player_shape_table(player), c.table) << c.members.size();
    }
    PlayerDescription agent;
    // By itself this part gives table 0, and the head in the look below gives 1, so the result
    // tells which of the two was read.
    agent.parts = {{"MANSKM.HOG", "2HEAD_FAC_AAAA0.SKM"}};
    const Bytes look = tovik::player_test::look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}});
    agent.agent_appearance.emplace();
    agent.agent_appearance->packing = tovik::pack_appearance(look.data(), look.size());
    EXPECT_EQ(player_shape_table(agent), 1u);  // the look's, not the parts'
}

// After a build the animation holds the address of flag, so a run must stay where it is and
// outlive any use of its body.
struct BodyRun {
    LevelGraphs graphs{motion_set("MALE.SKAS", {"IDLE.SKA"}), std::nullopt};
    PlayerMotionSets sets;
    PlayerDescription player = male_player();
    std::ostringstream out;
    PlayerBody body;
    std::uint32_t flag = 7;  // the level clears it

    BodyRun(BodyDisc& disc, const std::vector<std::pair<std::string, std::string>>& parts,
            const std::string& base_shape = "") {
        sets.male = tovik::make_actor_motion_registry(graphs.male);
        // The same 21 is the bone count passed for each part below and the size of the male clip;
        // the three have to agree.
        player.skeleton_definition =
            tovik::read_skeleton_definition(tovik::player_test::skeleton(21));
        player.parts = parts;
        for (const auto& [archive, member] : parts) {
            player.part_records.push_back(
                {member,
                 tovik::read_skm_model(
                     disc.disc().read_hog_member({"GAMEDATA", "COMMON", archive}, member), 21),
                 nullptr, 0});
        }
        if (!base_shape.empty()) {
            const Bytes look = tovik::player_test::look({{"1HAND2GLOVE_000", "1HAND2GLOVE_000"}});
            std::string text(look.begin(), look.end());
            // The look comes with the name SHAPE_BASE in its text, ten characters long. If it were
            // missing, find would return npos and replace would throw. A shorter name such as
            // BLINK shortens the text by five, so the size passed on is taken after the change.
            text.replace(text.find("SHAPE_BASE"), 10, base_shape);
            player.agent_appearance.emplace();
            player.agent_appearance->packing = tovik::pack_appearance(
                reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            // Packing the text does not set this field, so the name is given here as well and must
            // be the same.
            player.agent_appearance->shape_morph = base_shape;
        }
    }
    // Returns the error text, or an empty string on success. A successful build leaves
    // player.part_records empty, so each run is built once.
    std::string build(BodyDisc& disc) {
        return error_of(
            [&] { body = build_player_body(disc.disc(), graphs, sets, player, "n0", flag, out); });
    }
};

TEST(LevelBody, MorphPartsTheCharacterAndTheBaseShapeOfAnAgentsLook) {
    SKIP_WITHOUT_ISO_TOOLS();
    // This goes before the disc is made, which would otherwise carry an empty executable.
    if (tovik::mesh_test::morph_executable().empty())
        GTEST_SKIP() << "no mipsel tools at build time";
    BodyDisc disc;
    BodyRun run(disc,
                {{"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"},
                 {"MORPH.HOG", "1HAND2GLOVE_000.SKM"},
                 {"MORPH.HOG", "1HAND2PLAIN_000.SKM"}},
                "BLINK");
    ASSERT_EQ(run.build(disc), "");
    const std::string text = run.out.str();
    const std::string tail =
        "Player morph parts (00385d40): 0 face, 1 hand, shape table 1\n"
        "Player base shape (0038c920): 'BLINK' index 1 deformed\n";
    // Needed before the substr below: with a shorter log the subtraction would wrap round to a
    // huge position and substr would throw.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Searching backwards from position 0 can only match at the very start, so this is a test of
    // how the log begins. What stands between this line and the tail is left open.
    EXPECT_EQ(text.rfind("Morph expressions (00404060 / 0038b530): ", 0), 0u);
    ASSERT_EQ(run.body.character->parts().size(), 3u);
    EXPECT_EQ(run.body.character->parts()[1].binding, 2);
    EXPECT_EQ(run.body.character->parts()[2].binding, 0);  // no .SKF beside it
    EXPECT_TRUE(run.player.part_records.empty());          // the character holds them
    ASSERT_TRUE(run.body.animation);
    // The level's shared animation flag is cleared and the animation holds
    // its address.
    EXPECT_EQ(run.flag, 0u);
    EXPECT_EQ(run.body.animation->clock, &run.flag);

    // A look whose base shape is not in the table, and none at all.
    BodyRun absent(disc, {{"MORPH.HOG", "1HAND2GLOVE_000.SKM"}}, "SMIRK");
    // An unknown shape name is no error: the build succeeds and reports index 0 and off, where
    // BLINK had index 1.
    ASSERT_EQ(absent.build(disc), "");
    EXPECT_NE(absent.out.str().find("Player base shape (0038c920): 'SMIRK' index 0 off\n"),
              std::string::npos);
    // Without a base shape the constructor leaves agent_appearance unset, so there is no look to
    // report on.
    BodyRun plain(disc, {{"MORPH.HOG", "1HAND2GLOVE_000.SKM"}});
    ASSERT_EQ(plain.build(disc), "");
    EXPECT_EQ(plain.out.str().find("Player base shape"), std::string::npos);
}

TEST(LevelBody, ShapeTableTwoBindsNoMorphPartAndReplacementsGoThroughTheHooks) {
    SKIP_WITHOUT_ISO_TOOLS();
    if (tovik::mesh_test::morph_executable().empty())
        GTEST_SKIP() << "no mipsel tools at build time";
    BodyDisc disc;
    // With the body part ahead of it the glove ends up with table 2 and the build is refused; the
    // same glove alone gets table 1 in the run below.
    BodyRun body_part(
        disc, {{"MANSKM.HOG", "1BODY_TOR_AAAA0.SKM"}, {"MORPH.HOG", "1HAND2GLOVE_000.SKM"}});
    EXPECT_EQ(
        body_part.build(disc),
        "Morph part 1HAND2GLOVE_000.SKM with shape table +2c0c 2 (004067e0 found no '1' / '2' "
        "head pair; 0038c920 reads past 005712f0 / 005712f8): not hosted");

    BodyRun run(disc, {{"MORPH.HOG", "1HAND2GLOVE_000.SKM"}});
    ASSERT_EQ(run.build(disc), "");
    // One entry for the single part, in both lists; the apply_replacements hook checks that they
    // arrive with that size.
    run.player.part_textures.assign(1, tovik::Texture{});
    run.player.textured.assign(1, false);
    // The parts come from the character because the build has emptied run.player.part_records.
    PlayerLod1 lod1 = load_player_lod1(disc.disc(), run.player, run.body.character->parts());
    std::vector<std::string> keys;
    // 9 is none of the tables 0 to 2, so the check for 1 at the end also proves that the hook was
    // called.
    unsigned deformed_table = 9;
    bool applied = false;
    tovik::CharacterModHooks hooks;
    // Answers with one value for each part. Given any other number of parts it returns an empty
    // list, and the size check in the next hook then fails.
    hooks.deformed_parts = [&](std::span<const tovik::CharacterPartMesh> views, unsigned table) {
        deformed_table = table;
        return std::vector<std::uint64_t>(views.size() == 1 ? 1 : 0, 0);
    };
    // The keys are copied out so that they can be compared once the call is over. Returning a
    // model, even an empty one, is what leads on to apply_replacements and fills body.replacement.
    hooks.model_overrides = [&](const tovik::CharacterOverrideRequest& request) {
        keys.assign(request.mesh_keys.begin(), request.mesh_keys.end());
        EXPECT_EQ(request.deformed_parts.size(), 1u);
        return std::make_shared<const tovik::CharacterReplacementModel>();
    };
    hooks.apply_replacements =
        [&](const tovik::CharacterReplacementModel&, std::vector<tovik::Texture>& textures,
            std::vector<bool>& textured, std::vector<std::optional<tovik::Texture>>&) {
            applied = textures.size() == 1 && textured.size() == 1;
        };
    // The hooks feed each other: the values from deformed_parts arrive in the model_overrides
    // request, and the model returned there is what apply_replacements receives.
    apply_player_model_mods(hooks, run.body, run.player, lod1);
    EXPECT_EQ(deformed_table, 1u);
    EXPECT_EQ(keys, (std::vector<std::string>{"GAMEDATA/COMMON/MORPH.HOG/1HAND2GLOVE_000.SKM"}));
    EXPECT_TRUE(applied);
    EXPECT_TRUE(run.body.replacement);
}

}  // namespace
}  // namespace level_body_test
