/*
 * Checks the MPEG-2 variable-length code tables, from the text of one code up to reading values
 * out of a bit stream. Code text is parsed into bits and a length, then a builder spreads the code
 * over the table indexes that begin with it, so a short code fills many slots and an entry of 0
 * marks an index without a code. The tests lean on this layout to count free slots and to provoke
 * two codes that claim the same slot. Small made-up rows exercise the builders' errors; the other
 * tests use the built-in rows and the shared tables.
 */
#include "mpeg2_vlc_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "../../support/error_text.h"
#include "mpeg2_test_bits.h"

namespace {

using namespace tovik::mpeg2;
using tovik::test::error_of;
using tovik::test::UnitBits;

TEST(Mpeg2CodeText, ParsesDigitsAndRejectsEverythingElse) {
    const PlainCode escape = parse_code_text("0000 0001 000");
    // The bits are right-aligned: the digits 00000001000 give the value 8, and the length of 11
    // keeps the leading zeros that the value alone would lose.
    EXPECT_EQ(escape.bits, 8u);
    EXPECT_EQ(escape.length, 11);
    const PlainCode spaced = parse_code_text("0 1");
    const PlainCode packed = parse_code_text("01");
    EXPECT_EQ(spaced.bits, packed.bits);
    EXPECT_EQ(spaced.length, packed.length);

    // Only the plain space passes as a separator, so a tab fails just like a letter or a digit
    // above 1.
    for (const char* bad : {"01\t1", "01a", "0x1", "2"}) {
        EXPECT_EQ(error_of([&] { parse_code_text(bad); }), "MPEG-2 table: bad code text") << bad;
    }
    // An empty text parses without an error; it is the builder that refuses a code of length 0,
    // with the same message as for one that is too long.
    const ValueRow empty[] = {{"", 1}};
    EXPECT_EQ(error_of([&] { build_vlc_table(parse_code_text(empty), 4); }),
              "MPEG-2 table: code too long");
    const ValueRow long_row[] = {{"00001", 1}};
    EXPECT_EQ(error_of([&] { build_vlc_table(parse_code_text(long_row), 4); }),
              "MPEG-2 table: code too long");
    // In a table of width 4, code 1 fills indexes 8 to 15 and code 10 fills 8 to 11, so the second
    // row meets slots already taken.
    const ValueRow prefix[] = {{"1", 1}, {"10", 10}};
    EXPECT_EQ(error_of([&] { build_vlc_table(parse_code_text(prefix), 4); }),
              "MPEG-2 table: codes are not prefix-free");
    const ValueRow twice[] = {{"01", 1}, {"01", 2}};
    EXPECT_EQ(error_of([&] { build_vlc_table(parse_code_text(twice), 4); }),
              "MPEG-2 table: codes are not prefix-free");

    // The end-of-block code 10 and the escape code 0000 01 overlap neither row, so the error can
    // come only from 11 being a prefix of 110.
    const CoefficientRow coefficient_prefix[] = {{"11", 0, 1}, {"110", 0, 2}};
    EXPECT_EQ(error_of([&] {
                  build_dct_table(parse_code_text(coefficient_prefix), parse_code_text("10"),
                                  parse_code_text("0000 01"));
              }),
              "MPEG-2 DCT table: codes are not prefix-free");
    // Seventeen digits, one more than the 16-bit index of the coefficient table can hold.
    const CoefficientRow too_long[] = {{"0000 0000 0000 0000 1", 0, 1}};
    EXPECT_EQ(error_of([&] {
                  build_dct_table(parse_code_text(too_long), parse_code_text("10"),
                                  parse_code_text("0000 01"));
              }),
              "MPEG-2 DCT table: code too long");
    // The builder's end-of-block code clashes with a row.
    const CoefficientRow clash[] = {{"10", 0, 1}};
    EXPECT_EQ(error_of([&] {
                  build_dct_table(parse_code_text(clash), parse_code_text("10"),
                                  parse_code_text("0000 01"));
              }),
              "MPEG-2 DCT table: codes are not prefix-free");
    // Even with no rows, the end-of-block code goes through the length check, and its length of 0
    // is refused.
    EXPECT_EQ(
        error_of([&] { build_dct_table({}, parse_code_text(""), parse_code_text("0000 01")); }),
        "MPEG-2 DCT table: code too long");
}

TEST(Mpeg2CodeTables, RowCountsValuesAndCompleteness) {
    struct Case {
        const char* name;
        std::span<const ValueRow> rows;
        size_t count;
        int width;
        // The codes fill the whole code space but for what is listed missing,
        // in units of 2^-width.
        uint64_t missing;
    };
    const Case cases[] = {
        // 0000 0000 xxx, 0000 0010 xxx and 0000 0001 001 .. 110 are unused.
        {"address increment", macroblock_address_increment_rows(), 35, 11, 8 + 8 + 6},
        {"type I", macroblock_type_i_rows(), 2, 2, 1},
        {"type P", macroblock_type_p_rows(), 7, 6, 1},
        {"type B", macroblock_type_b_rows(), 11, 6, 1},
        {"pattern", coded_block_pattern_rows(), 64, 9, 1},
        // 0000 000x xx and 0000 0010 xx are unused.
        {"motion", motion_code_rows(), 17, 10, 8 + 4},
        {"dc luminance", dc_size_luminance_rows(), 12, 10, 0},
        {"dc chrominance", dc_size_chrominance_rows(), 12, 10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.rows.size(), c.count) << c.name;
        // A code of length n fills 2^(width - n) slots. For type I, with width 2, a code of 1 bit
        // fills two slots and one of 2 bits fills one, which leaves the single free slot listed.
        const VlcTable table = build_vlc_table(parse_code_text(c.rows), c.width);
        uint64_t empty = 0;
        for (uint32_t e : table.entries) {
            empty += e == 0 ? 1 : 0;
        }
        EXPECT_EQ(empty, c.missing) << c.name;
    }
    // Every value appears once where the table maps codes to distinct values.
    for (auto rows : {macroblock_address_increment_rows(), coded_block_pattern_rows(),
                      motion_code_rows(), dc_size_luminance_rows(), dc_size_chrominance_rows()}) {
        std::set<int> values;
        for (const ValueRow& row : rows) {
            values.insert(row.value);
        }
        EXPECT_EQ(values.size(), rows.size());
        // Distinct values with the right smallest and largest member leave no gap. The table of 35
        // rows is the address increment, whose values run from 1 to 35; the others start at 0,
        // such as 0 to 63 for the 64 patterns.
        EXPECT_EQ(*values.begin(), rows.size() == 35 ? 1 : 0);
        EXPECT_EQ(*values.rbegin(), static_cast<int>(rows.size()) - (rows.size() == 35 ? 0 : 1));
    }
}

TEST(Mpeg2CodeTables, CoefficientTablesCoverEveryRunAndLevelOnce) {
    for (auto rows : {dct_zero_rows(), dct_one_rows()}) {
        EXPECT_EQ(rows.size(), 111u);
        std::set<std::pair<int, int>> pairs;
        for (const CoefficientRow& row : rows) {
            pairs.insert({row.run, row.level});
        }
        EXPECT_EQ(pairs.size(), 111u);
    }
    // Both tables hold the same run and level pairs.
    std::set<std::pair<int, int>> zero;
    std::set<std::pair<int, int>> one;
    for (const CoefficientRow& row : dct_zero_rows()) {
        zero.insert({row.run, row.level});
    }
    for (const CoefficientRow& row : dct_one_rows()) {
        one.insert({row.run, row.level});
    }
    EXPECT_EQ(zero, one);

    // With end of block and escape, table zero fills the code space but for
    // the indexes starting 0000 0000 0000. Table one also leaves free the
    // long codes of table zero whose pairs it moved to short codes: four of
    // 13 bits and six of 12 bits, 8 / 4096 in all.
    struct Coverage {
        const DctTable* table;
        // Share of the code space that has no code: 1/4096 stands for 16 of the 65536 indexes.
        double missing;
    };
    for (const Coverage& c :
         {Coverage{&dct_table_zero(), 1.0 / 4096}, Coverage{&dct_table_one(), 9.0 / 4096}}) {
        const DctTable* table = c.table;
        double space = 0;
        for (uint32_t i = 0; i < 65536; ++i) {
            const uint32_t e = (*table)[i];
            if (e == 0) {
                continue;
            }
            // An entry holds the code length in its top 8 bits and the kind in the next 8: 1 for a
            // run and level, 2 for escape, 3 for end of block.
            const uint32_t length = e >> 24;
            const uint32_t kind = (e >> 16) & 0xff;
            // Each code fills 2^(16 - length) slots; count it once.
            if ((i & ((1u << (16 - length)) - 1)) == 0) {
                EXPECT_GE(kind, 1u);
                EXPECT_LE(kind, 3u);
                // Only the first slot of a code gets here: a 2-bit code is counted where the low
                // 14 bits are 0, and adds 1/4 to the sum.
                space += 1.0 / (1u << length);
            }
        }
        EXPECT_NEAR(space, 1.0 - c.missing, 1e-12);
    }
}

// The first lookup by 10 bits gives every code of up to 10 bits at once and
// otherwise the full entry, no code (0) or the mark to look further.
TEST(Mpeg2CodeTables, FirstLookupAgreesWithTheFullTable) {
    for (const DctTable* table : {&dct_table_zero(), &dct_table_one()}) {
        for (uint32_t i = 0; i < 65536; ++i) {
            const uint32_t full = (*table)[i];
            // The 64 full indexes that share their top 10 bits map to one first entry.
            const uint32_t first = table->first(i >> (16 - DctTable::first_width));
            if (full != 0 && (full >> 24) <= static_cast<uint32_t>(DctTable::first_width)) {
                ASSERT_EQ(first, full) << i;
            } else if (first != full) {
                // Indexes 0 and 27 share first entry 0. Index 27 is a 16-bit code and index 0 has
                // none, so that entry has to be the mark, and both lookups must go on to the full
                // table.
                ASSERT_EQ(first, DctTable::kind_longer << 16) << i;
            }
        }
    }
}

TEST(Mpeg2CodeTables, ReadVlc) {
    // Address increment: 11 zero bits have no code.
    UnitBits zeros;
    // Three bits in front put the bad code at bit 3, so the message can be seen to name the place
    // where the code starts.
    zeros.put(0b101, 3).put(0, 11);
    auto reader = zeros.reader();
    reader.position = 3;
    EXPECT_EQ(error_of([&] { read_vlc(reader, macroblock_address_increment_table()); }),
              "MPEG-2: invalid VLC at bit 3");

    struct Case {
        const VlcTable& table;
        const char* bits;
        int value;
        uint64_t length;
    };
    const Case cases[] = {
        {macroblock_type_p_table(), "0000 01", 17, 6},
        {macroblock_type_p_table(), "1", 10, 1},
        {macroblock_type_b_table(), "0000 01", 17, 6},
        {macroblock_type_i_table(), "01", 17, 2},
        {macroblock_address_increment_table(), "0000 0001 000", 34, 11},
        {macroblock_address_increment_table(), "0000 0001 111", 35, 11},
        {macroblock_address_increment_table(), "0000 0011 000", 33, 11},
        {coded_block_pattern_table(), "0000 0000 1", 0, 9},
        {coded_block_pattern_table(), "111", 60, 3},
        {motion_code_table(), "0000 0011 00", 16, 10},
        {dc_size_luminance_table(), "1111 1111 1", 11, 9},
        {dc_size_chrominance_table(), "1111 1111 11", 11, 10},
    };
    for (const Case& c : cases) {
        UnitBits bits;
        // The code starts off a byte boundary, and eleven 1 bits follow it, so a lookup wider than
        // the code still finds data, which must not change the value.
        bits.put(1, 1).code(c.bits).put(0x7FF, 11);
        auto r = bits.reader();
        r.position = 1;
        EXPECT_EQ(read_vlc(r, c.table), c.value) << c.bits;
        // Only the code's own length is consumed, not the width of the lookup: the type P code 1
        // moves the position from 1 to 2.
        EXPECT_EQ(r.position, 1 + c.length) << c.bits;
    }
}

TEST(Mpeg2CodeTables, DctEntries) {
    const DctTable& zero = dct_table_zero();
    const DctTable& one = dct_table_one();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(zero.entries->at) % 32, 0u);
    // Table zero: 10 is end of block, 11 is run 0 level 1.
    EXPECT_EQ(zero[0b1000'0000'0000'0000u], (2u << 24) | (3u << 16));
    // The 2-bit code 10 owns indexes 0x8000 to 0xBFFF; the first and the last of them must hold
    // the same entry.
    EXPECT_EQ(zero[0b1011'1111'1111'1111u], (2u << 24) | (3u << 16));
    // Below the length and kind, bits 8 to 15 hold the level and bits 0 to 7 the run.
    EXPECT_EQ(zero[0b1100'0000'0000'0000u], (2u << 24) | (1u << 16) | (1u << 8) | 0u);
    EXPECT_EQ(zero[0b0000'0100'0000'0000u], (6u << 24) | (2u << 16));
    // Table one: 0110 is end of block, 10 is run 0 level 1.
    EXPECT_EQ(one[0b0110'0000'0000'0000u], (4u << 24) | (3u << 16));
    EXPECT_EQ(one[0b1000'0000'0000'0000u], (2u << 24) | (1u << 16) | (1u << 8) | 0u);
    EXPECT_EQ(one[0b0000'0111'1111'1111u], (6u << 24) | (2u << 16));
    // The longest codes: 0000 0000 0001 1011 is run 31 level 1 in both.
    EXPECT_EQ(zero[0b0000'0000'0001'1011u], (16u << 24) | (1u << 16) | (1u << 8) | 31u);
    EXPECT_EQ(one[0b0000'0000'0001'1011u], (16u << 24) | (1u << 16) | (1u << 8) | 31u);
    EXPECT_EQ(zero[0], 0u);
}

TEST(Mpeg2CodeTables, BuiltOncePerProcess) {
    // The threads write separate elements and are joined before these are read, so the arrays need
    // no lock. Equal addresses then show that both calls got one shared table.
    const VlcTable* seen[2] = {};
    const DctTable* dct[2] = {};
    std::thread a([&] {
        seen[0] = &coded_block_pattern_table();
        dct[0] = &dct_table_one();
    });
    std::thread b([&] {
        seen[1] = &coded_block_pattern_table();
        dct[1] = &dct_table_one();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(dct[0], dct[1]);
    EXPECT_EQ(seen[0], &coded_block_pattern_table());
}

}  // namespace
