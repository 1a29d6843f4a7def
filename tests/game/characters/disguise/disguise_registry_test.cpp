/*
 * Puts looks on the player of a LookLevel and checks the printed text together with the state left
 * in the session, the archives and the combat recorder. A test builds the level, bends it to its
 * case through its members, calls disguise_registry_update or level_start_disguise, and takes the
 * report, which also empties it. A disguise that is not put on shows up as false with a printed
 * line, as a thrown error whose text is compared whole, or, at level start, as a line without an
 * error. The last tests cover the helpers beneath: key to index, the sort table and the collecting
 * of names.
 */
#include "disguise_registry.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "error_text.h"
#include "look_fixtures.h"

namespace tovik {
namespace {

using look_test::LookLevel;
using test::error_of;

// Compares whole member names, so the extension must be given ("1SHIR_TEE_BLUE0.SKM"), while
// texture_map is keyed by the name without one.
bool resident(const CharacterArchives& archives, const std::string& member) {
    for (const ResidentPart& part : archives.resident_parts)
        if (part.member == member) return true;
    return false;
}

// Starts with a space because it is appended straight after "freed;" on the same printed line.
constexpr const char* kGuardCacheReport =
    " 1HEAD_FAC_PLAI0.SKM/1HEAD_FAC_PLAI0.TDX 1SHIR_UNI_GUAR0.SKM/1SHIR_UNI_GUAR0.TDX"
    " 1LEGS_JEA_BLUE0.SKM/1LEGS_JEA_BLUE0.TDX";

// The costume NPC is added first so that the old look is released while another figure with a
// readable packing stands in the level.
TEST(DisguiseRegistryUpdate, GuardDisguiseOverTheLevel) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    ASSERT_TRUE(level.archives.texture_map.contains("1SHIR_TEE_BLUE0"));
    ASSERT_TRUE(resident(level.archives, "1SHIR_TEE_BLUE0.SKM"));
    // A copy, not a reference: the update replaces slot values, and the old ones are needed for
    // the comparison below.
    const AttachSet before = level.session.player.attach_model->slots;
    // Records the calls the update makes to the combat world, so the parts and slots handed over
    // can be compared with the player's own.
    look_test::RecordingHitModels combat;
    level.session.combat = &combat;

    EXPECT_TRUE(disguise_registry_update(level.session, 0, kLevelStartDisguiseCaller));
    // The disguise packs one pair, the shirt, yet three parts result, because the player's head
    // and legs stay on. Four meshes are those three parts plus the hard mesh, which has no
    // texture, hence the 4 / 3 of the release. The two dropped are the T-shirt's mesh and its
    // texture.
    EXPECT_EQ(level.take_printed(),
              std::string("cMan::AddDisguise (00391020 from 1c1e70): table +f8[1][0] = "
                          "DISGUISE_GUARD: 3 parts, +23c0 3, hard mesh 1HARD_VES_GUAR0 (0038e100 "
                          "on 1HARD_VES_GUAR0.SKM: 1 slots written, 9 / 10 identical to "
                          "1HARD_BOD_DEFA0.SKM's); 00390940 lookups 1HARD_VES_GUAR0; 00404750 4 "
                          "(1 loaded, 0 absent), 00403a20 3 (1 loaded); old look released 4 / 3 "
                          "(2 dropped); +2c14 freed;") +
                  kGuardCacheReport + "\n");

    // The uniform and its LOD-1 texture are mapped; the T-shirt is released.
    const CharacterArchives& archives = level.archives;
    EXPECT_EQ(archives.texture_map.at("1SHIR_UNI_GUAR0").member, "1SHIR_UNI_GUAR0.TDX");
    EXPECT_EQ(archives.texture_map.at("1SHIR_UNI_GUAR1").member, "1SHIR_UNI_GUAR1.TDX");
    EXPECT_FALSE(archives.texture_map.contains("1SHIR_TEE_BLUE0"));
    EXPECT_FALSE(resident(archives, "1SHIR_TEE_BLUE0.SKM"));
    EXPECT_TRUE(resident(archives, "1SHIR_UNI_GUAR0.SKM"));
    EXPECT_TRUE(resident(archives, "1HARD_VES_GUAR0.SKM"));

