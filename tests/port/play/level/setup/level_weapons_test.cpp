/*
 * Runs load_level_weapons against small disc images that the tests build for themselves.
 * WeaponDisc writes the archives and a player of one part, and its run method calls the loader and
 * turns a thrown error into text. The tests compare the printed summary as a whole and then look
 * into the returned LevelWeapons. They cover a load with weapon models, a load without them, and
 * inputs that must stop the step with an exact message.
 */
#include "level_weapons.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"
#include "gun_hog_fixture.h"
#include "iso_fixture.h"
#include "player_fixture.h"
#include "temp_dir.h"
#include "weapon_fixture.h"

namespace level_weapons_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::disc_test::make_hog;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// A macro because GTEST_SKIP returns from the function it stands in; in a helper function it would
// leave only the helper and the test would run on.
#define SKIP_WITHOUT_ISO_TOOLS() \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

Bytes gun(const std::string& texture) {
    return tovik::test::simple_gun_hog({{"BODY", texture}}, {texture});
}

// 104 records (the preload list always names item 103): a pistol the
// level's archive holds as record 1, the others without a model; none ejects
// shells.
Bytes weapons_wdb() {
    std::vector<tovik::test::WdbRecord> records(104);
    for (auto& record : records) record.i32(268, -1);
    // The level's archive calls this member pistol, so the lookup has to bridge both the letter
    // case and the .SKL ending.
    records[1].text(0, "PISTOL.SKL");
    records[2].text(0, "RIFLE.SKL");  // loaded on demand from WPNHOG.HOG
    return tovik::test::wdb_file(records);
}

struct WeaponDisc {
    // Declared before open, so it is destroyed after it: the image file lies in this directory and
    // must be closed first.
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    PlayerDescription player;
    PlayerLod1 lod1;

    explicit WeaponDisc(bool level_archive = true) {
        std::vector<tovik::disc_test::FixtureFile> files = {
            {"GAMEDATA/COMMON/WEAPONS.WDB", weapons_wdb()},
            {"GAMEDATA/COMMON/ERROR.TDX", Bytes(64, 0xE7)},
            {"GAMEDATA/COMMON/WPNHOG.HOG",
             make_hog({{"ICON_AMMO.SKL", gun("TEX")}, {"RIFLE.HOG", gun("RTEX")}})},
            {"GAMEDATA/COMMON/MANSKM.HOG",
             make_hog({{"1HARD_BOD_DEFA0.SKM", tovik::player_test::hard_part()}})}};
        if (level_archive)
            files.push_back({"GAMEDATA/TRAINING/WPN.HOG", make_hog({{"pistol", gun("GRIP")}})});
        open = std::make_unique<tovik::disc_test::OpenImage>(
            tovik::disc_test::make_iso(dir.path(), "weapons", files));
        const Bytes skeleton = tovik::player_test::skeleton(21);
        player.skeleton_definition = tovik::read_skeleton_definition(skeleton);
        player.hard_mesh = "1HARD_BOD_DEFA0.SKM";
        player.parts = {{"MANSKM.HOG", "1HEAD_FAC_AAAA0.SKM"}};
        player.part_records.push_back({"1HEAD_FAC_AAAA0.SKM",
                                       tovik::read_skm_model(tovik::player_test::part(), 21),
                                       nullptr, 0});
        // One entry for each player part, here a single one; null stands for a part without an LOD
        // 1 mesh.
        lod1.meshes = {nullptr};
    }

    // Returns the error text, or an empty string on success. The result is assigned only once the
    // loader has returned, so after an error it keeps what it held before.
    std::string run(const Bytes& population, bool models, std::ostringstream& out,
                    std::optional<LevelWeapons>* result = nullptr) {
        const std::string level = "TRAINING";
        return error_of([&] {
            LevelWeapons weapons = load_level_weapons(
                {open->image, level, population, models, player, player.part_records, lod1, out});
            if (result) *result = std::move(weapons);
        });
    }
};

