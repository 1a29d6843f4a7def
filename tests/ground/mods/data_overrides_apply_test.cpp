/*
 * Checks how a list of mod overrides changes the bytes of one game file, chosen by its path: the
 * weapon table or a level's population. The tests build a file in memory, parse ini text into
 * entries and pass both to apply_data_overrides, then look at the returned bytes, the list of
 * applied changes and the summary line made from that list. Patched files are also loaded again
 * through WeaponDatabase or load_population, so a change must survive a real read. The last test
 * works on the process-wide mod set, which it installs and clears itself.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data_overrides_apply.h"
#include "error_text.h"
#include "mod_set.h"
#include "population.h"
#include "population_fixture.h"
#include "weapon_database.h"
#include "weapon_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using Bytes = std::vector<std::uint8_t>;

std::vector<DataOverride> parse(const std::string& text) {
    return parse_data_overrides(Bytes(text.begin(), text.end()), "mod.ini");
}

// Tags each parsed override with its mod's name and keeps the text's order. That order matters:
// between two weapon entries for the same field, the earlier one wins.
std::vector<DataOverrideEntry> entries(const std::string& text, const std::string& mod = "ModA") {
    std::vector<DataOverrideEntry> out;
    for (DataOverride& d : parse(text)) out.push_back({std::move(d), mod});
    return out;
}

// The copy avoids an unaligned read through a cast pointer. There is no bounds check, so the four
// bytes from `at` must lie inside the file.
std::int32_t word_at(const Bytes& b, std::uint64_t at) {
    std::int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

float float_at(const Bytes& b, std::uint64_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Records of 320 bytes follow a 16-byte header, so record 1 starts at 336 and its field at offset
// 104 is at byte 440.
constexpr std::uint64_t record_at(std::uint64_t id) {
    return 16 + 320 * id;
}

// Records 2 and 3 have names that differ only in case, so one name in an override selects both.
// The clips of 12, 8, 30 and 5 are the old values the summaries quote.
Bytes weapons_file() {
    return test::wdb_file({
        test::weapon(0, 12, 3).text(128, "Pistol").f32(164, 2.0f).u8(120, 1),
        test::weapon(0, 8, 4)
            .text(128, "Shotgun")
            .u8(188, 1)
            .i32(100, 300)
            .i32(104, 250)
            .i32(108, 100),
        test::weapon(2, 30, 2).text(128, "SocomSilenced"),
        test::weapon(3, 5, 1).text(128, "socomsilenced"),
    });
}

TEST(DataOverridesApply, PatchesWeaponRecords) {
    const Bytes file = weapons_file();
    // Record 3 is selected twice, by name for a clip of 40 and by number for 7. Record 0 lists
    // rate before full_auto, the reverse of the order in which the changes are reported.
    const auto list = entries(
        "[weapon shotgun]\n"
        "damage_near = 60\n"
        "clip = 6\n"
        "[weapon 0]\n"
        "rate = 0.1\n"
        "full_auto = 2\n"
        "[weapon SOCOMSILENCED]\n"
        "clip = 40\n"
        "[weapon 3]\n"
        "clip = 7\n");
    std::vector<AppliedOverride> applied;
    const DataOverridesResult r =
        apply_data_overrides(list, "GAMEDATA/COMMON/WEAPONS.WDB", file, &applied);
    ASSERT_TRUE(r.replaced);
    EXPECT_EQ(word_at(r.bytes, record_at(1) + 104), 300);  // 60 stored x5
    EXPECT_EQ(word_at(r.bytes, record_at(1) + 112), 6);
    EXPECT_EQ(float_at(r.bytes, record_at(0) + 164), 0.1f);
    EXPECT_EQ(r.bytes[record_at(0) + 120], 2);
    EXPECT_EQ(word_at(r.bytes, record_at(2) + 112), 40);
    EXPECT_EQ(word_at(r.bytes, record_at(3) + 112), 40);  // the key entry came first
    // Everything else is untouched.
    Bytes expected = file;
    // Copies just the patched ranges from the result into the original, so the comparison that
    // follows fails if any other byte moved. The patched values themselves are checked above,
    // since this copy would hide an error in them.
    for (const auto& [at, n] : std::vector<std::pair<std::uint64_t, int>>{{record_at(1) + 104, 4},
                                                                          {record_at(1) + 112, 4},
                                                                          {record_at(0) + 164, 4},
                                                                          {record_at(0) + 120, 1},
                                                                          {record_at(2) + 112, 4},
                                                                          {record_at(3) + 112, 4}})
        std::copy_n(r.bytes.begin() + std::ptrdiff_t(at), n, expected.begin() + std::ptrdiff_t(at));
    EXPECT_EQ(r.bytes, expected);

    // Changes are reported by record, not in list order. The losing clip of 7 for record 3 leaves
    // no entry, which is why seven field hits give six changes.
    ASSERT_EQ(applied.size(), 6u);
    EXPECT_EQ(applied[0].label, "WEAPONS.WDB record 0 Pistol full_auto");
    EXPECT_EQ(applied[0].old_value, 1);
    EXPECT_EQ(applied[1].label, "WEAPONS.WDB record 0 Pistol rate");
    EXPECT_EQ(applied[1].old_value, 2.0);
    EXPECT_EQ(applied[2].label, "WEAPONS.WDB record 1 Shotgun damage_near (stored x5)");
    // Old and new values are in the mod's units: the file holds 250, which is 50 x 5, and the new
    // 60 is written as 300.
    EXPECT_EQ(applied[2].old_value, 50);
    EXPECT_EQ(applied[2].new_value, 60);
    EXPECT_EQ(applied[2].mod, "ModA");
    EXPECT_EQ(applied[5].label, "WEAPONS.WDB record 3 socomsilenced clip");
    EXPECT_EQ(format_applied_overrides("WEAPONS.WDB", applied),
              "WEAPONS.WDB: 6 field(s) from ModA (WEAPONS.WDB record 0 Pistol full_auto 1 -> 2, "
              "WEAPONS.WDB record 0 Pistol rate 2 -> 0.1, WEAPONS.WDB record 1 Shotgun damage_near "
              "(stored x5) 50 -> 60, WEAPONS.WDB record 1 Shotgun clip 8 -> 6, WEAPONS.WDB record "
              "2 SocomSilenced clip 30 -> 40, WEAPONS.WDB record 3 socomsilenced clip 5 -> 40)");

    // The patched file reads back through the database.
    const WeaponDatabase db = WeaponDatabase::parse(r.bytes);
    // The database divides the stored 300 by five on load, so the mod's 60 comes back.
    EXPECT_EQ(static_cast<std::int32_t>(weapon_record_u32(db.records[1], 104)), 60);
}

TEST(DataOverridesApply, WeaponEntriesThatSelectNothingStillReplace) {
    const Bytes file = weapons_file();
    // The stale entry shows that the output list is cleared when the file is handled, even if
    // nothing is then added.
    std::vector<AppliedOverride> applied{{"stale", 1, 2, "x"}};
    const auto r = apply_data_overrides(entries("[weapon NoSuchGun]\nclip = 3\n[weapon 9]\nclip=1"),
                                        "GAMEDATA/COMMON/WEAPONS.WDB", file, &applied);
    // Weapon entries in the list are enough to report a replacement, here with bytes equal to the
    // input. Population files differ: there, entries that select nothing leave the file
    // unreplaced.
    EXPECT_TRUE(r.replaced);
    EXPECT_EQ(r.bytes, file);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(format_applied_overrides("WEAPONS.WDB", applied), "WEAPONS.WDB: 0 field(s) from ()");
    // The overrides path's header errors pass through.
    Bytes short_file(10);
    // Ten bytes cannot hold the 16-byte header. The call also leaves out the list of changes,
    // which is optional.
    EXPECT_EQ(error_of([&] {
                  apply_data_overrides(entries("[weapon 1]\nclip=1"), "GAMEDATA/COMMON/WEAPONS.WDB",
                                       short_file);
              }),
              "WEAPONS.WDB is shorter than its header");
}

TEST(DataOverridesApply, OnlyTheTwoFileKindsAreReplaced) {
    const Bytes file = weapons_file();
    const auto list = entries("[weapon 0]\nclip = 3");
    // The match is exact and case-sensitive, for the extension as well as the folder. Too many or
    // too few folders before DATA.POP, or extra letters after it, also rule a path out.
    for (const char* path :
         {"GAMEDATA/COMMON/WEAPONS.wdb", "gamedata/COMMON/WEAPONS.WDB",
          "GAMEDATA/COMMON/X/DATA.POP", "GAMEDATA/DATA.POP", "DATA.POP", "GAMEDATA/T1/DATA.POPX"}) {
        // A path that is not handled must leave the caller's list as it was, unlike a handled
        // file, which clears it.
        std::vector<AppliedOverride> applied{{"kept", 1, 2, "x"}};
        EXPECT_FALSE(apply_data_overrides(list, path, file, &applied).replaced) << path;
        EXPECT_EQ(applied.size(), 1u) << path;
    }
    EXPECT_FALSE(apply_data_overrides({}, "GAMEDATA/COMMON/WEAPONS.WDB", file).replaced);
}

// A level with the player (NPC 0) and three AI NPCs.
Bytes population_file(Population& p) {
    // Fills p as well as returning its file bytes, and whatever p held before is lost. The four
    // arrays below run in parallel, one column for each NPC.
    p = test::minimal_population();
    const std::uint32_t ids[] = {100, 133140, 7, 8};
    const std::uint32_t health[] = {90, 1, 200, 99999};
    const std::uint32_t armor[] = {10, 20, 30, 40};
    for (int i = 0; i < 4; ++i) {
        PopulationNpc npc;
        npc.id = ids[i];
        npc.model = "MODEL";
        npc.label = "NPC";
        npc.health = health[i];
        npc.armor = armor[i];
        p.npcs.push_back(npc);
    }
    return test::pop_file_of(p);
}

TEST(DataOverridesApply, PatchesNpcHealthAndArmor) {
    Population p;
    const Bytes file = population_file(p);
    // The sections overlap on purpose. An explicit value beats a percentage, a level's own section
    // beats "* *", and the "*" sections pass over the player, whose armor therefore stays at 10.
    const auto list = entries(
        "[npc T1 133140]\n"
        "armor = 55\n"
        "[npc T1 player]\n"
        "health = 500\n"
        "[npc T1 *]\n"
        "health_percent = 150\n"
        "[npc * *]\n"
        "armor_percent = 0\n"
        "health_percent = 1\n"
        "[npc T2 *]\n"
        "armor_percent = 1000\n");
    std::vector<AppliedOverride> applied;
    const auto r = apply_data_overrides(list, "GAMEDATA/T1/DATA.POP", file, &applied);
    ASSERT_TRUE(r.replaced);
    const Population got = load_population(r.bytes);
    std::vector<std::uint32_t> health, armor;
    for (const auto& npc : got.npcs) {
        health.push_back(npc.health);
        armor.push_back(npc.armor);
    }
    // Player: only its own section; 1 x 150% = 1.5 rounds to 2; 200 -> 300;
    // 99999 -> capped at 100000; armor_percent 0 zeroes AI armor, but the
    // explicit entry wins.
    EXPECT_EQ(health, (std::vector<std::uint32_t>{500, 2, 300, 100000}));
    EXPECT_EQ(armor, (std::vector<std::uint32_t>{10, 55, 0, 0}));
    // The seven are the player's health plus health and armor for each of the three AI NPCs.
    ASSERT_EQ(applied.size(), 7u);
    EXPECT_EQ(applied[0].label, "T1 DATA.POP NPC 100 (player) health");
    EXPECT_EQ(applied[1].label, "T1 DATA.POP NPC 133140 health");
    EXPECT_EQ(applied[1].old_value, 1);
    EXPECT_EQ(applied[1].new_value, 2);
    // Only six changes are spelled out; the seventh, NPC 8's armor going from 40 to 0, is the one
    // behind the dots.
    EXPECT_EQ(format_applied_overrides("T1 DATA.POP", applied),
              "T1 DATA.POP: 7 field(s) from ModA (T1 DATA.POP NPC 100 (player) health 90 -> 500, "
              "T1 DATA.POP NPC 133140 health 1 -> 2, T1 DATA.POP NPC 133140 armor 20 -> 55, "
              "T1 DATA.POP NPC 7 health 200 -> 300, T1 DATA.POP NPC 7 armor 30 -> 0, "
              "T1 DATA.POP NPC 8 health 99999 -> 100000, ...)");

    // Another level: only the "* *" entries and that level's own section.
    const auto r2 = apply_data_overrides(list, "GAMEDATA/T2/DATA.POP", file, &applied);
    // Here "[npc T2 *]" comes after "[npc * *]" in the list, yet its 1000% wins over the 0%, so
    // the narrower section decides and not the order. Health has only the 1% of "* *" to follow:
    // 200 becomes 2, and 1 would round to 0 but is held at 1.
    const Population got2 = load_population(r2.bytes);
    EXPECT_EQ(got2.npcs[0].health, 90u);
    EXPECT_EQ(got2.npcs[1].health, 1u);  // health_percent 1 never drops below 1
    EXPECT_EQ(got2.npcs[2].health, 2u);
    EXPECT_EQ(got2.npcs[1].armor, 200u);  // 20 x 1000%
    EXPECT_EQ(got2.npcs[3].armor, 400u);

    // Nothing selected: not replaced; a broken population's error passes.
    EXPECT_FALSE(apply_data_overrides(entries("[npc T9 5]\nhealth=3"), "GAMEDATA/T1/DATA.POP", file)
                     .replaced);
    Bytes broken = file;
    broken.resize(10);
    // Asks only for some error, so the loader's wording can change without breaking this test.
    EXPECT_NE(error_of([&] { apply_data_overrides(list, "GAMEDATA/T1/DATA.POP", broken); }), "");
}

TEST(DataOverridesApply, SummaryListsSixChangesChangedFirst) {
    std::vector<AppliedOverride> changes;
    // f1 and f5 start at 5 and so do not change. They sort behind the five real changes, f1 takes
    // the sixth place and f5 falls behind the dots. The mods come out as "A B" although B's
    // entries are first in the list.
    for (int i = 0; i < 7; ++i)
        changes.push_back(
            {"f" + std::to_string(i), double(i == 1 ? 5 : i), 5.0, i < 3 ? "B" : "A"});
    EXPECT_EQ(format_applied_overrides("X", changes),
              "X: 7 field(s) from A B (f0 0 -> 5, f2 2 -> 5, f3 3 -> 5, f4 4 -> 5, f6 6 -> 5, "
              "f1 5 -> 5, ...)");
}

TEST(DataOverridesApply, ToHitPairsInListOrder) {
    const auto list = entries("[tohit]\nnpcNearMul = 2.5\nrunAccFactor = 0.1\n[weapon 1]\nclip=3");
    const auto pairs = tohit_overrides(list);
    // The weapon entry in the same list is skipped, so only the two [tohit] keys come back.
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, float>{"npcNearMul", 2.5f}));
}

TEST(DataOverridesApply, SummaryGoesToTheModsLog) {
    const auto list = entries("[weapon 0]\nclip = 3");
    // No set published: the line is dropped.
    mods::install_mod_set(nullptr);
    // The capture has to end with GetCapturedStdout below, or later output would stay swallowed.
    testing::internal::CaptureStdout();
    apply_data_overrides(list, "GAMEDATA/COMMON/WEAPONS.WDB", weapons_file());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // With a set, one line per file, written once.
    auto set = std::make_shared<mods::ModSet>();
    set->data_entries.push_back({});
    std::vector<std::string> lines;
    // The callback holds a reference to `lines`, so the set must be cleared before `lines` goes
    // out of scope; the nullptr install below does that and also keeps this set from reaching
    // other tests.
    mods::install_mod_set(set, [&](const std::string& line) { lines.push_back(line); });
    apply_data_overrides(list, "GAMEDATA/COMMON/WEAPONS.WDB", weapons_file());
    // The same file is applied a second time to show that its line is not repeated.
    apply_data_overrides(list, "GAMEDATA/COMMON/WEAPONS.WDB", weapons_file());
    mods::install_mod_set(nullptr);
    EXPECT_EQ(lines,
              std::vector<std::string>{"Mods (port-only): data: WEAPONS.WDB: 1 field(s) from ModA "
                                       "(WEAPONS.WDB record 0 Pistol clip 12 -> 3)"});
}

}  // namespace
}  // namespace tovik
