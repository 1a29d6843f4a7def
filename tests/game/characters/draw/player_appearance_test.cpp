/*
 * Checks which appearance the player's body switch starts from, and which written packing serves a
 * costume NPC. The player's look comes from the agent's manifest if there is one, and otherwise
 * from the roster's record 0 and the registry; in that case it must agree with the loaded meshes
 * and textures before it is cached. Level holds all these inputs and passes them on as pointers,
 * so a test changes a field and calls again. Costume NPCs are looked up through script bindings
 * first and through the list of figures second.
 */
#include "player_appearance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "error_text.h"

namespace tovik::player_look_test {
namespace {

using test::error_of;

const HogPath kMorph{"GAMEDATA", "COMMON", "MORPH.HOG"};
const HogPath kNpcSkm{"GAMEDATA", "M01", "NPCSKM.HOG"};
const HogPath kNpcTex{"GAMEDATA", "M01", "NPCTEX.HOG"};

// Record 0's look: hair (mesh in the SKM list), glasses (no mesh anywhere),
// a coat (mesh in MANSKM.HOG, texture only as LOD 1), boots (only a LOD-1
// mesh in the SKM list, so MANSKM.HOG is not asked) and gloves (mesh in
// MANSKM.HOG, texture nowhere).
RegistryMember player_member() {
    return {"PLAYER", test::pack_text(test::look_description({
                          {"2HAIR_BOB___000", "2HAIR_BROWN_000"},
                          {"2GLAS_SHADE_000", "2GLAS_DARK__000"},
                          {"2TORS_COAT__000", "2TORS_KHAKI_000"},
                          {"2FEET_BOOTS_000", "2FEET_LEATH_000"},
                          {"2HAND_GLOVE_000", "2HAND_SKIN__000"},
                      }))};
}

// Its single pair differs from the player's five, so choosing the wrong registry member would
// show. It stands first in the registry, which makes a lookup by position fail too.
RegistryMember other_member() {
    return {"AGENT",
            test::pack_text(test::look_description({{"2HAIR_BOB___000", "2HAIR_BROWN_000"}}))};
}

// A complete set of inputs for which the lookup succeeds. Each test breaks or removes the part it
// is about.
struct Level {
    CharacterArchives archives;
    // These are the names the look resolves to, in pair order and without the two pairs that have
    // no mesh. The mixed case is deliberate test input, since stems compare without case.
    std::vector<std::pair<std::string, std::string>> meshes = {
        {"NPCSKM.HOG", "2hair_bob___002.SKM"},
        {"MANSKM.HOG", "2TORS_COAT__000.SKM"},
        {"MANSKM.HOG", "2HAND_GLOVE_000.SKM"}};
    std::vector<std::string> textures = {"2HAIR_BROWN_000.TDX", "2tors_khaki_001.TDX",
                                         "2HAND_SKIN__000.TDX"};
    // A marker value: success replaces it, and a refusal must leave it in place.
    std::vector<std::uint64_t> part_indices = {99};
    std::optional<AppearanceManifest> agent;
    std::vector<std::uint64_t> agent_indices;
    std::vector<RegistryMember> registry = {other_member(), player_member()};
    // The first field is the record number and the third the role. Record 0 occurs twice, and the
    // later one, PLAYER, has to win.
    std::vector<RosterRecord> roster = {{0, 1, 1, "AGENT", 0},
                                        {4, 2, 2, "AGENT", 0},
                                        {0, 3, 1, "PLAYER", 0},
                                        {5, 4, 1, "AGENT", 0}};
    PlayerAppearanceCache cache;
    PlayerAppearanceSources sources;

