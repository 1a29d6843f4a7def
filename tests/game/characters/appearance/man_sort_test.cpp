/*
 * Tests how a text table of part records is parsed and how up to 32 mesh and texture key pairs are
 * put in the order of those records. The small helpers turn short names into keys, records and
 * pairs, so that the cases can be written as text. The parsing tests go from whole tables to
 * single lines to single numbers; the sorting tests go from bare arrays to pairs held in a
 * packing, where a mask says which bytes were written. Refused input is checked by the exact error
 * text, so rewording a message breaks tests here.
 */
#include "man_sort.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "error_text.h"

#ifdef TOVIK_HAVE_FLOAT_CASES
// Holds a number as the table would spell it and the exact float pattern expected from it. Storing
// bits rather than a float keeps the expectation free of the compiler's own rounding.
struct ManSortFloatCase {
    const char* text;
    std::uint32_t bits;
};
extern const ManSortFloatCase kManSortFloatCases[];
extern const std::size_t kManSortFloatCaseCount;
#endif

namespace tovik {
namespace {

using test::error_of;
using test::look_description;
using test::pack_text;

// The length comes from the view, not from a terminator, so a table can stop at any byte, even
// straight after a slash.
std::vector<ManSortRecord> parse_table(std::string_view text) {
    return parse_man_sort_table(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// A key may fill all 16 bytes with no terminator, so the length search has to be bounded.
std::string key_string(const AppearanceKey& key) {
    return std::string(reinterpret_cast<const char*>(key.data()),
                       strnlen(reinterpret_cast<const char*>(key.data()), 16));
}

// Comparing patterns separates negative zero from zero and shows a difference of one unit in the
// last place.
std::uint32_t bits_of(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Sets only the key and the class; the sorting tests never look at the seven values.
ManSortRecord record(std::string_view key, std::int32_t klass) {
    ManSortRecord r;
    r.key = man_sort_key(key);
    r.klass = klass;
    return r;
}

// A pair is 32 bytes: the part key in bytes 0 to 15, the texture key in bytes 16 to 31.
ManSortPair pair_of(std::string_view part, std::string_view texture) {
    ManSortPair pair{};
    const AppearanceKey p = key_of_name(part);
    const AppearanceKey t = key_of_name(texture);
    std::copy(p.begin(), p.end(), pair.begin());
    std::copy(t.begin(), t.end(), pair.begin() + 16);
    return pair;
}

TEST(ManSortTable, ReadsRecordsCommentsAndLineEnds) {
    const std::string table =
        "/ the part order of agents\r\n"
        "_HAIR_ 3 1 2 3 4 5 6 7\r\n"
        "_TORS_ 4 1 2 3 4 5 6\r\n"  // six numbers: dropped
        "   \r\n"                   // blank
        "/ only a comment\r\n"
        "_LE#GS_\t 5 0.1 -2.5e1 +3 .5 5. 1e2 7 / trailing comment\r\n"
        "_NEXT_ -2 1 1 1 1 1 1 1\rX"  // the byte after a CR is never looked at
        "_HAT-_ 9 1 2 3 4 5 6 7\r\n"
        "_TAIL_ 9 1 2 3 4 5 6 7";  // text after the last CR is not read
    const std::vector<ManSortRecord> records = parse_table(table);
    // Kept are _HAIR_, _LEGS_, _NEXT_ and _HAT-_. The _TORS_ line yields 8 fields where a record
    // takes 9 (key, class, seven numbers), and _TAIL_ has no CR to end it. The # inside _LE#GS_
    // vanishes from the key.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(key_string(records[0].key), "_HAIR_");
    EXPECT_EQ(records[0].klass, 3);
    EXPECT_EQ(records[0].values, (std::array<float, 7>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(key_string(records[1].key), "_LEGS_");
    EXPECT_EQ(records[1].klass, 5);
    EXPECT_EQ(records[1].values,
              (std::array<float, 7>{std::bit_cast<float>(0x3dccccccu), -25, 3, 0.5f, 5, 100, 7}));
    EXPECT_EQ(records[2].klass, -2);
    EXPECT_EQ(key_string(records[3].key), "_HAT-_");

    // The slash is the last byte, so skipping the comment has nothing to read after it. That is an
    // error, unlike the next case, where some comment text follows the slash.
    EXPECT_EQ(error_of([] { parse_table("_HAIR_ 3 1 2 3 4 5 6 7\r\n/"); }),
              "Man sort: 00403490 reads past the file after '/'");
    // A comment that runs to the end ends the reading; its line is dropped.
    EXPECT_TRUE(parse_table("_HAIR_ 3 1 2 3 4 5 6 7 / no line end").empty());
}

TEST(ManSortTable, LineFieldsAndLongTokens) {
    struct Case {
        const char* line;
        int fields;
    };
    // The result counts the fields converted before reading stopped, and a blank line gives -1. In
    // "_HAIR_ 3 1 2 e5" the key, the class and two numbers make 4. An eighth number is ignored, so
    // the count stays at 9.
    const Case cases[] = {
        {"", -1},
        {" \t ", -1},
        {"_HAIR_", 1},
        {"_HAIR_ x", 1},
        {"_HAIR_ 3", 2},
        {"_HAIR_ 3 1.5", 3},
        {"_HAIR_ 3 1 2 e5", 4},
        {"_HAIR_ 3 1 2 3 4 5 6 7 8", 9},
        {"_HAIR_ 3 1e 2", 3},
    };
    for (const auto& c : cases) {
        ManSortRecord r{};
        EXPECT_EQ(parse_man_sort_line(c.line, r), c.fields) << c.line;
    }

    // A token longer than the key runs into the record; the numbers then
    // overwrite it, so only its first 16 characters stay.
    ManSortRecord run_on{};
    EXPECT_EQ(parse_man_sort_line("ABCDEFGHIJKLMNOPQRSTUVWX 3 1 2 3 4 5 6 7", run_on), 9);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_on.key.data()), 16),
              "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(run_on.klass, 3);
    ManSortRecord longest{};
    // A record is 48 bytes: 16 of key, 4 of class and 28 of floats. A token of 47 characters plus
    // its terminator just fits; one of 48 does not.
    EXPECT_EQ(parse_man_sort_line(std::string(47, 'K'), longest), 1);
    EXPECT_EQ(error_of([] {
                  ManSortRecord r{};
                  parse_man_sort_line(std::string(48, 'K') + " 1", r);
              }),
              "Man sort: 00403490: a %s token of 48 characters writes past its record");
}

TEST(ManSortTable, FloatsRoundTowardZero) {
    // One tenth: the nearest float lies above it; the table keeps the one below.
    EXPECT_EQ(bits_of(man_sort_float("0.1")), 0x3dccccccu);
    EXPECT_EQ(bits_of(static_cast<float>(0.1)), 0x3dcccccdu);
    EXPECT_EQ(bits_of(man_sort_float("-0.1")), 0xbdccccccu);
    // 1e39 fits a double but not a float, so rounding toward zero stops at the largest finite
    // float. 1e400 is beyond a double as well and becomes infinity. The tiny negative number below
    // keeps its sign as negative zero.
    EXPECT_EQ(bits_of(man_sort_float("1e39")), 0x7f7fffffu);
    EXPECT_EQ(bits_of(man_sort_float("1e400")), 0x7f800000u);
    EXPECT_EQ(bits_of(man_sort_float("-1e-400")), 0x80000000u);
#ifdef TOVIK_HAVE_FLOAT_CASES
    ASSERT_GT(kManSortFloatCaseCount, 4000u);
    int mismatches = 0;
    for (std::size_t i = 0; i < kManSortFloatCaseCount; ++i) {
        const auto& c = kManSortFloatCases[i];
        const std::uint32_t got = bits_of(man_sort_float(c.text));
        // Every mismatch is counted, but only the first ten are printed, so a broad failure stays
        // readable.
        if (got != c.bits && ++mismatches <= 10) {
            ADD_FAILURE() << c.text << ": 0x" << std::hex << got << " where the model gives 0x"
                          << c.bits;
        }
        // The same through a whole table line.
        if (i % 97 == 0) {
            ManSortRecord r{};
            // The case's text is the first of the seven numbers, so its result lands in values[0].
            ASSERT_EQ(parse_man_sort_line(std::string("_K_ 1 ") + c.text + " 0 0 0 0 0 0", r), 9)
                << c.text;
            EXPECT_EQ(bits_of(r.values[0]), c.bits) << c.text;
        }
    }
    EXPECT_EQ(mismatches, 0);
#else
    // The fixed checks above have already run at this point; only the comparison with the model's
    // cases is left out.
    GTEST_SKIP() << "no python3 when the build was configured: the model's cases were not made";
#endif
}

// Records 0..5; pairs match by their texture key's category.
std::vector<ManSortRecord> six_records() {
    // Each class is the record's index plus 10, so a class in a result also tells which record was
    // matched.
    return {record("_LEGS_", 10), record("_BOOT_", 11), record("_TORS_", 12),
            record("_HAT-_", 13), record("_GLOV_", 14), record("_HAIR_", 15)};
}

TEST(ManSort, OrderAndClasses) {
    const std::vector<ManSortRecord> records = six_records();
    const std::vector<ManSortPair> pairs = {
        pair_of("1WING_BIG_BLKA0", "1WING_BIG_BLKA0"),   // no record
        pair_of("1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"),   // record 5
        pair_of("1TORS_JKT_BLKA0", "1TORS_JKT_BLKA0")};  // record 2
    const ManSortResult result =
        man_sort(pairs.data(), pairs.size(), records.data(), records.size());
    EXPECT_EQ(result.count, 3u);
    // positions maps a slot to the index of the pair placed there. Pair 2 matched record 2 and
    // pair 1 matched record 5, so they come in that order. Pair 0 matched nothing and goes last,
    // although its record is reported as 0.
    EXPECT_EQ(std::vector<std::uint64_t>(result.positions.begin(), result.positions.begin() + 3),
              (std::vector<std::uint64_t>{2, 1, 0}));
    EXPECT_EQ(result.record[0], 2);
    EXPECT_EQ(result.klass[0], 12);
    EXPECT_EQ(result.record[1], 5);
    EXPECT_EQ(result.klass[1], 15);
    EXPECT_EQ(result.record[2], 0);  // unmatched
    EXPECT_EQ(result.klass[2], 1);
    EXPECT_EQ(result.record[3], 5);  // empty slots: the last record
    EXPECT_EQ(result.klass[31], 15);
    // This lookup runs the other way, from pair to slot: pair 0 was placed in slot 2.
    EXPECT_EQ(man_sort_slot_of_pair(result, 0), 2u);
    EXPECT_EQ(man_sort_class_of_pair(result, 2), 12);
    EXPECT_EQ(error_of([&] { man_sort_slot_of_pair(result, 40); }),
              "Man sort: no position holds pair 40");

    // Scores: a record of the category alone still matches; sex, slot, form and
    // look raise it; the earliest wins a tie.
    const std::vector<ManSortPair> hair = {pair_of("1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0")};
    const std::vector<ManSortRecord> weak = {record("2HAIR-ABCXLOOK", 7)};
    const ManSortResult weak_result = man_sort(hair.data(), 1, weak.data(), weak.size());
    EXPECT_EQ(weak_result.record[0], 0);
    EXPECT_EQ(weak_result.klass[0], 7);
    // Records 1 and 2 have the same key and so tie, and the lower index wins. Record 0 shares only
    // the category, and record 3 lacks the look, so both score less.
    const std::vector<ManSortRecord> ranked = {record("2HAIR-ABCXLOOK", 7),
                                               record("1HAIR_SHT_BRNA", 8),
                                               record("1HAIR_SHT_BRNA", 9), record("1HAIR_SHT", 6)};
    EXPECT_EQ(man_sort(hair.data(), 1, ranked.data(), ranked.size()).record[0], 1);
    // The category is compared with the texture key, not the part key.
    const std::vector<ManSortPair> crossed = {pair_of("1HAIR_SHT_BRNA0", "1TORS_SHT_BRNA0")};
    // The texture's TORS selects record 2; matching on the part's HAIR would have given record 5.
    EXPECT_EQ(man_sort(crossed.data(), 1, records.data(), records.size()).record[0], 2);
}

TEST(ManSort, EmptyTablesAndFullPairLists) {
    const std::vector<ManSortPair> one = {pair_of("1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0")};
    // Empty slots take the last record, index count - 1, which is -1 for an empty table.
    EXPECT_EQ(error_of([&] { man_sort(one.data(), one.size(), nullptr, 0); }),
              "Man sort: 00390570 reads record -1 (no MANSORT2 records) for an empty pair");
    // With all 32 slots filled there is no empty one to look up a last record for, so an empty
    // table is accepted and every pair gets the unmatched class 1. A 33rd pair is refused.
    std::vector<ManSortPair> full(32, pair_of("1WING_BIG_BLKA0", "1WING_BIG_BLKA0"));
    const ManSortResult all = man_sort(full.data(), full.size(), nullptr, 0);
    EXPECT_EQ(all.count, 32u);
    for (std::size_t j = 0; j < 32; ++j) EXPECT_EQ(all.klass[j], 1);
    full.push_back(full.back());
    EXPECT_EQ(error_of([&] { man_sort(full.data(), full.size(), nullptr, 0); }),
              "Man sort: more than 0x20 pairs");
    EXPECT_EQ(error_of([] { man_sort_key("1HAIR_SHT_BRNA0X"); }),
              "Man sort: key longer than 15 characters: 1HAIR_SHT_BRNA0X");
}

TEST(ManSort, SortingAPackingInPlace) {
    AppearancePacking packing = pack_text(look_description({{"1WING_BIG_BLKA0", "1WING_BIG_BLKA0"},
                                                            {"1HAIR_SHT_BRNA0", "1HAIR_SHT_BRNA0"},
                                                            {"1TORS_JKT_BLKA0", "1TORS_JKT_BLKA0"}},
                                                           "1STRA_BELTS"));
    const AppearancePacking before = packing;
    const ManSortResult result = sort_packing_pairs(packing, six_records());
    EXPECT_EQ(result.count, 3u);
    EXPECT_EQ(test::key_at(packing, pair_part_offset(0)), "1TORS_JKT_BLKA0");
    EXPECT_EQ(test::key_at(packing, pair_part_offset(1)), "1HAIR_SHT_BRNA0");
    EXPECT_EQ(test::key_at(packing, pair_texture_offset(2)), "1WING_BIG_BLKA0");
    EXPECT_EQ(manifest_pair_count(packing), 3u);
    // This key lies in the texture half of the slot just after the three pairs. The sort must move
    // only the counted pairs and leave it in place.
    EXPECT_EQ(test::key_at(packing, pair_texture_offset(3)), "1STRA_BELTS");
    EXPECT_TRUE(std::equal(packing.written.begin(), packing.written.end(), before.written.begin()));

    // 32 pairs and no terminator: refused, the packing untouched.
    AppearancePacking crowded = packing_of_raw_block(AppearanceBlock{});
    // Filling every slot leaves no zero part key to end the list. man_sort itself takes 32 pairs,
    // but reading them from a packing needs that end mark.
    for (std::size_t i = 0; i < 32; ++i) {
        write_manifest_name(crowded, pair_part_offset(i), key_of_name("1WING_BIG_BLKA0"));
        write_manifest_name(crowded, pair_texture_offset(i), key_of_name("1WING_BIG_BLKA0"));
    }
    const AppearancePacking crowded_before = crowded;
    EXPECT_EQ(error_of([&] { sort_packing_pairs(crowded, six_records()); }),
              "Man sort: 00390570 reads beyond a 32-pair packing without a terminator");
    EXPECT_EQ(crowded, crowded_before);
}

TEST(ManSort, PairsReadThroughTheWrittenMask) {
    struct Case {
        std::size_t unwritten;
        const char* error;
    };
    // Each case names one byte to mark as unwritten. The first lies in pair 1's mesh key, which is
    // read to see whether the list ends there, so the end mark must itself be written. The others
    // lie in pair 0, where only the bytes used for matching have to be written.
    const Case cases[] = {
        {pair_part_offset(1) + 3,
         "Man sort: 00390570: pair 1's mesh key zero test reads unwritten bytes"},
        {pair_part_offset(0) + 13, "Man sort: 00390570: pair 0 mesh byte 13 unwritten"},
        {pair_texture_offset(0) + 2, "Man sort: 00390570: pair 0 texture byte 2 unwritten"},
        {pair_part_offset(0) + 15, ""},  // bytes 14 and 15 are not read
        {pair_texture_offset(0) + 9, ""},
    };
    for (const auto& c : cases) {
        AppearancePacking packing = packing_of_raw_block(AppearanceBlock{});
        write_manifest_name(packing, pair_part_offset(0), key_of_name("1HAIR_SHT_BRNA0"));
        write_manifest_name(packing, pair_texture_offset(0), key_of_name("1HAIR_SHT_BRNA0"));
        // Only the mark is cleared and the key byte keeps its value, so a reported error comes
        // from the mask and not from the data.
        packing.written[c.unwritten] = 0;
        std::vector<ManSortPair> pairs;
        EXPECT_EQ(error_of([&] { pairs = man_sort_pairs(packing); }), c.error) << c.unwritten;
        if (!*c.error) {
            EXPECT_EQ(pairs.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace tovik
