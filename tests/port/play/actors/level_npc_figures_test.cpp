#include "level_npc_figures.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "actor_world_random.h"
#include "appearance_fixtures.h"
#include "col5_fixture.h"
#include "error_text.h"
#include "level_npc_services.h"
#include "level_partner.h"
#include "level_player.h"

namespace level_npc_figures_test {
namespace {

using namespace tovik;
using namespace tovik::play;

SoloCollisionWorld one_triangle_collision() {
    SoloCollisionWorld collision;
    collision.add_geometry(tovik::test::write_col5(
                               tovik::test::one_leaf_col5(
                                   {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{1.0f, {0, 1, 2}}}))
                               .bytes,
                           "ground.col", std::nullopt);
    return collision;
}

// What AI actors are made with, apart from the level's actor world.
struct ActorInputs {
    NpcAiSystem ai;
    NpcNodeGraph nodes;
    AnimationClipLibrary clips;
    std::string motion = "idle";
    std::uint32_t flag = 0;
    ActorAnimationTuning tuning{};
    NpcActorServices over(LevelActorWorld& level) {
        return {level, ai, nodes, clips, motion, flag, tuning};
    }
};

std::vector<NpcRosterEntry> roster_of(std::initializer_list<std::uint8_t> kinds) {
    std::vector<NpcRosterEntry> roster;
    for (const std::uint8_t kind : kinds) {
        NpcRosterEntry entry;
        entry.record_index = roster.size();
        entry.kind = kind;
        entry.name = "empty.skm";
        roster.push_back(entry);
    }
    return roster;
}

// Each AI record of the roster without a figure draws once from the world's
// random state, so the states later records see do not depend on which
// figures were built; the player's and other records draw nothing, and no
// actor joins the player.
TEST(LevelNpcFigures, EachAiRecordWithoutAFigureDrawsOnce) {
    std::ostringstream out;
    const auto level = make_level_actor_world(one_triangle_collision(), {}, {}, out);
    const std::vector<NpcRosterEntry> roster = roster_of({1, 2, 0, 2, 2});
    std::uint64_t* state = level->world->random_state();
    *state = 77;
    std::uint64_t expected = 77;
    for (int draw = 0; draw < 3; ++draw) next_random(expected);
    ActorInputs inputs;
    EXPECT_EQ(add_level_npc_actors(roster, {}, inputs.over(*level)), 0u);
    EXPECT_EQ(*state, expected);
    EXPECT_EQ(level->world->size(), 1u);
    EXPECT_TRUE(level->ai_actors.empty());
}

// A figure the builders never finished cannot become an actor; the world
// stays as it was.
TEST(LevelNpcFigures, AFigureWithoutItsCharacterIsRefused) {
    std::ostringstream out;
    const auto level = make_level_actor_world(one_triangle_collision(), {}, {}, out);
    ActorInputs inputs;
    LevelNpcFigure figure;
    figure.identity = 4;
    EXPECT_EQ(tovik::test::error_of([&] { add_npc_actor(figure, inputs.over(*level)); }),
              "AI actors: NPC record 4 has no animated figure");
    EXPECT_EQ(level->world->size(), 1u);
    EXPECT_FALSE(figure.actor.has_value());
}

// A look that lists no parts gives no figure: the record is reported as not
// drawn and skipped; the player's record and records of other kinds are not
// looked at. The report's head names the gate that hosts the AI, and only
// the mission scripts' form says the figures are drawn once active.
TEST(LevelNpcFigures, RecordsWithoutPartsAreReportedAndTheReportNamesTheGate) {
    struct Case {
        bool activate_all;
        const char* head;
        const char* tail;
    };
    const Case cases[] = {
        {true, "--activate-all (diagnostic): ", ""},
        {false, "Mission script NPCs: ", "; each is drawn once it is active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        LevelFigureBuilders builders;
        builders.looks = {{"EMPTY", tovik::test::pack_text(tovik::test::look_description({}))}};
        std::vector<NpcRosterEntry> roster = roster_of({1, 2, 0, 2});
        roster[0].name = "nobody.skm";  // never looked up
        roster[2].name = "nobody.skm";
        Population population;
        population.npcs.resize(4);
        const NpcNodeGraph nodes;
        const LevelPartnerRecords partners;
        std::ostringstream out;
        NpcPartStatistics statistics;
        statistics.parts = 5;  // the builders add to what is there
        const auto figures = build_level_npc_figures(
            {builders, roster, population, nodes, partners, 0.0f, c.activate_all, out}, statistics);
        EXPECT_TRUE(figures.empty());
        EXPECT_EQ(out.str(), std::string("  NPC record 1 (empty.skm): no parts, not drawn\n"
                                         "  NPC record 3 (empty.skm): no parts, not drawn\n") +
                                 c.head +
                                 "0 AI NPCs loaded with 5 parts (0 with the blank texture and 0 "
                                 "with an undecoded image drawn untextured); 0 parts with their "
                                 "own LOD 1 mesh" +
                                 c.tail +
                                 "\nNPC morph parts (00404060 / 00385d40): 0 face part(s) bound "
                                 "to their SKF, 0 hand part(s) bound to their SKF (grips 0038c5e0 "
                                 "/ 0038b530)\n");
    }
}

// A generator's NPC whose look lists no parts is not built: no actor joins
// the world and the world's random state is left as it was.
TEST(LevelNpcFigures, ASpawnedNpcWithoutPartsIsNotBuilt) {
    std::ostringstream out;
    const auto level = make_level_actor_world(one_triangle_collision(), {}, {}, out);
    *level->world->random_state() = 77;
    LevelFigureBuilders builders;
    builders.looks = {{"EMPTY", tovik::test::pack_text(tovik::test::look_description({}))}};
    ActorInputs inputs;
    SpawnedNpcLook look;
    look.manifest = "empty.skm";
    look.label = "Spawned NPC 0x450001 (generator 327681)";
    look.key = 0x01450001;
    EXPECT_EQ(build_spawned_npc_actor(builders, inputs.over(*level), look), nullptr);
    EXPECT_EQ(level->world->size(), 1u);
    EXPECT_EQ(*level->world->random_state(), 77u);
}

// The player's parts from MANSKM.HOG become resident parts that NPC looks
// may share, with their LOD 1 mesh when the archive holds it; their textures
// and LOD 1 textures enter the texture map. Parts of other archives and
// parts without a texture add no texture.
TEST(LevelNpcFigures, ThePlayersArchivePartsAreRegisteredWithTheirTextures) {
    CharacterArchives archives;
    archives.manskm_members = {"1HEAD_FAC_AAAA0.SKM", "1HEAD_FAC_AAAA1.SKM", "1BODY_TOR_AAAA0.SKM"};
    PlayerDescription player;
    player.parts = {{"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"},
                    {"MORPH.HOG", "1HAND2GLOVE_000.SKM"},
                    {"MANSKM.HOG", "1BODY_TOR_AAAA0.SKM"}};
    player.textures = {"1HEAD_FAC_AAAA0.TDX", "1HAND2GLOVE_000.TDX", ""};
    register_player_parts(archives, player);

    ASSERT_EQ(archives.resident_parts.size(), 2u);
    EXPECT_EQ(archives.resident_parts[0].key, part_files_of_name("1HEAD_FAC_AAAA0"));
    EXPECT_EQ(archives.resident_parts[0].member, "1HEAD_FAC_AAAA0.SKM");
    EXPECT_EQ(archives.resident_parts[0].lod1_member,
              std::optional<std::string>("1HEAD_FAC_AAAA1.SKM"));
    EXPECT_EQ(archives.resident_parts[1].member, "1BODY_TOR_AAAA0.SKM");
    EXPECT_EQ(archives.resident_parts[1].lod1_member, std::nullopt);

    const HogPath mantex{"GAMEDATA", "COMMON", "MANTEX.HOG"};
    const std::map<std::string, HogMemberRef> expected = {
        {"1HEAD_FAC_AAAA0", {mantex, "1HEAD_FAC_AAAA0.TDX"}},
        {"1HEAD_FAC_AAAA1", {mantex, "1HEAD_FAC_AAAA1.TDX"}}};
    EXPECT_EQ(archives.texture_map, expected);
}

}  // namespace
}  // namespace level_npc_figures_test
