/*
 * Reads a player description from a small disc image and checks what it holds, what is printed and
 * which error stops it. PlayerDisc writes and opens the image, while PlayerRun holds the inputs;
 * calling a run with a disc fills its player and returns the error text, empty on success. The
 * tests walk through the sources of the player's look in their order of precedence: a play_as
 * choice, the front end's agent, record 0's model, and last the parts named in the options. Those
 * that need an image are skipped when the ISO tools are missing.
 */
#include "level_player.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "error_text.h"
#include "iso_fixture.h"
#include "player_fixture.h"
#include "population_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "temp_dir.h"

namespace level_player_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::disc_test::make_hog;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test body itself. It goes before the first PlayerDisc, whose constructor needs the
// tools.
#define SKIP_WITHOUT_ISO_TOOLS() \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

using tovik::player_test::look;
using tovik::player_test::part;
using tovik::player_test::skeleton;

// Two clips named by the male motion set, the second twice.
tovik::AnimationGraphManifest male_graph() {
    // Three nodes name only two different files, so a description that keeps its clips by name
    // ends up with two of them. The counts in the text, such as NODES 3, must agree with the
    // entries that follow.
    return tovik::parse_graph_manifest_text(
        "TOVIK_GRAPH_MANIFEST 1\nCOMPLETE 1\nSOURCE \"MALE.SKAS\"\nDEFAULT_CROSSFADE 0.25\n"
        "PROVENANCE \"" +
        std::string(64, 'd') + "\" \"" + std::string(64, 'b') + "\" \"" + std::string(64, 'c') +
        "\"\nANCHORS 1\nANCHOR 82 79 79 84\nBUILDERS 17 17\nCHANNELS 0\nSELECTORS 0\nNODES 3\n"
        "NODE 0 0 \"idle\" 0 0 0 1\nLEAF \"IDLE.SKA\" 0 0 0 0 1 0 1 1 0 0 1 0\nENDNODE\n"
        "NODE 1 0 \"walk\" 0 0 0 1\nLEAF \"WALK.SKA\" 0 0 0 0 1 0 1 1 0 0 1 0\nENDNODE\n"
        "NODE 2 0 \"walk2\" 0 0 0 1\nLEAF \"WALK.SKA\" 0 0 0 0 1 0 1 1 0 0 1 0\nENDNODE\n"
        "ROOTS 1\nROOT \"idle\" 0 0 4294967295\nEND_MANIFEST\n");
}

tovik::Population population(const std::string& record0_model) {
    // Starts from the full fixture and keeps only record 0, whose model name is what the record 0
    // lookup goes by.
    tovik::Population p = tovik::test::rich_population();
    p.npcs.resize(1);
    p.npcs[0].model = record0_model;
    p.npcs[0].start_node = -1;
    return p;
}

struct PlayerDisc {
    // Declared before the open image, so that the image is closed before its directory is removed.
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;

    explicit PlayerDisc(const Members& common_skl = {}, const Members& level_skl = {}) {
        const Bytes clip = tovik::player_test::clip();
        // The skeletons have 21, 19 and 4 bones, so a count tells which one was read. The archives
        // leave out the mesh 1LEGS_PNT_AAAA0 and a texture for the hand part, which the looks
        // below name to reach the absent cases. An empty member list is replaced by one look under
        // a name that no test asks for, so SKL.HOG exists in both directories either way. ITALY is
        // the only level directory on the disc.
        const auto iso = tovik::disc_test::make_iso(
            dir.path(), "player",
            {{"GAMEDATA/COMMON/SKEL.HOG", make_hog({{"MALE.SKEL", skeleton(21)},
                                                    {"FEMALE.SKEL", skeleton(19)},
                                                    {"DOG.SKEL", skeleton(4)}})},
             {"GAMEDATA/COMMON/SKA.HOG", make_hog({{"IDLE.SKA", clip}, {"WALK.SKA", clip}})},
             {"GAMEDATA/COMMON/MANSKM.HOG",
              make_hog({{"1HEAD_FAC_AAAA0.SKM", part()}, {"1HARD_BOD_DEFA0.SKM", part()}})},
             {"GAMEDATA/COMMON/MORPH.HOG", make_hog({{"1HAND_GLV_AAAA0.SKM", part()}})},
             {"GAMEDATA/COMMON/MANTEX.HOG",
              make_hog({{"1HEAD_FAC_AAAA0.TDX", tovik::test::true_colour_tdx(4)},
                        {"BROKEN.TDX", bytes_of("not a texture")}})},
             {"GAMEDATA/COMMON/SKL.HOG",
              make_hog(common_skl.empty() ? Members{{"UNUSED.SKL", look({})}} : common_skl)},
             {"GAMEDATA/ITALY/SKL.HOG",
              make_hog(level_skl.empty() ? Members{{"OTHER.SKL", look({})}} : level_skl)}});
        open = std::make_unique<tovik::disc_test::OpenImage>(iso);
    }
};

