/*
 * Tests the low-level POP field readers on small hand-made buffers, without a whole file around
 * them. A cursor carries the data pointer, input size, current position and section end; a
 * successful read moves the position forward, and a bad field raises an error whose exact text is
 * compared. Most tests are tables of cases, and several use one string column for either the value
 * or the error. PopWriter supplies the encoded bytes where the layout itself is not under test.
 */
#include "population_fields.h"
#include "population_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;
using test::PopWriter;

// The cursor points into the vector, so bytes must outlive it. That is why the tests keep their
// buffers in named variables.
PopulationCursor cursor_over(const std::vector<std::uint8_t>& bytes) {
    return PopulationCursor::over(bytes);
}

TEST(PopulationFields, WordChecksSectionEndBeforeInput) {
    const std::vector<std::uint8_t> bytes = {1, 0, 0, 0, 2, 0, 0, 0};
    struct Case {
        const char* name;
        PopulationCursor cursor;
        std::string message;
    };
    // A cursor lists data, input size, position and section end. At position 4 with end 6 the
    // input has enough bytes but the section does not; at position 8 with end 16 it is the other
    // way round. The last row breaks both limits and fixes which error wins.
    const Case cases[] = {
        {"inside both", {bytes.data(), 8, 4, 8}, ""},
        {"past the section end", {bytes.data(), 8, 4, 6}, "Truncated population record"},
        {"position beyond the end", {bytes.data(), 8, 12, 8}, "Truncated population record"},
        {"section end beyond the input", {bytes.data(), 8, 8, 16}, "Binary field outside input"},
        {"both violated: section first", {bytes.data(), 8, 9, 10}, "Truncated population record"},
    };
    // The cases are const and reading advances the cursor, so each one is copied first.
    for (auto c : cases) {
        EXPECT_EQ(error_of([&] { read_population_word(c.cursor); }), c.message) << c.name;
    }
    // The two reads show that words are little-endian and that each one moves the position by 4.
    auto c = cursor_over(bytes);
    EXPECT_EQ(read_population_word(c), 1u);
    EXPECT_EQ(read_population_word(c), 2u);
    EXPECT_EQ(c.pos, 8u);
}

TEST(PopulationFields, PackedIdsStayInRange) {
    struct Case {
        std::uint32_t high, low;
        std::string result;
    };
    // The packed value is high * 65536 + low, so {1, 2} gives 65538. Either half above 65535 is an
    // error: {0, 65536} must not quietly turn into the same ID as {1, 0}.
    const Case cases[] = {
        {0, 0, "0"},
        {1, 2, "65538"},
        {65535, 65535, "4294967295"},
        {65536, 0, "Population ID exceeds packed range"},
        {0, 65536, "Population ID exceeds packed range"},
        {3, 0xffffffffu, "Population ID exceeds packed range"},
    };
    for (const auto& c : cases) {
        PopWriter w;
        w.id_words(c.high, c.low);
        auto cursor = cursor_over(w.bytes);
        std::string result;
        // Turning the ID into text lets one column hold either the number or the error. If the
        // read throws, result stays empty and the error is compared instead.
        const auto error = error_of([&] { result = std::to_string(read_population_id(cursor)); });
        EXPECT_EQ(error == "" ? result : error, c.result) << c.high << "," << c.low;
    }
}

TEST(PopulationFields, CoordinatesMustBeFinite) {
    struct Case {
        std::uint32_t bits;
        bool accepted;
    };
    // The accepted patterns are both zeros, two subnormals and the largest finite float. The
    // rejected ones have all exponent bits set, which means an infinity or a NaN of either sign.
    const Case cases[] = {{0x00000000u, true},  {0x80000000u, true},  {0x00000001u, true},
                          {0x80400000u, true},  {0x7f7fffffu, true},  {0x7f800000u, false},
                          {0xff800000u, false}, {0x7fc00001u, false}, {0xffc00000u, false}};
    for (const auto& c : cases) {
        PopWriter w;
        w.bits(c.bits);
        auto cursor = cursor_over(w.bytes);
        if (c.accepted) {
            // Comparing bits catches a lost sign on negative zero, which compares equal to zero as
            // a float.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(read_population_float(cursor)), c.bits);
        } else {
            EXPECT_EQ(error_of([&] { read_population_float(cursor); }),
                      "Nonfinite population coordinate")
                << std::hex << c.bits;
        }
    }
    // Each component is checked before the next is read: a NaN x fails even
    // when the vector runs past the section.
    PopWriter w;
    // One word is present where a vector needs three, so reading on to y would give the truncation
    // error instead.
    w.bits(0x7fc00000u);
    auto cursor = cursor_over(w.bytes);
    EXPECT_EQ(error_of([&] { read_population_vec3(cursor); }), "Nonfinite population coordinate");
}