    Level() {
        // Three hair meshes are listed and the look takes the one ending in 002. For the textures
        // below it is the other way round: 000 is taken where both exist, and 001 serves the coat
        // because it has no 000.
        archives.skm_members = {{kMorph, "2HAIR_BOB___000.SKM"},
                                {kNpcSkm, "2HAIR_BOB___001.SKM"},
                                {kNpcSkm, "2HAIR_BOB___002.SKM"},
                                {kNpcSkm, "2FEET_BOOTS_001.SKM"}};
        archives.manskm_members = {"2TORS_COAT__000.SKM", "2FEET_BOOTS_000.SKM",
                                   "2HAND_GLOVE_000.SKM"};
        archives.npctex_members = {{kNpcTex, "2HAIR_BROWN_000.TDX"},
                                   {kNpcTex, "2HAIR_BROWN_001.TDX"},
                                   {kNpcTex, "2TORS_KHAKI_001.TDX"}};
        // The sources point into this object, so a Level must not be copied or moved after
        // construction; the copy would still refer to the first one's fields.
        sources = {&archives,      &meshes,   &textures, &part_indices, &agent,
                   &agent_indices, &registry, &roster,   &cache};
    }
};

TEST(PlayerAppearance, RecordZerosLookMatchesTheLoadedPartsAndIsCached) {
    Level level;
    const AppearanceManifest& look = player_appearance(level.sources);
    EXPECT_EQ(look.key, "PLAYER") << "the last record 0 of the roster";
    EXPECT_TRUE(level.cache.computed);
    // Indices count the pairs of the look, not the loaded parts: hair is 0, coat 2 and gloves 4.
    EXPECT_EQ(level.part_indices, (std::vector<std::uint64_t>{0, 2, 4}))
        << "the glasses and the boots have no mesh and are left out";

    // With registry and roster empty a new computation would fail, so getting the same object back
    // proves that the cache answers.
    level.registry.clear();
    level.roster.clear();
    EXPECT_EQ(&player_appearance(level.sources), &look) << "computed once for the level";
    EXPECT_EQ(player_appearance(level.sources).key, "PLAYER");
}

// The loaded list has to equal the look's resolved names in number and spelling. A refusal is not
// cached and writes no indices, so the same Level can be corrected and tried again.
TEST(PlayerAppearance, APartListThatIsNotRecordZerosLookIsRefused) {
    const std::string refusal =
        "001b3b60: the --part / --tex list is not record 0's appearance PLAYER ( "
        "2HAIR_BOB___002.SKM/2HAIR_BROWN_000.TDX 2TORS_COAT__000.SKM/2TORS_KHAKI_001.TDX "
        "2HAND_GLOVE_000.SKM/2HAND_SKIN__000.TDX ); the body switch would start from another "
        "packing";
    Level level;
    level.textures[0] = "2HAIR_BROWN_000.tdx";  // the extension compares with its case
    EXPECT_EQ(error_of([&] { player_appearance(level.sources); }), refusal);
    EXPECT_FALSE(level.cache.computed);
    EXPECT_EQ(level.part_indices, (std::vector<std::uint64_t>{99}));

    level.textures[0] = "2HAIR_BROWN_000.TDX";
    // Mesh and texture go together, so the lists still agree with each other but are one part
    // short of the look.
    level.meshes.pop_back();
    level.textures.pop_back();
    EXPECT_EQ(error_of([&] { player_appearance(level.sources); }), refusal) << "a part fewer";
    EXPECT_FALSE(level.cache.computed);

    // Now three meshes face two textures, and the unequal lengths are reported in place of the
    // comparison with the look.
    level.meshes.emplace_back("MANSKM.HOG", "2HAND_GLOVE_000.SKM");
    EXPECT_EQ(error_of([&] { player_appearance(level.sources); }),
              "001b3b60: the player's part list names 3 meshes and 2 textures.");
}

TEST(PlayerAppearance, TheAgentsLookNeedsNeitherRegistryNorPartList) {
    Level level;
    // The packing is read from the registry here, so this must come before the registry is
    // cleared.
    level.agent = make_custom_manifest(level.registry[0].packing);
    // The packing has one pair, yet both indices are expected back: they are taken over as given,
    // not worked out from the look.
    level.agent_indices = {0, 1};
    level.registry.clear();
    level.roster.clear();
    level.meshes.clear();
    const AppearanceManifest& look = player_appearance(level.sources);
    EXPECT_EQ(look.key, level.agent->key);
    EXPECT_EQ(level.part_indices, (std::vector<std::uint64_t>{0, 1}));
}

TEST(PlayerAppearance, RefusesWithoutRegistryOrRoleOneRecordZero) {
    struct Case {
        const char* what;
        bool empty_registry;
        std::vector<RosterRecord> roster;
        std::string error;
    };
    // The first case has a valid roster, so its error can come just from the empty registry. In
    // the last one an earlier record 0 has role 1, but the last record 0 decides and there is no
    // falling back.
    const std::vector<Case> cases = {
        {"no registry",
         true,
         {{0, 1, 1, "PLAYER", 0}},
         "001b3b60: the body switch needs the appearance registry (the mission scripts' NPCs)"},
        {"no record 0",
         false,
         {{1, 1, 1, "PLAYER", 0}},
         "001b3b60: no role-1 roster record 0 (the player's appearance)"},
        {"the last record 0 has role 2",
         false,
         {{0, 1, 1, "PLAYER", 0}, {0, 2, 2, "PLAYER", 0}},
         "001b3b60: no role-1 roster record 0 (the player's appearance)"},
    };
    for (const Case& c : cases) {
        Level level;
        if (c.empty_registry) level.registry.clear();
        level.roster = c.roster;
        EXPECT_EQ(error_of([&] { player_appearance(level.sources); }), c.error) << c.what;
        EXPECT_FALSE(level.cache.computed) << c.what;
    }
}

// Case is ignored up to the first dot and counts after it. So a.b.TDX equals A.b.TDX, but not
// A.B.TDX, where the B already belongs to the ending.
TEST(PlayerAppearance, NamesCompareWithoutCaseInTheStemOnly) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"2hair_bob___000.SKM", "2HAIR_BOB___000.SKM", true},
        {"2HAIR_BOB___000.skm", "2HAIR_BOB___000.SKM", false},
        {"NODOT", "nodot", true},
        {"a.b.TDX", "A.b.TDX", true},
        {"a.b.TDX", "A.B.TDX", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalised_member_name(c.a) == normalised_member_name(c.b), c.equal)
            << c.a << " / " << c.b;
    }
}