    // The look is on the player; the backup is freed.
    const PlayerLook& player = level.session.player;
    // Fatal on purpose: the checks below index parts()[1], which needs the three parts to be
    // there.
    ASSERT_EQ(player.character->parts().size(), 3u);
    EXPECT_EQ(player.character->parts()[1].name, "1SHIR_UNI_GUAR0.SKM");
    EXPECT_EQ(player.body_state, 1);
    EXPECT_TRUE(player.look_changed);
    EXPECT_TRUE(player.wears_disguise);
    EXPECT_EQ(player.body_backup.saved, 0);
    EXPECT_EQ(player.geometry_count, 3u);
    EXPECT_EQ(level.player_cache.manifest.pairs.at(1).part.key, "1SHIR_UNI_GUAR0");
    ASSERT_NE(player.lod1_meshes.at(1), nullptr);
    // The disc holds 1SHIR_UNI_GUAR1.SKM, so the shirt has a LOD-1 mesh of its own. The head has
    // no such file, and its LOD-1 entry points back at the full mesh.
    EXPECT_NE(player.lod1_meshes.at(1), &player.character->parts()[1].mesh);
    EXPECT_EQ(player.lod1_meshes.at(0), &player.character->parts()[0].mesh);

    // The vest's marker lies higher: slot 2 moved, the nine others agree.
    EXPECT_EQ(player.hard_mesh_name, "1HARD_VES_GUAR0.SKM");
    ASSERT_NE(player.hard_mesh_model, nullptr);
    const AttachSet& after = player.attach_model->slots;
    EXPECT_EQ(after[2].present, 1);
    EXPECT_FALSE(attach_slot_equal(after[2], before[2]));
    // The fixture builds the two hard meshes with 0.0 and 1.0, so this element must differ by
    // exactly 1.
    EXPECT_EQ(after[2].frame[14], before[2].frame[14] + 1.0f);

    // The combat world got the player's new hit parts and the slots, each
    // marked present.
    ASSERT_EQ(combat.replaced.size(), 1u);
    EXPECT_EQ(combat.replaced[0].first, 0u);
    ASSERT_EQ(combat.replaced[0].second.size(), 3u);
    EXPECT_EQ(combat.replaced[0].second[1].lod0, &player.character->parts()[1].mesh);
    EXPECT_EQ(combat.replaced[0].second[1].lod1, player.lod1_meshes[1]);
    ASSERT_EQ(combat.slots.size(), 1u);
    EXPECT_EQ(combat.slots[0].first, 0u);
    // Frames are compared apart from the flag, since the set handed to combat has present forced
    // to 1 in all slots and so need not equal the model's slots as a whole.
    for (std::size_t i = 0; i < kAttachSlotCount; ++i) {
        EXPECT_EQ(combat.slots[0].second[i].present, 1) << i;
        EXPECT_EQ(combat.slots[0].second[i].frame, after[i].frame) << i;
    }
}

// The same disguise as in the first test, but the dropped count falls from 2 to 1: the T-shirt's
// texture stays mapped, while its mesh is still released.
TEST(DisguiseRegistryUpdate, FigureWithoutPackingKeepsEveryOldTexture) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.add_costume_npc();
    // A bare figure whose appearance was never packed, so the names it wears can't be read from
    // it.
    level.session.figures.push_back(std::make_shared<PlayFigure>());
    ASSERT_TRUE(disguise_registry_update(level.session, 0, 0x1234));
    const std::string line = level.take_printed();
    // The caller is printed in hex without a prefix: 0x1234 comes out as "1234".
    EXPECT_NE(line.find("from 1234)"), std::string::npos) << line;
    EXPECT_NE(line.find("old look released 4 / 3 (1 dropped)"), std::string::npos) << line;
    EXPECT_EQ(level.archives.texture_map.at("1SHIR_TEE_BLUE0").member, "1SHIR_TEE_BLUE0.TDX");
    EXPECT_FALSE(resident(level.archives, "1SHIR_TEE_BLUE0.SKM"));
}