// The inputs and results of one pass. The printed text in out adds up over repeated calls, so
// tests that compare it use a fresh run.
struct PlayerRun {
    PlayOptions options;
    // This level has no directory on the disc. That does no harm by default, because record 0's
    // model is not looked up for it.
    std::string level = "TRAINING";
    tovik::Population pop = population("hero.skm");
    bool female = false;
    std::optional<FrontendPlayerLook> frontend;
    std::ostringstream out;
    PlayerDescription player;

    PlayerRun() {
        // Parts and textures pair up by position: the head has a good texture, the hand the
        // undecodable one.
        options.parts = {{"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"},
                         {"MORPH.HOG", "1HAND_GLV_AAAA0.SKM"}};
        options.textures = {"1HEAD_FAC_AAAA0.TDX", "BROKEN.TDX"};
        options.hard_mesh = "1HARD_BOD_DEFA0.SKM";
    }
    // An exception becomes its message and no exception becomes "". After a failure player keeps
    // its former value, since the assignment is never reached. The graph lives until the call is
    // over, and a missing front end is passed as null.
    std::string operator()(PlayerDisc& disc) {
        const tovik::AnimationGraphManifest graph = male_graph();
        return error_of([&] {
            player = read_player_description({disc.open->image, options, level, pop, graph, female,
                                              frontend ? &*frontend : nullptr, out});
        });
    }
};

std::string texture_error() {
    // Takes the message from the decoder itself, so the expected output follows its wording.
    return error_of([] { tovik::decode_tdx(bytes_of("not a texture")); });
}

TEST(LevelPlayer, TheCommandLinePartsStandWithoutAnAppearance) {
    SKIP_WITHOUT_ISO_TOOLS();
    PlayerDisc disc;
    PlayerRun run;
    // The player's skeleton differs from the one the clips are made for, so the two bone counts,
    // 19 and 21, can be told apart.
    run.options.skeleton = "FEMALE.SKEL";
    ASSERT_EQ(run(disc), "");
    // Only the undecodable texture prints; the level goes on without it.
    EXPECT_EQ(run.out.str(), "Part texture BROKEN.TDX: " + texture_error() + "\n");
    EXPECT_EQ(run.player.skeleton_definition->nodes.size(), 19u);
    EXPECT_EQ(run.player.male_bone_count, 21u);  // read from MALE.SKEL for the male clips
    ASSERT_EQ(run.player.clips.size(), 2u);
    EXPECT_EQ(run.player.clips.at("WALK.SKA").bones, 21u);
    ASSERT_EQ(run.player.part_records.size(), 2u);
    EXPECT_EQ(run.player.part_records[1].name, "1HAND_GLV_AAAA0.SKM");
    // The part whose texture failed to decode stays in the list and is only marked as untextured.
    EXPECT_EQ(run.player.textured, (std::vector<bool>{true, false}));
    EXPECT_EQ(run.player.part_textures[0].width, 16u);
    EXPECT_FALSE(run.player.agent_appearance.has_value());
    EXPECT_EQ(run.player.record0_appearance, 0);
}

TEST(LevelPlayer, PlayAsTakesTheCharactersLookBeforeRecordZero) {
    SKIP_WITHOUT_ISO_TOOLS();
    // The look has three entries, each a mesh and a texture. The head has both. The hand's texture
    // is not on the disc, so it prints "-" and is drawn without one. The legs' mesh is missing, so
    // it prints "(absent)" and is dropped, which leaves two parts.
    PlayerDisc disc({{"DORN_COMBAT.SKL", look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"},
                                               {"1HAND_GLV_AAAA0", "1HAND_GLV_BBBB0"},
                                               {"1LEGS_PNT_AAAA0", "1LEGS_PNT_AAAA0"}})}});
    PlayerRun run;
    run.level = "ITALY";  // keeps record 0's model, but play_as comes first
    run.options.play_as = "dorn";
    ASSERT_EQ(run(disc), "");
    EXPECT_EQ(
        run.out.str(),
        "Agent appearance (PORT-ONLY play_as=dorn (COMMON/SKL.HOG DORN_COMBAT.SKL, MNTNEGR1's)): "
        "1HEAD_FAC_AAAA0.SKM/1HEAD_FAC_AAAA0.TDX 1HAND_GLV_AAAA0.SKM/- 1LEGS_PNT_AAAA0.SKM "
        "(absent)\n"
        "Agent model (001b3460): skeleton MALE.SKEL, +3260 2 (MALE.SKAS, 001ae7d0), hard mesh "
        "1HARD_BOD_DEFA0\n");
    EXPECT_EQ(run.player.parts,
              (std::vector<std::pair<std::string, std::string>>{
                  {"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"}, {"MORPH.HOG", "1HAND_GLV_AAAA0.SKM"}}));
    // The indices refer to the parts that are drawn; the absent legs add none.
    EXPECT_EQ(run.player.appearance_part_indices, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(run.player.hard_mesh, "1HARD_BOD_DEFA0.SKM");
    EXPECT_EQ(run.player.textured, (std::vector<bool>{true, false}));
    // The flag stays 0 although ITALY keeps record 0's model, because play_as had already settled
    // the look.
    EXPECT_EQ(run.player.record0_appearance, 0);
}