// Each tag adds four 32-bit words, so two tags give 4 + 2 * 16 = 36 bytes and zero tags leave just
// the header.
Bytes pop_with_items(int tags) {
    Bytes bytes = bytes_of("POP!");
    for (int t = 0; t < tags; ++t) {
        for (std::uint32_t word : {0x3a4e5057u /* "WPN:" */, 1u, 1u, 1u}) {
            // Low byte first: 0x3a4e5057 goes out as 57 50 4e 3a, which is WPN: in ASCII.
            for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
        }
    }
    return bytes;
}

TEST(LevelWeapons, WeaponModelsPreloadTheLevelsItemsAndTheAttachModelIsBuilt) {
    SKIP_WITHOUT_ISO_TOOLS();
    WeaponDisc disc;
    std::ostringstream out;
    std::optional<LevelWeapons> weapons;
    ASSERT_EQ(disc.run(pop_with_items(1), true, out, &weapons), "");
    // The pistol (record 1) comes from the level's archive with its texture.
    EXPECT_EQ(
        out.str(),
        "Weapon models (001457c0): 2 preloaded items, 1 records with a model (+13c), 1 "
        "textures; 0 shell records (00147880, db+cc)\n"
        "Combat: 104 weapon records; player model 1 parts, hard mesh 1HARD_BOD_DEFA0.SKM with "
        "1 attach slots written\n");
    ASSERT_TRUE(weapons->models);
    // Item 103 comes first, then item 1 from the population. Record 103 names no model, which is
    // why the summary counts two items but one record with a model.
    EXPECT_EQ(weapons->preloaded, (std::vector<std::int32_t>{103, 1}));
    EXPECT_EQ(weapons->database->records.size(), 104u);
    ASSERT_TRUE(weapons->attach_model.has_value());
    EXPECT_EQ(weapons->hard_meshes.size(), 1u);
    // After the step the library still reads WPNHOG.HOG for a weapon first used later.
    weapons->models->load_weapon(2, 1);
    // Offset 316 is 0x13c, the +13c field of the summary. It is read after load_weapon, since the
    // preload did not cover record 2.
    EXPECT_TRUE(
        weapons->models->is_loaded(tovik::weapon_record_u32(weapons->database->records[2], 316)));
}

TEST(LevelWeapons, WithoutWeaponModelsTheDatabaseAndAttachModelStillLoad) {
    SKIP_WITHOUT_ISO_TOOLS();
    WeaponDisc disc(false);  // no level archive: it is not read
    std::ostringstream out;
    std::optional<LevelWeapons> weapons;
    ASSERT_EQ(disc.run(pop_with_items(0), false, out, &weapons), "");
    EXPECT_EQ(
        out.str(),
        "Weapon models: not loaded (no --weapon-models or --loadout): record +13c stays 0, so "
        "no actor (player or NPC) attaches or draws a held gun\n"
        "Combat: 104 weapon records; player model 1 parts, hard mesh 1HARD_BOD_DEFA0.SKM with 1 "
        "attach slots written\n");
    EXPECT_EQ(weapons->models, nullptr);
    EXPECT_EQ(weapons->reticles.record_ids.size(), 0u);
}

TEST(LevelWeapons, ReaderErrorsStopTheStep) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        const char* name;
        bool level_archive;
        int tags;
        std::string hard_mesh;
        std::string error;
    };
    // The level's archive is the only file under GAMEDATA/TRAINING, so leaving it out drops the
    // directory as well, and the error names TRAINING instead of WPN.HOG.
    const Case cases[] = {
        {"no level archive", false, 1, "1HARD_BOD_DEFA0.SKM",
         "ISO file component not found: TRAINING"},
        {"two WPN: tags", true, 2, "1HARD_BOD_DEFA0.SKM",
         "001457c0 (POP WPN: section): more than one WPN: tag (00178bb0's result depends on the "
         "reader "
         "cursor)"},
        {"no hard mesh", true, 1, "1HARD_BOD_NONE0.SKM",
         "HOG member not found: 1HARD_BOD_NONE0.SKM"},
    };
    for (const Case& c : cases) {
        WeaponDisc disc(c.level_archive);
        disc.player.hard_mesh = c.hard_mesh;
        std::ostringstream out;
        EXPECT_EQ(disc.run(pop_with_items(c.tags), true, out), c.error) << c.name;
    }
}

}  // namespace
}  // namespace level_weapons_test