// Index 1 is DISGUISE_SAME, which packs the jeans the player already wears and the same hard mesh.
// The loads, releases and flags still run, and the call still returns true.
TEST(DisguiseRegistryUpdate, LookAlreadyWornAndTheSameHardMesh) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    const AttachSet before = level.session.player.attach_model->slots;
    ASSERT_TRUE(disguise_registry_update(level.session, 1, kLevelStartDisguiseCaller));
    EXPECT_EQ(level.take_printed(),
              "cMan::AddDisguise (00391020 from 1c1e70): table +f8[1][1] = DISGUISE_SAME: the "
              "look is unchanged (worn already), 3 parts, +23c0 3, hard mesh 1HARD_BOD_DEFA0; "
              "00390940 lookups; 00404750 4 (1 loaded, 0 absent), 00403a20 3 (0 loaded); old "
              "look released 4 / 3 (0 dropped); +2c14 freed; 1HEAD_FAC_PLAI0.SKM/"
              "1HEAD_FAC_PLAI0.TDX 1SHIR_TEE_BLUE0.SKM/1SHIR_TEE_BLUE0.TDX "
              "1LEGS_JEA_BLUE0.SKM/1LEGS_JEA_BLUE0.TDX\n");
    // The body's hard mesh was read for the attach model, never made
    // resident: the disguise makes it so.
    EXPECT_TRUE(resident(level.archives, "1HARD_BOD_DEFA0.SKM"));
    const PlayerLook& player = level.session.player;
    // Stays null because the hard mesh keeps its name; the vest in the first test is the case that
    // sets it.
    EXPECT_EQ(player.hard_mesh_model, nullptr);
    EXPECT_EQ(player.hard_mesh_name, "1HARD_BOD_DEFA0.SKM");
    for (std::size_t i = 0; i < kAttachSlotCount; ++i)
        EXPECT_TRUE(attach_slot_equal(player.attach_model->slots[i], before[i])) << i;
    EXPECT_TRUE(player.wears_disguise);
}

// An empty table entry is a normal outcome, reported with one line and false, unlike an absent
// table, which throws.
TEST(DisguiseRegistryUpdate, EmptyEntryChangesNothing) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    level.session.disguise_table = DisguiseTable{};
    // Copied before the call, so that a change made to the cached manifest in place would show.
    const AppearancePacking packing = level.player_cache.manifest.packing;
    EXPECT_FALSE(disguise_registry_update(level.session, 2, 0x391020));
    EXPECT_EQ(level.take_printed(),
              "cMan::AddDisguise (00391020 from 391020): table +f8[1][2] is null: no disguise\n");
    EXPECT_EQ(level.player_cache.manifest.packing, packing);
    EXPECT_EQ(level.session.player.body_state, 0);
    EXPECT_FALSE(level.session.player.look_changed);
    // The sort table is filled on the first lookup, so an empty one shows that the update returned
    // before sorting any parts.
    EXPECT_TRUE(level.session.man_sort_table.empty());
}

// Each case bends one thing in a new level and expects the whole error text, which names the step
// that gave up.
TEST(DisguiseRegistryUpdate, Refusals) {
    TOVIK_NEED_DISC_TOOLS();
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; they reach the
        // level through their argument.
        void (*prepare)(LookLevel&);
        // A row has four entries, so 0 to 3 are valid and 4 is the first index refused.
        std::int32_t index;
        const char* error;
    };
    const Case cases[] = {
        {"no registry", [](LookLevel& l) { l.session.disguise_table.reset(); }, 0,
         "unhosted(0x1c1e70): cMan_AddDisguise 00391020 without the appearance registry "
         "(00407830's packings; --mission-scripts)"},
        {"column past the row", [](LookLevel&) {}, 4,
         "Character appearance: the disguise table read outside the four entries of a row"},
        {"hard mesh without a file",
         [](LookLevel& l) { l.builder.archives->manskm_members.erase("1HARD_VES_GUAR0.SKM"); }, 0,
         "00390940: MeshCache_Load of 1HARD_VES_GUAR0 absent from MANSKM.HOG (not hosted)"},
        {"disguise with an unwritten byte",
         [](LookLevel& l) { l.session.registry[1].packing.written[kHardMeshOffset + 3] = 0; }, 0,
         "cMan::AddDisguise (00391020 from 1c1e70): table +f8[1][0] = DISGUISE_GUARD on the "
         "player's PLAYER packing: Character appearance: reads a manifest byte the packer did "
         "not write"},
        {"an NPC's unreadable packing",
         [](LookLevel& l) {
             auto npc = std::make_shared<PlayFigure>();
             npc->figure.name = "Broken";
             // Marks a single byte as written, so the packing no longer counts as empty but breaks
             // off when the rest of the name is read. A packing with no byte written is accepted,
             // as the figure without packing shows.
             npc->figure.appearance.written[pair_part_offset(0)] = 1;
             l.session.figures.push_back(npc);
         },
         0,
         "cMan::AddDisguise (00391020 from 1c1e70): table +f8[1][0] = DISGUISE_GUARD: the parts "
         "NPC Broken wears: Character appearance: reads a manifest byte the packer did not "
         "write"},
        {"shape table changed", [](LookLevel& l) { l.session.player.shape_table = 0; }, 0,
         "0038c920: the disguise changed the player's shape table (its morph curves are kept; "
         "not hosted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built inside the loop so that the damage done by one case can't reach the next.
        LookLevel level;
        c.prepare(level);
        EXPECT_EQ(error_of([&] {
                      disguise_registry_update(level.session, c.index, kLevelStartDisguiseCaller);
                  }),
                  c.error);
    }
}