// The lookup returns an index into figures. A binding that counts, whose actor is live and whose
// figure is written, answers first; otherwise a figure with the same id is used if it is written
// and its actor is neither deleted nor outside the traversal.
TEST(CostumeNpcPacking, ABindingServesBeforeAFigureAndNeverAnUnwrittenPacking) {
    const std::vector<CostumeFigure> figures = {
        {7, 10, true},   // 0
        {7, 11, false},  // 1: never written
        {9, 12, true},   // 2
        {5, 13, true},   // 3: its actor is deleted
        {8, 14, true},   // 4: its actor left the traversal
        {6, 15, false},  // 5
    };
    // The map key is the binding's own actor, and the first value is an index into figures,
    // followed by the two ids it can serve.
    ScriptNpcBindings bindings;
    bindings[20] = {2, {7, 70}, {0, 0}};  // serves 7 and 70 with figure 2
    bindings[21] = {1, {9, 0}, {0, 0}};   // figure 1 was never written
    bindings[22] = {0, {6, 0}, {0, 1}};   // no longer counts
    bindings[23] = {0, {61, 0}, {0, 0}};  // its own actor is deleted
    bindings[24] = {5, {62, 0}, {0, 0}};  // figure 5 was never written
    ActorLiveness actors;
    actors.deleted = [](std::uint64_t actor) { return actor == 13 || actor == 23; };
    actors.traversable = [](std::uint64_t actor) { return actor != 14; };

    struct Case {
        std::uint32_t id;
        std::optional<std::size_t> figure;
    };
    // Id 7 gives 2 although figure 0 also carries it, because binding 20 goes first. Id 9 gives 2
    // by the other route: binding 21 names the unwritten figure 1, so the search goes on to figure
    // 2, which has that id itself.
    const std::vector<Case> cases = {
        {7, 2},
        {70, 2},
        {9, 2},
        {5, std::nullopt},
        {8, std::nullopt},
        {6, std::nullopt},
        {61, std::nullopt},
        {62, std::nullopt},
    };
    for (const Case& c : cases) {
        if (c.figure) {
            EXPECT_EQ(costume_npc_packing(c.id, bindings, figures, actors), *c.figure) << c.id;
        } else {
            EXPECT_EQ(
                error_of([&] { costume_npc_packing(c.id, bindings, figures, actors); }),
                "001b3b60: costume NPC " + std::to_string(c.id) + " has no live GOBJ +a0 packing")
                << c.id;
        }
    }

    // Valid indices are 0 to 5, so 6 is the first one outside. Such a binding raises its own error
    // and is not skipped like one whose figure was never written.
    bindings[25] = {6, {90, 0}, {0, 0}};
    EXPECT_EQ(error_of([&] { costume_npc_packing(90, bindings, figures, actors); }),
              "001b3b60: the script NPC binding of actor 25 names figure 6 of 6.");
}

}  // namespace
}  // namespace tovik::player_look_test
