/*
 * Checks how weapon files are parsed, how record fields are read and written by byte offset, and
 * what the passes after loading write back into the records. Inputs are built in memory with the
 * fixture's records and `wdb_file`, so a case can break one rule at a time. Failures are compared
 * as text through `error_of`, where an empty string stands for success. The reticle and effect
 * passes run on a parsed database because parsing resets the run-time fields they fill in; a test
 * that needs other bytes there must write them after the parse.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_database.h"
#include "weapon_fixture.h"

namespace tovik {
namespace {

using test::error_of;
using test::WdbRecord;
using Bytes = std::vector<std::uint8_t>;

// Signed view of a field, so that the -1 markers compare directly instead of as 0xFFFFFFFF.
std::int32_t i32_of(const WeaponRecord& r, std::uint64_t at) {
    return static_cast<std::int32_t>(weapon_record_u32(r, at));
}

// Runs two readers over the same bytes, the full parse and the bare record count. They word their
// errors differently but must accept the same files and agree on the count.
TEST(WeaponDatabase, HeaderAndCountRules) {
    struct Case {
        const char* name;
        Bytes file;
        const char* parse_error;
        const char* count_error;
        std::uint64_t records;
    };
    Bytes short_file = test::wdb_file({});
    // One byte less than the 16-byte header.
    short_file.resize(15);
    Bytes version3 = test::wdb_file({});
    // Words are stored low byte first, so this turns the version word from 4 into 3.
    version3[0] = 3;
    // A negative count is not an error: it reads as zero records, even when a record follows the
    // header, as in the -1 case.
    const Case cases[] = {
        {"short", short_file, "Weapon database: file shorter than its header",
         "WEAPONS.WDB is shorter than its header", 0},
        {"version", version3, "Weapon database: header word is not 4 (00147400 rejects the file)",
         "WEAPONS.WDB is not version 4", 0},
        {"count past the file", test::wdb_file({test::weapon(0)}, 2),
         "Weapon database: record count exceeds the file",
         "WEAPONS.WDB is shorter than its 2 records", 0},
        {"count zero", test::wdb_file({}, 0), "", "", 0},
        {"count negative", test::wdb_file({test::weapon(0)}, -1), "", "", 0},
        {"sign bit", test::wdb_file({}, INT32_MIN), "", "", 0},
        {"two records", test::wdb_file({test::weapon(0), test::weapon(1)}), "", "", 2},
        {"a trailing partial record",
         [] {
             Bytes b = test::wdb_file({test::weapon(0)});
             // 319 bytes are one short of another record. The header count stays 1, so the tail is
             // ignored rather than rejected.
             b.resize(b.size() + 319);
             return b;
         }(),
         "", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponDatabase db;
        EXPECT_EQ(error_of([&] { db = WeaponDatabase::parse(c.file); }), c.parse_error);
        std::uint64_t count = 0;
        EXPECT_EQ(error_of([&] { count = weapons_wdb_record_count(c.file); }), c.count_error);
        // A rejected file leaves `db` unassigned, so there are no contents to compare.
        if (*c.parse_error) continue;
        EXPECT_EQ(db.records.size(), c.records);
        EXPECT_EQ(count, c.records);
        EXPECT_EQ(db.header_word2, 0x1234u);
        EXPECT_EQ(db.header_word3, 0xABCDu);
    }
}

// An id outside the table falls back to record 0 instead of failing. An empty database has no
// record 0 to fall back to, so there the lookup throws even for id 0.
TEST(WeaponDatabase, UnknownIdsReadRecordZero) {
    const WeaponDatabase empty = WeaponDatabase::parse(test::wdb_file({}));
    EXPECT_EQ(error_of([&] { empty.record_index(0); }),
              "Weapon database: lookup in an empty database");
    const WeaponDatabase db =
        WeaponDatabase::parse(test::wdb_file({test::weapon(0), test::weapon(1), test::weapon(2)}));
    struct Case {
        std::int32_t id;
        std::size_t index;
    };
    // With three records, id 3 is the first one past the end and id 2 the last that maps to
    // itself.
    for (const Case c :
         {Case{-1, 0}, Case{INT32_MIN, 0}, Case{0, 0}, Case{2, 2}, Case{3, 0}, Case{INT32_MAX, 0}})
        EXPECT_EQ(db.record_index(c.id), c.index) << c.id;
    // The class byte at 48 was set to the record's own position, so it shows which record came
    // back: id 3 gives record 0.
    EXPECT_EQ(weapon_record_u8(db.record(3), 48), 0);
    EXPECT_EQ(weapon_record_u8(db.record(1), 48), 1);
}

TEST(WeaponDatabase, LoadResetsRunTimeFieldsAndDividesPelletDamage) {
    WdbRecord pellet = test::weapon(0);
    // Byte 188 is what sets this record apart from `plain` as far as the three damage fields go.
    // They come out divided by 5 and truncated toward zero: 503 gives 100, 10 gives 2, and -7
    // gives -1 where rounding down would give -2.
    pellet.u8(188, 1).i32(100, 503).i32(104, -7).i32(108, 10);
    // Nonzero filler in the run-time fields makes the reset visible. The fields at 304 and 308
    // hold indices or ids and reset to -1, the others to 0.
    pellet.i32(284, 9).i32(304, 9).i32(308, 9).u8(312, 9).i32(316, 9).u8(313, 7);
    WdbRecord plain = test::weapon(0);
    plain.i32(100, 503).i32(104, -7).i32(108, 10);
    const WeaponDatabase db = WeaponDatabase::parse(test::wdb_file({pellet, plain}));
    const WeaponRecord& p = db.records[0];
    EXPECT_EQ((std::vector<std::int32_t>{i32_of(p, 100), i32_of(p, 104), i32_of(p, 108)}),
              (std::vector<std::int32_t>{100, -1, 2}));
    EXPECT_EQ((std::vector<std::int32_t>{i32_of(p, 284), i32_of(p, 304), i32_of(p, 308),
                                         weapon_record_u8(p, 312), i32_of(p, 316)}),
              (std::vector<std::int32_t>{0, -1, -1, 0, 0}));
    EXPECT_EQ(weapon_record_u8(p, 313), 7);  // not a run-time field
    const WeaponRecord& q = db.records[1];
    EXPECT_EQ((std::vector<std::int32_t>{i32_of(q, 100), i32_of(q, 104), i32_of(q, 108)}),
              (std::vector<std::int32_t>{503, -7, 10}));
}

TEST(WeaponDatabase, AccessorsStayInsideTheRecord) {
    WdbRecord r = test::weapon(0);
    r.f32(164, 2.5f).text(128, "SocomSilenced").i32(316, 77);
    // Taken straight from the fixture without a parse, which would have reset the word at 316 to
    // 0.
    WeaponRecord rec = r.record();
    EXPECT_EQ(weapon_record_u32(rec, 316), 77u);
    EXPECT_EQ(weapon_record_f32(rec, 164), 2.5f);
    EXPECT_EQ(weapon_record_string(rec, 128, 32), "SocomSilenced");
    // The length argument caps the result, so no NUL is needed within the first 6 bytes.
    EXPECT_EQ(weapon_record_string(rec, 128, 6), "SocomS");
    EXPECT_EQ(weapon_record_u8(rec, 319), 0);
    constexpr const char* kOutside = "Weapon record field outside the record";
    // A field must end by byte 320: a word at 317 would end at 321, while the one at 316 just
    // fits.
    EXPECT_EQ(error_of([&] { weapon_record_u32(rec, 317); }), kOutside);
    EXPECT_EQ(error_of([&] { weapon_record_f32(rec, 320); }), kOutside);
    EXPECT_EQ(error_of([&] { weapon_record_u8(rec, 320); }), kOutside);
    EXPECT_EQ(error_of([&] { weapon_record_string(rec, 300, 21); }), kOutside);
    // Adding the field size to this offset wraps around to 2, so a check on a plain sum would let
    // it through.
    EXPECT_EQ(error_of([&] { set_weapon_record_u32(rec, UINT64_MAX - 1, 1); }), kOutside);
    EXPECT_EQ(error_of([&] { set_weapon_record_u8(rec, 320, 1); }), kOutside);
    set_weapon_record_u32(rec, 316, 0x01020304);
    set_weapon_record_u8(rec, 312, 3);
    // Byte 316 receives the low byte 4 and byte 319 the high byte 1.
    EXPECT_EQ((Bytes{rec.bytes[316], rec.bytes[319], rec.bytes[312]}), (Bytes{4, 1, 3}));
}

TEST(WeaponDatabase, ClassSlots) {
    // Indexed by weapon class. Classes 0 and 3 share slot 0, and 1 and 4 share slot 1; class 10 is
    // the first outside the table.
    const std::uint32_t slots[] = {0, 1, 2, 0, 1, 3, 6, 7, 4, 5};
    for (std::uint32_t c = 0; c < 10; ++c) EXPECT_EQ(weapon_class_slot(c), slots[c]);
    EXPECT_EQ(error_of([] { weapon_class_slot(10); }),
              "Weapon class outside the 00489d60 slot table");
}

TEST(WeaponDatabase, ReticlesShareNamesIgnoringCase) {
    WeaponDatabase db = WeaponDatabase::parse(test::wdb_file({
        test::weapon(0).text(144, "Cross"),
        test::weapon(0),  // no reticle
        test::weapon(0).text(144, "DOT"),
        test::weapon(0).text(144, "cross"),
        test::weapon(0).text(144, "Dot2"),
    }));
    const WeaponReticleList list = build_weapon_reticles(db);
    // The list keeps the first record that uses a name, so "cross" in record 3 adds no entry and
    // takes index 0 from "Cross".
    EXPECT_EQ(list.record_ids, (std::vector<std::uint64_t>{0, 2, 4}));
    // Four records carry a name, though only three names are distinct.
    EXPECT_EQ(list.capacity, 4u);
    std::vector<std::int32_t> indices;
    for (const auto& r : db.records) indices.push_back(i32_of(r, 304));
    // The record without a reticle keeps the -1 that loading gave it.
    EXPECT_EQ(indices, (std::vector<std::int32_t>{0, -1, 1, 0, 2}));

    WeaponDatabase empty = WeaponDatabase::parse(test::wdb_file({}));
    EXPECT_EQ(build_weapon_reticles(empty).capacity, 0u);

    WeaponDatabase high = WeaponDatabase::parse(
        test::wdb_file({test::weapon(0).text(144, "ab\x81"), test::weapon(0).text(144, "ab\x81")}));
    // The second name has to be compared with the first, and after "ab" matches the comparison
    // reaches the high byte.
    EXPECT_EQ(error_of([&] { build_weapon_reticles(high); }),
              "Weapon reticles 00128e80: a byte >= 0x80 indexes the ctype table 0x499c71 below its "
              "start");
    // A first name is compared with nothing: its high byte passes.
    WeaponDatabase one_high =
        WeaponDatabase::parse(test::wdb_file({test::weapon(0).text(144, "\xE9t\xE9")}));
    EXPECT_EQ(build_weapon_reticles(one_high).record_ids.size(), 1u);

    WdbRecord runaway = test::weapon(0);
    // Leaves no NUL between the start of the name and the end of the record.
    for (std::uint64_t i = 144; i < 320; ++i) runaway.u8(i, 'x');
    WeaponDatabase bad = WeaponDatabase::parse(test::wdb_file({runaway}));
    // The load resets run-time bytes to zero, which would end the name: put
    // them back as the record could hold them in memory.
    for (std::uint64_t i = 284; i < 320; ++i) set_weapon_record_u8(bad.records[0], i, 'x');
    EXPECT_EQ(error_of([&] { build_weapon_reticles(bad); }),
              "Weapon reticles: the name at record +90 runs past the record");
}

TEST(WeaponDatabase, EffectNamesBindThroughTheResolver) {
    struct Case {
        std::string bullet;
        std::string impact;
        std::int32_t bullet_id;
        std::int32_t impact_id;
    };
    // A bullet name that is empty or contains ".skl" or ".SKL" gets -1; the mixed-case "gun.Skl"
    // does not count. An impact name gets -1 when it is "na" in any case, but an empty one is
    // still resolved.
    const Case cases[] = {
        {"spark", "na", 5, -1},   {"gun.SKL", "NA", -1, -1}, {"gunparts.skl", "Na", -1, -1},
        {"gun.Skl", "na ", 7, 3}, {"", "", -1, 0},           {"x.sklx", "smoke", -1, 5},
        {"x.sk1", "na.", 5, 3},
    };
    std::vector<WdbRecord> records;
    for (const Case& c : cases)
        records.push_back(test::weapon(0).text(288, c.bullet).text(224, c.impact));
    WeaponDatabase db = WeaponDatabase::parse(test::wdb_file(records));
    std::vector<std::string> asked;
    // Returning the name's length lets the stored id show which name was looked up.
    db.bind_effects([&](const std::string& name) {
        asked.push_back(name);
        return static_cast<std::int32_t>(name.size());
    });
    for (std::size_t i = 0; i < db.records.size(); ++i) {
        EXPECT_EQ(i32_of(db.records[i], 308), cases[i].bullet_id) << cases[i].bullet;
        EXPECT_EQ(i32_of(db.records[i], 216), cases[i].impact_id) << cases[i].impact;
    }
    // Within a record the bullet name is asked before the impact name, and names that got -1 are
    // not asked at all.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"spark", "gun.Skl", "na ", "", "smoke", "x.sk1", "na."}));

    WdbRecord runaway = test::weapon(0);
    for (std::uint64_t i = 224; i < 240; ++i) runaway.u8(i, 'y');
    for (std::uint64_t i = 240; i < 320; ++i) runaway.u8(i, 'z');
    WeaponDatabase bad = WeaponDatabase::parse(test::wdb_file({runaway}));
    // Loading clears bytes in this range, which would end the name early, so the filler is
    // restored.
    for (std::uint64_t i = 284; i < 320; ++i) set_weapon_record_u8(bad.records[0], i, 'z');
    EXPECT_EQ(error_of([&] { bad.bind_effects([](const std::string&) { return 0; }); }),
              "Weapon particle resource name runs past the record");
    WeaponDatabase high =
        WeaponDatabase::parse(test::wdb_file({test::weapon(0).text(224, "n\xE1")}));
    // Matching against "na" gets past the "n" and meets the high byte. The error text is the one
    // the reticle comparison gives.
    EXPECT_EQ(error_of([&] { high.bind_effects([](const std::string&) { return 0; }); }),
              "Weapon reticles 00128e80: a byte >= 0x80 indexes the ctype table 0x499c71 below its "
              "start");
}

}  // namespace
}  // namespace tovik
