// The data override check on an xorriso disc holding a weapon database and
// two levels' populations written by the format tests' writers.

#include <gtest/gtest.h>

#include "check_fixture.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "mod_tool_data_check.h"
#include "population_fixture.h"
#include "mod_tool_validate.h"
#include "temp_dir.h"
#include "weapon_fixture.h"

namespace mod_tool_data_check_test {

using namespace tovik;
using namespace tovik::mod_tool;
namespace fs = std::filesystem;
using check_test::Bytes;
using check_test::Captured;

// Every NPC added here starts at health 90 and armor 10, the old values in the expected change
// lines. The records keep the order of `ids`, which need not be ascending.
Bytes population(const std::vector<std::uint32_t>& ids) {
    Population p = test::minimal_population();
    for (const std::uint32_t id : ids) {
        PopulationNpc npc;
        npc.id = id;
        npc.model = "MODEL";
        npc.label = "NPC";
        npc.health = 90;
        npc.armor = 10;
        p.npcs.push_back(npc);
    }
    return test::pop_file_of(p);
}

// Each test gets a new fixture object, so its disc image and mods folder are its own and go with
// `dir`. The tests change the mod's files, never the disc.
class DataCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so no test sees an empty `disc`.
        if (!disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
        // The first arguments 0, 2, 3 differ on purpose from the positions 0, 1, 2: a numeric
        // [weapon N] picks by position, so [weapon 2] reaches the third record (clip 5) and
        // [weapon 3] none. The last two names differ in case alone, so one display key matches two
        // records.
        disc = disc_test::make_iso(
            dir.path(), "data",
            {{"GAMEDATA/COMMON/WEAPONS.WDB",
              test::wdb_file({test::weapon(0, 12, 3).text(128, "Pistol"),
                              test::weapon(2, 30, 2).text(128, "SocomSilenced"),
                              test::weapon(3, 5, 1).text(128, "socomsilenced")})},
             {"GAMEDATA/TORONTO1/DATA.POP", population({100, 133140, 7})},
             {"GAMEDATA/MINSK/DATA.POP", population({1, 2})}});
        mods = dir.path() / "mods";
    }

    // Writes mod "d" with `ini` as its override file, scans the mods folder, opens the disc and
    // returns what the check printed. The files must be in place before the scan, since the set it
    // returns is what the check reads the overrides from.
    std::string run(const std::string& ini, const Bytes* weapons = nullptr) {
        check_test::put_text(mods / "d" / "manifest.txt", "name=d\ndata_overrides=o.ini\n");
        check_test::put_text(mods / "d" / "o.ini", ini);
        // A replacement at the same path under the mod's files folder stands in for the disc's
        // database, so a test can give the check a broken one without making another image.
        if (weapons != nullptr) {
            check_test::put_file(mods / "d" / "files" / "GAMEDATA/COMMON/WEAPONS.WDB", *weapons);
        }
        const auto set = check_test::scan(mods);
        disc_test::OpenImage image(disc);
        Captured c;
        check_data_overrides(image.image, *set, c.counts);
        return c.out.str();
    }

    test::TempDir dir;
    std::filesystem::path disc;
    std::filesystem::path mods;
};

// Covers both steps of the output: first the overrides that need a remark, in o.ini order, then
// the resulting changes by file. A plain override that applies, such as [weapon 2], shows up in
// the second step alone.
TEST_F(DataCheck, EachOverrideJudgedThenTheChangesFileByFile) {
    // Each section but the last has one field, so its fields stand on the even lines of o.ini:
    // [weapon 3] clip on 4, [npc ITALY 5] health on 18, runAccFactor on 22. Adding or moving a
    // section shifts the numbers in the text expected below.
    const std::string out = run(
        "[weapon 2]\nclip = 31\n"
        "[weapon 3]\nclip = 5\n"
        "[weapon socomsilenced]\nclips = 9\n"
        "[weapon NOPE]\nclip = 1\n"
        "[npc TORONTO1 133140]\nhealth = 500\n"
        "[npc TORONTO1 999]\nhealth = 5\n"
        "[npc TORONTO1 100]\narmor = 10\n"
        "[npc TORONTO1 player]\narmor = 3\n"
        "[npc ITALY 5]\nhealth = 1\n"
        "[npc * *]\nhealth_percent = 50\n"
        "[tohit]\nrunAccFactor = 0.25\n");
    const std::string l = " <- d (o.ini line ";
    // The 50 percent of [npc * *] turns health 90 into 45, but NPC 133140 gets the 500 of the
    // override that names it. NPC 133140 comes before NPC 7 because population() was given them in
    // that order. The armor = 10 for NPC 100 repeats the value it already has, so it prints no
    // change line.
    EXPECT_EQ(out,
              "Data overrides (gameplay: the LAN / online gameplay policies need the host's set):\n"
              "  warning: data weapon 3 clip" + l + "4): unused, record 3 is past the 3 records\n"
              "  note: data weapon SOCOMSILENCED clips" + l + "6): 2 records have the key "
              "SOCOMSILENCED; every one is changed\n"
              "  warning: data weapon NOPE clip" + l + "8): unused, no record's display key is NOPE\n"
              "  warning: data npc TORONTO1 999 health" + l + "12): unused, TORONTO1 has no NPC 999 "
              "(the play log's \"Hit at frame\" lines give ids)\n"
              "  note: data npc TORONTO1 100 armor" + l + "14): NPC 100 is TORONTO1's player record\n"
              "  note: data npc TORONTO1 PLAYER armor" + l + "16): the player's armor is "
              "StartingArmor's at run time, whatever the record says\n"
              "  warning: data npc ITALY 5 health" + l + "18): unused, no readable "
              "GAMEDATA/ITALY/DATA.POP (ISO file component not found: ITALY)\n"
              "  data tohit runAccFactor" + l + "22): game::ToHit runAccFactor = 0.25 (every level)\n"
              // Step two: the changes of every touched file in path order; [npc * *]
              // reaches MINSK, which no override names.
              "  WEAPONS.WDB record 1 SocomSilenced clips: 2 -> 9 (d)\n"
              "  WEAPONS.WDB record 2 socomsilenced clip: 5 -> 31 (d)\n"
              "  WEAPONS.WDB record 2 socomsilenced clips: 1 -> 9 (d)\n"
              "  MINSK DATA.POP NPC 2 health: 90 -> 45 (d)\n"
              "  TORONTO1 DATA.POP NPC 133140 health: 90 -> 500 (d)\n"
              "  TORONTO1 DATA.POP NPC 7 health: 90 -> 45 (d)\n"
              "  note: GAMEDATA/TORONTO1/DATA.POP: 1 field(s) keep the disc's value (already that "
              "value, or 0 scaled by a percentage)\n");
}