TEST(LevelPlayer, RecordZeroIsTakenFromTheLevelsArchiveFirst) {
    SKIP_WITHOUT_ISO_TOOLS();
    const Bytes hero = look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}});
    // Both archives hold a look for hero.skm, the common one with a hand and the level's with a
    // head. The head in the output shows which was taken. The names also differ in case, so
    // Hero.SKL is found without regard to it.
    PlayerDisc disc({{"HERO.SKL", look({{"1HAND_GLV_AAAA0", "1HAND_GLV_AAAA0"}})}},
                    {{"Hero.SKL", hero}});
    PlayerRun run;
    run.level = "ITALY";
    ASSERT_EQ(run(disc), "");
    EXPECT_EQ(
        run.out.str(),
        "Agent appearance (record 0's own model hero.skm (app +250 from 002cc8e0 by name, "
        "001c1e70; ITALY/SKL.HOG Hero.SKL)): 1HEAD_FAC_AAAA0.SKM/1HEAD_FAC_AAAA0.TDX\n"
        "Agent model (001b3460): skeleton MALE.SKEL, +3260 2 (MALE.SKAS, 001ae7d0), hard mesh "
        "1HARD_BOD_DEFA0\n");
    EXPECT_EQ(run.player.record0_appearance, 1);

    // The front end's flag stands for the level name's; an all-zero agent
    // block gives no look.
    PlayerRun frontend;
    // The level name alone would select record 0, but a front end is present and its record0_model
    // is false, so no look results.
    frontend.level = "ITALY";
    frontend.frontend = FrontendPlayerLook{};
    ASSERT_EQ(frontend(disc), "");
    EXPECT_FALSE(frontend.player.agent_appearance.has_value());
    // Now the flag is set for a level whose name would not select record 0. The error proves that
    // the lookup was tried. Reusing the run is fine here, as only the error is compared.
    frontend.frontend->record0_model = true;
    frontend.level = "TRAINING";
    EXPECT_EQ(frontend(disc), "ISO file component not found: TRAINING");  // looked for on the level
}

TEST(LevelPlayer, TheFrontEndsAgentLookAndItsPlayAsSetting) {
    SKIP_WITHOUT_ISO_TOOLS();
    PlayerDisc disc({{"SEFA_COMBAT.SKL", look({{"1HAND_GLV_AAAA0", "1HAND_GLV_AAAA0"}})}});
    const Bytes agent = look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}});
    PlayerRun run;
    run.frontend = FrontendPlayerLook{};
    // Packs the look's bytes into the block form in which the front end holds its agent. A look
    // taken from that block gets the key CUSTOM.
    run.frontend->agent_block = tovik::pack_appearance(agent.data(), agent.size()).block;
    ASSERT_EQ(run(disc), "");
    EXPECT_EQ(
        run.out.str(),
        "Agent appearance (*(agent + 9a4)): 1HEAD_FAC_AAAA0.SKM/1HEAD_FAC_AAAA0.TDX\n"
        "Agent model (001b3460): skeleton MALE.SKEL, +3260 2 (MALE.SKAS, 001ae7d0), hard mesh "
        "1HARD_BOD_DEFA0\n");
    EXPECT_EQ(run.player.agent_appearance->key, "CUSTOM");

    // The front end's play_as setting comes before its agent.
    PlayerRun sefa;
    // Copies the agent's look as well, so two sources compete: the agent would give a head, the
    // setting gives a hand.
    sefa.frontend = run.frontend;
    sefa.frontend->play_as = "sefa";
    ASSERT_EQ(sefa(disc), "");
    // rfind with position 0 matches only at the start, so this checks the first line and leaves
    // the rest of the output open.
    EXPECT_EQ(sefa.out.str().rfind("Agent appearance (PORT-ONLY play_as=sefa (COMMON/SKL.HOG "
                                   "SEFA_COMBAT.SKL, TOKYO's)): 1HAND_GLV_AAAA0.SKM/-\n",
                                   0),
              0u);
    // --play-as replaces the setting; off selects no row.
    PlayerRun off;
    // The copied setting still says "sefa" while the agent block is cleared. If "off" did not
    // override the setting, the hand look would be printed; instead the run falls back to the
    // options' parts and their broken texture.
    off.frontend = sefa.frontend;
    off.frontend->agent_block = {};
    off.options.play_as = "off";
    ASSERT_EQ(off(disc), "");
    EXPECT_EQ(off.out.str(), "Part texture BROKEN.TDX: " + texture_error() + "\n");
}