TEST(LevelStartDisguise, AppliedNotAppliedOrSkipped) {
    TOVIK_NEED_DISC_TOOLS();
    const std::vector<std::string> members = {"COSTUME.SKL", "DISGUISE_GUARD.SKL",
                                              "DISGUISE_SAME.SKL", "PLAYER.SKL"};
    {
        // The key adds up to 0x03000001. Its top byte 3, less one, gives column 2, and the report
        // shows that column holding DISGUISE_SAME although the registry has two disguises.
        LookLevel level;
        // Client 2 of a LAN game wears disguise index 1.
        level_start_disguise(level.session, "M01", members, (2u << 24) + 0x01000001u);
        // Searching backwards from position 0 can match at the start alone, so a result of 0 means
        // "begins with this text".
        EXPECT_EQ(
            level.take_printed().rfind(
                "cMan::AddDisguise (00391020 from 1c1e70): table +f8[1][2] = DISGUISE_SAME", 0),
            0u);
    }
    {
        LookLevel level;
        // Without the table disguise_registry_update throws, but the level start prints a line and
        // goes on, leaving the player's look as it was.
        level.session.disguise_table.reset();
        level_start_disguise(level.session, "M01", members, 0);
        EXPECT_EQ(level.take_printed(),
                  "cMan::AddDisguise (001c1e70): M01 has 2 DISGUISE_ skeletons; NOT applied: the "
                  "appearance registry (00407830's packings) is built with --mission-scripts only "
                  "(PORT-ONLY gap)\n");
        EXPECT_EQ(level.session.player.body_state, 0);
    }
    {
        // The member list decides here: the session's table is filled, but no DISGUISE_ name is in
        // the list, so nothing is printed or changed.
        LookLevel level;
        level_start_disguise(level.session, "M01", {"PLAYER.SKL"}, 0);
        EXPECT_EQ(level.take_printed(), "");
        EXPECT_FALSE(level.session.player.look_changed);
    }
}

// The equipment screen's disguise (cMan_AddDisguise from the screen) for a
// player dressed in parts of its own, which are not the level's record 0
// look: the player keeps its parts and one line says why, as at the level's
// start. Before, the mismatch ended the level as the screen opened.
TEST(DisguiseRegistryUpdate, PartsOfThePlayersOwnKeepTheDisguiseOffWithItsLine) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    // The sources below hold pointers to these locals, which therefore have to live until the
    // update has run.
    const std::optional<AppearanceManifest> no_agent;
    const std::vector<RosterRecord> roster = {{0, 0, 1, "PLAYER", 0xFFFFFFFFu}};
    const std::vector<std::pair<std::string, std::string>> meshes = {{"GAMEDATA\\COMMON\\SKM.HOG", "OWN.SKM"}};
    const std::vector<std::string> textures = {"OWN.TDX"};
    // The fixture marks the manifest as computed; clearing the flag makes the update work it out
    // again from the sources set below.
    level.player_cache.computed = false;
    PlayerAppearanceSources& sources = level.session.player_sources;
    sources.agent_appearance = &no_agent;
    sources.registry = &level.session.registry;
    sources.roster = &roster;
    sources.archives = &level.archives;
    sources.part_meshes = &meshes;
    sources.part_textures = &textures;
    EXPECT_FALSE(disguise_registry_update(level.session, 1, 0x2bd0e0));
    const std::string printed = level.take_printed();
    EXPECT_EQ(printed.rfind("cMan::AddDisguise (00391020 from 2bd0e0): NOT applied: 001b3b60: the --part / --tex "
                            "list is not record 0's appearance PLAYER (",
                            0),
              0u)
        << printed;
    // The first line break found is the last character, so exactly one line was printed.
    EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
    // A failed attempt must not mark the manifest as computed, or a later call would take it for
    // valid.
    EXPECT_FALSE(level.player_cache.computed);
    EXPECT_FALSE(level.session.player.look_changed);
}