TEST(PopulationFields, NamesAndTheirPadding) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool asset;
        std::string result;  // the name, or the error
        std::uint64_t pos;   // position after a good name
    };
    // Gives the valid encoding: the text, a NUL, then zeros up to a multiple of 4.
    auto padded = [](const std::string& text) {
        PopWriter w;
        w.name(text);
        return w.bytes;
    };
    // Adds neither NUL nor padding, for the truncated cases. The "ab" case passes a length of 3 so
    // that its NUL is kept as part of the string.
    auto raw = [](const std::string& text) {
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // With its NUL this fills 256 bytes exactly and needs no padding.
    const std::string longest(255, 'n');
    // Labels and assets both refuse control characters and 0x7f. The asset flag adds the bans on
    // separators, colons, double dots and empty names, which is why "dir/a.wxm" passes as a label.
    // That name takes 9 characters and a NUL, padded from 10 to 12 bytes.
    const Case cases[] = {
        {"empty label takes 4 bytes", padded(""), false, "", 4},
        {"three letters take 4 bytes", padded("abc"), false, "abc", 4},
        {"four letters take 8 bytes", padded("abcd"), true, "abcd", 8},
        {"255 characters", padded(longest), false, longest, 256},
        {"256 characters", padded(longest + "n"), false, "Unterminated population name", 0},
        {"no NUL before the end", raw("abcd"), false, "Unterminated population name", 0},
        {"NUL with padding cut off", raw(std::string("ab\0", 3)), false,
         "Truncated population name alignment", 0},
        {"control character", padded("a\tb"), false, "Invalid population asset name", 0},
        {"byte above the printable range", padded("a\x7f"), false, "Invalid population asset name",
         0},
        {"asset with slash", padded("dir/a.wxm"), true, "Invalid population asset name", 0},
        {"asset with colon", padded("c:a.wxm"), true, "Invalid population asset name", 0},
        {"asset with backslash", padded("dir\\a.wxm"), true, "Invalid population asset name", 0},
        {"asset with two dots", padded("a..wxm"), true, "Invalid population asset name", 0},
        {"empty asset", padded(""), true, "Invalid population asset name", 0},
        {"label with slash", padded("dir/a.wxm"), false, "dir/a.wxm", 12},
        {"label with two dots", padded("a..b"), false, "a..b", 8},
    };
    for (const auto& c : cases) {
        auto cursor = cursor_over(c.bytes);
        std::string result;
        const auto error = error_of([&] { result = read_population_name(cursor, c.asset); });
        // If a bad name is accepted, this branch compares it with the error text and fails, so no
        // separate check is needed. The position is not checked after an error, and the 0 in those
        // rows is a filler.
        if (error == "") {
            EXPECT_EQ(result, c.result) << c.name;
            EXPECT_EQ(cursor.pos, c.pos) << c.name;
        } else {
            EXPECT_EQ(error, c.result) << c.name;
        }
    }
}

TEST(PopulationFields, NamePaddingFollowsFileAlignment) {
    // A name that starts 2 bytes past a boundary pads to the next multiple
    // of 4 of the file offset, not of its own length.
    std::vector<std::uint8_t> bytes = {'x', 'x', 'a', 0, 0, 0, 0, 0};
    // The name and its NUL fill bytes 2 and 3, so the next boundary is 4. Padding by the name's
    // own length of 2 would end at 6.
    PopulationCursor cursor{bytes.data(), bytes.size(), 2, bytes.size()};
    EXPECT_EQ(read_population_name(cursor, false), "a");
    EXPECT_EQ(cursor.pos, 4u);
}

TEST(PopulationFields, ReferenceListsFitTheirSection) {
    PopWriter w;
    // A list is a count of pairs followed by two words per pair, so this one takes 4 + 16 = 20
    // bytes.
    w.references({{1, 2}, {3, 4}});
    auto cursor = cursor_over(w.bytes);
    EXPECT_EQ(read_population_references(cursor),
              (std::vector<PopulationReference>{{1, 2}, {3, 4}}));
    EXPECT_EQ(cursor.pos, w.size());

    PopWriter over;
    // Three pairs need 24 bytes and 20 remain. The message differs from the truncated-word error,
    // so the count is checked before the pairs run out.
    over.word(3).word(1).word(2).word(3).word(4).word(5);  // three pairs promised, 2.5 present
    auto short_cursor = cursor_over(over.bytes);
    EXPECT_EQ(error_of([&] { read_population_references(short_cursor); }),
              "Population reference count exceeds extent");
    PopWriter huge;
    // The largest possible count with nothing behind it must be refused by the same check.
    huge.word(0xffffffffu);
    auto huge_cursor = cursor_over(huge.bytes);
    EXPECT_EQ(error_of([&] { read_population_references(huge_cursor); }),
              "Population reference count exceeds extent");
}

TEST(PopulationFields, FixedRecordCounts) {
    struct Case {
        std::uint64_t payload;
        std::uint32_t count;
        std::string message;
    };
    // Records are 44 bytes, so 88 holds exactly two, 40 is too short for one and 48 leaves 4 over.
    // Leftover bytes after a count of 0 have their own message. A count with its top bit set is
    // refused as negative even when the payload is empty, so that check comes before the size
    // check.
    const Case cases[] = {
        {0, 0, ""},
        {88, 2, ""},
        {88, 3, "DIR: record count exceeds the section"},
        {40, 1, "DIR: record count exceeds the section"},
        {44, 1, ""},
        {132, 3, ""},
        {48, 1, "DIR: section has unconsumed bytes"},
        {4, 0, "DIR: section has bytes after an empty record count"},
        {44, 0x80000000u, "DIR: negative record count is unsupported"},
        {0, 0xffffffffu, "DIR: negative record count is unsupported"},
    };
    for (const auto& c : cases) {
        // The caller passes the tag with its colon, and the messages begin with it.
        const auto error =
            error_of([&] { population_record_count(c.payload, c.count, 44, "DIR:"); });
        EXPECT_EQ(error, c.message) << c.payload << " " << c.count;
    }
}

TEST(PopulationFields, ExpectConsumedComparesPositionWithEnd) {
    const std::vector<std::uint8_t> bytes(8);
    PopulationCursor at_end{bytes.data(), 8, 8, 8};
    EXPECT_EQ(error_of([&] { expect_section_consumed(at_end); }), "");
    // Four bytes remain before the section end, so a reader that stopped here has missed data.
    PopulationCursor short_of_end{bytes.data(), 8, 4, 8};
    EXPECT_EQ(error_of([&] { expect_section_consumed(short_of_end); }),
              "Population section has unconsumed bytes");
}

}  // namespace
}  // namespace tovik