TEST(LevelPlayer, EachBadLookStopsThePassWithItsMessage) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        const char* name;
        Members common_skl;
        std::function<void(PlayerRun&)> change;
        std::string error;
        // What was printed before the stop. It tells failures met before the look is listed, such
        // as a skeleton without a motion set, from those found afterwards, such as no drawable
        // part.
        std::string printed;
    };
    const auto dorn = [](PlayerRun& r) { r.options.play_as = "dorn"; };
    const Case cases[] = {
        {"no motion set",
         {{"DORN_COMBAT.SKL", look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}}, "DOG.SKEL")}},
         dorn,
         "Agent appearance: 001ae7d0 has no motion set for the player's skeleton DOG.SKEL (not "
         "hosted)",
         ""},
        {"female without graph",
         {{"DORN_COMBAT.SKL", look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}}, "FEMALE.SKEL")}},
         dorn,
         "Agent appearance: 001ae7d0 selects FEMALE.SKAS for the FEMALE.SKEL player (+3260 1); "
         "pass "
         "--female-graph",
         ""},
        {"no drawable part",
         {{"DORN_COMBAT.SKL", look({{"1LEGS_PNT_AAAA0", "1LEGS_PNT_AAAA0"}})}},
         dorn,
         "Agent appearance: 0 drawable parts",
         "Agent appearance (PORT-ONLY play_as=dorn (COMMON/SKL.HOG DORN_COMBAT.SKL, MNTNEGR1's)): "
         "1LEGS_PNT_AAAA0.SKM (absent)\n"},
        {"hard mesh with --combat",
         {{"DORN_COMBAT.SKL",
           look({{"1HEAD_FAC_AAAA0", "1HEAD_FAC_AAAA0"}}, "MALE.SKEL", "1HARD_BOD_XXXX0")}},
         [](PlayerRun& r) {
             // With combat set, a hard mesh that the disc lacks stops the pass, and it does so
             // after the look has been printed.
             r.options.play_as = "dorn";
             r.options.combat = true;
         },
         "Agent appearance: the hard mesh (slot 2) 1HARD_BOD_XXXX0 has no MANSKM.HOG member; "
         "0038e100's "
         "attach points without it are not hosted",
         "Agent appearance (PORT-ONLY play_as=dorn (COMMON/SKL.HOG DORN_COMBAT.SKL, MNTNEGR1's)): "
         "1HEAD_FAC_AAAA0.SKM/1HEAD_FAC_AAAA0.TDX\n"},
        {"record 0 nowhere",
         {},
         [](PlayerRun& r) { r.level = "ITALY"; },
         "001b5fe0: record 0's model hero.skm is on neither ITALY/SKL.HOG nor COMMON/SKL.HOG",
         ""},
        {"missing skeleton",
         {},
         [](PlayerRun& r) { r.options.skeleton = "CAT.SKEL"; },
         "HOG member not found: CAT.SKEL",
         ""},
    };
    for (const Case& c : cases) {
        // Each case gets its own disc. With no members given, both SKL.HOG archives hold only the
        // filler look, which is why record 0's hero.skm is found in neither.
        PlayerDisc disc(c.common_skl);
        PlayerRun run;
        c.change(run);
        EXPECT_EQ(run(disc), c.error) << c.name;
        EXPECT_EQ(run.out.str(), c.printed) << c.name;
    }
}

TEST(LevelPlayer, RecordZeroLevelsAreNamedWithoutRegardToCase) {
    // The spellings mix upper and lower case on purpose. TORONTO1 is the counterexample that must
    // give false.
    for (const char* level : {"ITALY", "kyrgstan", "Chechnya", "MNTNEGR1"}) {
        EXPECT_TRUE(level_keeps_record0_model(level)) << level;
    }
    EXPECT_FALSE(level_keeps_record0_model("TORONTO1"));
}

}  // namespace
}  // namespace level_player_test