// One error comes per weapon override, naming its own line in o.ini, and one more for the file,
// since none of its changes can be made.
TEST_F(DataCheck, AnUnreadableWeaponDatabaseIsAnErrorForEveryWeaponOverride) {
    // Parentheses make this ten bytes of value 4; braces would make a two-byte file.
    const Bytes short_file(10, 4);
    const std::string out = run("[weapon 0]\nclip = 3\n[weapon 1]\nclip = 4\n", &short_file);
    const std::string l = " <- d (o.ini line ";
    EXPECT_EQ(out,
              "Data overrides (gameplay: the LAN / online gameplay policies need the host's set):\n"
              "  ERROR: data weapon 0 clip" + l + "2): the weapons database is not readable "
              "(WEAPONS.WDB is shorter than its header)\n"
              "  ERROR: data weapon 1 clip" + l + "4): the weapons database is not readable "
              "(WEAPONS.WDB is shorter than its header)\n"
              "  ERROR: GAMEDATA/COMMON/WEAPONS.WDB: the overrides cannot be applied (WEAPONS.WDB "
              "is shorter than its header); the game reads the file unchanged\n");
}

TEST_F(DataCheck, OnlyToHitOverridesPrintOnlyTheirLines) {
    EXPECT_EQ(run("[tohit]\nrunAccFactor = 2\nnpcNearMul = 1.5\n"),
              "Data overrides (gameplay: the LAN / online gameplay policies need the host's set):\n"
              "  data tohit runAccFactor <- d (o.ini line 2): game::ToHit runAccFactor = 2 (every "
              "level)\n"
              "  data tohit npcNearMul <- d (o.ini line 3): game::ToHit npcNearMul = 1.5 (every "
              "level)\n");
}

// Goes through validate_mods, which scans the folder and opens the disc from the options, so the
// mod is written by hand here and not by run().
TEST_F(DataCheck, ValidateRunsTheDataCheckAfterTheEntries) {
    check_test::put_text(mods / "d" / "manifest.txt", "name=d\ndata_overrides=o.ini\n");
    check_test::put_text(mods / "d" / "o.ini", "[weapon 1]\nclip = 7\n[weapon 9]\nclip = 2\n");
    Options o;
    o.command = "validate";
    o.iso = disc;
    o.mods = mods;
    // Nothing writes this file, so no settings switch changes which mods are on.
    o.settings = dir.path() / "none.txt";
    // Matches neither entry, so the data check prints nothing, not even for weapon 9, which the
    // disc lacks. The line "Checking 2 entries" still counts both, as it comes before the
    // selection.
    o.match = "nothing";
    std::ostringstream out;
    EXPECT_EQ(validate_mods(o, out), 0);
    EXPECT_EQ(out.str(),
              "Mods folder " + fs::absolute(o.mods).string() + ": 1 enabled mod(s)\n"
              "  mod d \"d\" priority 0: 0 file(s), 2 data field(s)\n"
              "Checking 2 entries against the disc\n"
              "Checked 0 texture image(s), 0 by-hash image(s) (matched by content at run time; not checked against the disc), 0 model(s) (0 skinned on the GPU, 0 on the CPU), 0 sound(s), 0 movie(s), 0 file(s), 0 data field(s)\n"
              "validate: 0 error(s), 0 warning(s), 0 note(s)\n");
    // One data entry selected: every override of the set is checked.
    o.match = "1 ";
    // The selection decides whether the data check runs, not what it covers: one data field is
    // counted, yet the warning about weapon 9 is printed too. The result stays 0, because a
    // warning does not fail the validation.
    std::ostringstream selected;
    EXPECT_EQ(validate_mods(o, selected), 0);
    EXPECT_EQ(selected.str(),
              "Mods folder " + fs::absolute(o.mods).string() + ": 1 enabled mod(s)\n"
              "  mod d \"d\" priority 0: 0 file(s), 2 data field(s)\n"
              "Checking 2 entries against the disc\n"
              "Data overrides (gameplay: the LAN / online gameplay policies need the host's set):\n"
              "  warning: data weapon 9 clip <- d (o.ini line 4): unused, record 9 is past the 3 "
              "records\n"
              "  WEAPONS.WDB record 1 SocomSilenced clip: 30 -> 7 (d)\n"
              "Checked 0 texture image(s), 0 by-hash image(s) (matched by content at run time; not "
              "checked against the disc), 0 model(s) (0 skinned on the GPU, 0 on the CPU), 0 sound(s), "
              "0 movie(s), 0 file(s), 1 data field(s)\n"
              "validate: 0 error(s), 1 warning(s), 0 note(s)\n");
}

}  // namespace mod_tool_data_check_test
