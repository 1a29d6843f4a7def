/*
 * Checks the reader that turns ini-like override text into a list of table, selector, field and
 * value entries, and the two functions that write a number back as text. parse and parse_error
 * feed a string in as bytes under the source name mod.ini; the first returns the entries and the
 * second the text of the error. The parsing tests compare complete lists or complete messages, so
 * a change of wording, order or line number shows up as a failure. The number tests set a rounded
 * form against an exact one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data_overrides.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;
using Bytes = std::vector<std::uint8_t>;

std::vector<DataOverride> parse(const std::string& text) {
    return parse_data_overrides(Bytes(text.begin(), text.end()), "mod.ini");
}

// Returns the message of the error that parsing raises; the parsed entries are thrown away.
std::string parse_error(const std::string& text) {
    return error_of([&] { parse(text); });
}

TEST(DataOverrides, FieldTables) {
    EXPECT_EQ(data_override_fields("weapon").size(), 23u);
    EXPECT_EQ(data_override_fields("npc").size(), 4u);
    EXPECT_EQ(data_override_fields("tohit").size(), 14u);
    // An unknown table yields an empty list and not an error.
    EXPECT_TRUE(data_override_fields("vehicle").empty());
    // Both names match without regard to case, and the field comes back in its table spelling:
    // CLIP gives clip.
    const auto clip = find_data_override_field("WEAPON", "CLIP");
    ASSERT_TRUE(clip);
    EXPECT_EQ(std::string(clip->name), "clip");
    EXPECT_EQ(clip->offset, 112u);
    EXPECT_EQ(clip->kind, OverrideFieldKind::int32);
    EXPECT_EQ(find_data_override_field("weapon", "full_auto")->kind, OverrideFieldKind::byte);
    // npcNearMul is the last of the 14 tohit fields, and 13 fields of four bytes before it give 13
    // * 4 = 52.
    EXPECT_EQ(find_data_override_field("tohit", "NPCNEARMUL")->offset, 52u);
    EXPECT_FALSE(find_data_override_field("npc", "clip"));
    // A key joins table, selector and field with single spaces; an empty selector drops out
    // without leaving a second space.
    EXPECT_EQ(data_override_key({"weapon", "112", "clip", 30, "", 1}), "weapon 112 clip");
    EXPECT_EQ(data_override_key({"tohit", "", "runAccFactor", 1, "", 1}), "tohit runAccFactor");
}

TEST(DataOverrides, ParsesSectionsAndValues) {
    const std::string text =
        "\xEF\xBB\xBF  # a comment\r\n"
        "; another\n"
        "\n"
        "[ Weapon 0112 ]\n"
        "Clip = +30\n"
        "aim_time_near=1e1\n"
        "damage_far = -0\n"
        "[weapon socomsilenced]\n"
        "rate = 2.5\n"
        "[npc toronto1\tPlayer]\n"
        "health = 250\n"
        "[npc TORONTO1 0133140]\n"
        "armor = 7\n"
        "[npc * *]\n"
        "armor_percent = 0\n"
        "[TOHIT]\n"
        "runAccFactor = .5\n";
    const std::vector<DataOverride> got = parse(text);
    struct Want {
        const char* table;
        const char* selector;
        const char* field;
        double value;
        std::uint64_t line;
    };
    // Expected entries after normalising: leading zeros go (0112 becomes 112, 0133140 becomes
    // 133140), display keys and level names turn upper case, and table and field names take their
    // listed spelling.
    const Want want[] = {
        {"weapon", "112", "clip", 30, 5},
        {"weapon", "112", "aim_time_near", 10, 6},
        {"weapon", "112", "damage_far", 0, 7},
        {"weapon", "SOCOMSILENCED", "rate", 2.5, 9},
        {"npc", "TORONTO1 PLAYER", "health", 250, 11},
        {"npc", "TORONTO1 133140", "armor", 7, 13},
        {"npc", "* *", "armor_percent", 0, 15},
        {"tohit", "", "runAccFactor", 0.5, 17},
    };
    // Has to stop the test on a mismatch, since the loop indexes want by the size of got.
    ASSERT_EQ(got.size(), std::size(want));
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].table, want[i].table) << i;
        EXPECT_EQ(got[i].selector, want[i].selector) << i;
        EXPECT_EQ(got[i].field, want[i].field) << i;
        // Compares by value, so the -0 given for damage_far matches 0 whatever its sign.
        EXPECT_EQ(got[i].value, want[i].value) << i;
        EXPECT_EQ(got[i].line, want[i].line) << i;
        EXPECT_EQ(got[i].source, "mod.ini");
    }
    // A mark, comments and blanks alone make an empty list, as does no text at all.
    EXPECT_TRUE(parse("\xEF\xBB\xBF\n\n# only comments\n; and blanks\n  \t\n").empty());
    EXPECT_TRUE(parse("").empty());
}

TEST(DataOverrides, RefusesEachFaultWithItsLine) {
    struct Case {
        std::string text;
        std::string error;  // after "mod.ini line N: "
        int line;
    };
    // Boundary rows sit just past a limit: 32 characters for a key of at most 31, 4294967296 for
    // an id of 32 bits, 1000 for a clip of 1..999. An id of eleven digits is refused even when its
    // value is 1. Whole-number fields drop one leading plus, so +-2 is read as -2 and fails the
    // range, while ++2 fails as a number; the decimal field rate refuses even +2. Repeats are
    // found after normalising, so 0112 collides with 112, and an equal value is still a repeat,
    // reported on the later line.
    const Case cases[] = {
        {"clip = 3", "a field before any [section]", 1},
        {"[weapon 1", "a section is [table ...]", 1},
        {"[vehicle 1]", "unknown table 'vehicle' (weapon, npc, tohit)", 1},
        {"[ToHit x]", "[tohit] takes no selector", 1},
        {"[weapon]",
         "[weapon] needs a record id or display key ([weapon 112], [weapon SocomSilenced])", 1},
        {"[weapon 1234567]", "weapon record id 1234567 is out of range", 1},
        {"[weapon " + std::string(32, 'k') + "]", "weapon display keys are at most 31 characters",
         1},
        {"[npc TORONTO1]",
         "[npc] needs a level and an id ([npc TORONTO1 133140], [npc TORONTO1 player], "
         "[npc TORONTO1 *], [npc * *])",
         1},
        {"[npc toronto-1 5]", "'TORONTO-1' is not a level folder name", 1},
        {"[npc T1 5x]", "'5X' is not an NPC id (decimal, as the play log gives it), player or *",
         1},
        {"[npc T1 4294967296]",
         "'4294967296' is not an NPC id (decimal, as the play log gives it), player or *", 1},
        {"[npc T1 00000000001]",
         "'00000000001' is not an NPC id (decimal, as the play log gives it), player or *", 1},
        {"[npc * 5]", "NPC ids are a level's: [npc * *] or [npc <LEVEL> 5]", 1},
        {"[npc * player]", "NPC ids are a level's: [npc * *] or [npc <LEVEL> PLAYER]", 1},
        {"[weapon 1]\n\nclip 3", "expected field = value", 3},
        {"[tohit]\nspeed = 1",
         "unknown tohit field 'speed' (runAccFactor, runAimFactor, kneelAccFactor, "
         "kneelAimFactor, movingTargAccFactor, crouchTargAccFactor, rollTargAccFactor, "
         "maxVelocity, npcExtraAimTime, npcMovingTargVal, npcRollingTargVal, reloadAimLoss, "
         "npcNearDist, npcNearMul)",
         2},
        {"[npc TORONTO1 *]\nhealth = 5",
         "health is for [npc <LEVEL> <id>] / [npc <LEVEL> player] (health_percent / "
         "armor_percent here)",
         2},
        {"[npc TORONTO1 7]\narmor_percent = 5",
         "armor_percent is for [npc <LEVEL> *] / [npc * *] (health / armor here)", 2},
        {"[weapon 1]\nrate = +2", "rate is a number ('+2')", 2},
        {"[weapon 1]\nrate = inf", "rate is a number ('inf')", 2},
        {"[weapon 1]\nrate = 0x10", "rate is a number ('0x10')", 2},
        {"[weapon 1]\nrate = 1e999", "rate is a number ('1e999')", 2},
        {"[weapon 1]\nrate = ", "rate is a number ('')", 2},
        {"[weapon 1]\nburst = +-2", "burst +-2 is out of range (0..100)", 2},
        {"[weapon 1]\nburst = ++2", "burst is a whole number ('++2')", 2},
        {"[weapon 1]\nburst = 2.0", "burst is a whole number ('2.0')", 2},
        {"[weapon 1]\nburst = 99999999999999999999",
         "burst is a whole number ('99999999999999999999')", 2},
        {"[weapon 1]\nclip = 1000", "clip 1000 is out of range (1..999)", 2},
        {"[weapon 1]\nclip = 0", "clip 0 is out of range (1..999)", 2},
        {"[tohit]\nreloadAimLoss = 1.5", "reloadAimLoss 1.5 is out of range (0..1)", 2},
        {"[weapon 1]\ndamage_mid = 100001", "damage_mid 100001 is out of range (0..100000)", 2},
        {"[weapon 1]\nclip = 3\nCLIP = 4", "clip is given twice for [weapon 1]", 3},
        {"[weapon 112]\nclip = 3\n[weapon 0112]\nclip = 4", "clip is given twice for [weapon 112]",
         4},
        {"[tohit]\nnpcNearMul = 3\n[tohit]\nnpcNearMul = 3",
         "npcNearMul is given twice for [tohit]", 4},
        {"[npc t1 player]\nhealth=3\n[npc T1 PLAYER]\nhealth=3",
         "health is given twice for [npc T1 PLAYER]", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_error(c.text), "mod.ini line " + std::to_string(c.line) + ": " + c.error)
            << c.text;
}

TEST(DataOverrides, NumberForm) {
    struct Case {
        double value;
        const char* text;
    };
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    const double snan = std::numeric_limits<double>::signaling_NaN();
    // Sign bit, quiet bit and one payload bit set. It differs from -qnan in the last bit, yet
    // prints as -nan and not as -nan(ind).
    const double payload_nan = std::bit_cast<double>(std::uint64_t(0xFFF8000000000001ull));
    // Fractions round to float precision: 1/3 gives 0.33333334, where a double needs 16 digits.
    // Whole numbers below 1e15 keep their digits, so 999999999999999 is not rounded to a float,
    // and 1e15 itself turns to exponent form. Negative zero loses its sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {100000, "100000"},
        {-7, "-7"},
        {0.5, "0.5"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1e15, "1e+15"},
        {999999999999999, "999999999999999"},
        {1.0 / 3.0, "0.33333334"},
        {123456.789, "123456.79"},
        {1e-7, "1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {qnan, "nan"},
        {-qnan, "-nan(ind)"},
        {payload_nan, "-nan"},
        {snan, "nan(snan)"},
        {-snan, "-nan(snan)"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_override_number(c.value), c.text) << c.value;
}

// The mods' gameplay fingerprint writes values exactly: two overrides that
// differ in the last bit of a double must give two texts.
TEST(DataOverrides, ExactNumberForm) {
    struct Case {
        double value;
        const char* text;
    };
    const double qnan = std::numeric_limits<double>::quiet_NaN();
    const double snan = std::numeric_limits<double>::signaling_NaN();
    // Shortest digits that read back as the same double: 0.30000000000000004 stays apart from 0.3
    // and -0 stays apart from 0, where rounding to a float would merge the first pair and the
    // other form drops the sign.
    const Case cases[] = {
        {0, "0"},
        {-0.0, "-0"},
        {100, "100"},
        {-7, "-7"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.30000000000000004, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e15, "1e+15"},
        {1234567, "1234567"},
        {1e20, "1e+20"},
        {1e-7, "1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {qnan, "nan"},
        {-qnan, "-nan(ind)"},
        {snan, "nan(snan)"},
    };
    for (const Case& c : cases) EXPECT_EQ(exact_override_number(c.value), c.text) << c.value;
}

}  // namespace
}  // namespace tovik