TEST(DisguiseIndexOfKey, ClientBits) {
    struct Case {
        std::uint32_t key;
        std::int32_t index;
    };
    // The expected index is the low seven bits of the top byte, less one, and never below 0:
    // 0x04000001 gives 4 - 1 = 3, 0xFF000001 gives 127 - 1 = 126, and a top byte of 0 or 1 gives
    // 0.
    for (const Case c : {Case{0, 0}, Case{0x01000001, 0}, Case{0x02000001, 1}, Case{0x04000001, 3},
                         Case{0xFF000001, 126}, Case{0x00FFFFFF, 0}}) {
        EXPECT_EQ(disguise_index_of_key(c.key), c.index) << std::hex << c.key;
    }
    // The PLAYER record stands second, between two others with different keys, so taking simply
    // the first or the last record would fail. A key passed in wins over the roster, and an empty
    // roster gives 0, which maps to index 0.
    const std::vector<RosterRecord> roster = {
        {3, 0x05000001, 0, "A", 0}, {0, 0x03000001, 1, "PLAYER", 0}, {0, 0x04000001, 0, "B", 0}};
    EXPECT_EQ(local_disguise_key(0x02000001u, roster), 0x02000001u);
    EXPECT_EQ(local_disguise_key(std::nullopt, roster), 0x03000001u);
    EXPECT_EQ(local_disguise_key(std::nullopt, {}), 0u);
}

TEST(ManSortLookup, ReadsTheTableOnceAndSortsByIt) {
    TOVIK_NEED_DISC_TOOLS();
    LookLevel level;
    const AppearancePacking& packing = level.player_cache.manifest.packing;
    // The first lookup fills man_sort_table from the disc: three records for the three lines of
    // MANSORT2.TXT.
    const ManSortResult first = man_sort_lookup(level.session, packing);
    ASSERT_EQ(level.session.man_sort_table.size(), 3u);
    // Records in table order: head, shirt, legs; the pairs are in that order.
    EXPECT_EQ(first.count, 3u);
    EXPECT_EQ((std::vector<std::uint64_t>(first.positions.begin(), first.positions.begin() + 3)),
              (std::vector<std::uint64_t>{0, 1, 2}));
    // The classes are the first number on each line of MANSORT2.TXT (head 4, shirt 2, legs 3), not
    // the positions 0, 1, 2.
    EXPECT_EQ(first.klass[0], 4);
    EXPECT_EQ(first.klass[1], 2);
    EXPECT_EQ(first.klass[2], 3);
    const int reads = level.host->member_reads.size();
    // Changes the table in memory only. The next lookup returning 9 with the read count unchanged
    // proves that the file is not read again.
    level.session.man_sort_table.back().klass = 9;
    EXPECT_EQ(man_sort_lookup(level.session, packing).klass[2], 9);
    EXPECT_EQ(static_cast<int>(level.host->member_reads.size()), reads);
}

// Mesh and texture names differ here so that a mix-up of the two sets would show. KEPT proves that
// names are added to what a set already holds, and the exact sets prove that the end of the pairs
// adds no empty name.
TEST(CollectPackingNames, MeshesTexturesAndTheTerminator) {
    AppearancePacking packing =
        look_test::male_look("1HARD_BOD_DEFA0", {{"1SHIR_TEE_BLUE0", "1SHIR_TEX_BLUE0"}});
    std::set<std::string> meshes{"KEPT"};
    std::set<std::string> textures;
    collect_packing_names(meshes, textures, packing);
    EXPECT_EQ(meshes, (std::set<std::string>{"KEPT", "1HARD_BOD_DEFA0", "1SHIR_TEE_BLUE0"}));
    EXPECT_EQ(textures, (std::set<std::string>{"1SHIR_TEX_BLUE0"}));
}

}  // namespace
}  // namespace tovik
