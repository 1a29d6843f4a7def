/*
 * Checks the reading of PAR texts into a fixed-size binary record, down to single bytes and float
 * bits. parse_par fills the record and the texture name, and finish_par_definition then derives
 * the draw state from the alpha mode. Records are filled with 0xA5 beforehand, so a byte that is
 * left alone can be told from one that is set to 0. The tests on generated texts are built when
 * TOVIK_HAVE_PAR_CASES is defined; the others use short inputs written in place.
 */
#include "par_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "error_text.h"
#include "par_cases.h"

namespace par_parser_test {

using tovik::particle::ParticleDefinition;
using tovik::test::error_of;

ParticleDefinition filled() {
    ParticleDefinition record;
    // The generated records mark their unwritten bytes with this same value, so the two have to
    // stay equal.
    record.bytes.fill(0xA5);
    return record;
}

std::string text_of(const unsigned char* text, std::size_t length) {
    // The length is passed on so that a zero byte within the text does not end the string.
    return std::string(reinterpret_cast<const char*>(text), length);
}

#ifdef TOVIK_HAVE_PAR_CASES
TEST(ParParser, GeneratedTextsParseIntoTheGeneratorsPacking) {
    // With an empty table the loop would pass without testing anything; the minimum guards against
    // that.
    ASSERT_GE(tovik::test::kParCaseCount, 10u);
    for (std::size_t k = 0; k < tovik::test::kParCaseCount; ++k) {
        const auto& c = tovik::test::kParCases[k];
        SCOPED_TRACE(c.name);
        auto record = filled();
        // A leftover value that the parser has to overwrite.
        std::string texture = "stale";
        // error_of gives an empty string when nothing was raised, so a failure here shows the
        // parser's own message.
        ASSERT_EQ(error_of([&] {
                      EXPECT_TRUE(tovik::particle::parse_par(text_of(c.text, c.length), record,
                                                             texture));
                  }),
                  "");
        EXPECT_EQ(texture, c.texture);
        // Compared byte by byte so that a mismatch names its offset in the record.
        for (std::size_t i = 0; i < record.bytes.size(); ++i)
            ASSERT_EQ(record.bytes[i], c.record[i]) << "byte 0x" << std::hex << i;
    }
}

TEST(ParParser, EachMutantRaisesItsMessage) {
    ASSERT_GE(tovik::test::kParMutantCount, 15u);
    for (std::size_t k = 0; k < tovik::test::kParMutantCount; ++k) {
        const auto& m = tovik::test::kParMutants[k];
        SCOPED_TRACE(m.name);
        auto record = filled();
        std::string texture;
        EXPECT_EQ(error_of([&] {
                      tovik::particle::parse_par(text_of(m.text, m.length), record, texture);
                  }),
                  m.error);
    }
}

// One generated text with a line swapped for another.
std::string with_line(std::size_t index, const std::string& label, const std::string& line) {
    const auto& c = tovik::test::kParCases[index];
    std::string text = text_of(c.text, c.length);
    // The first match of the label picks the line. On the first line of the text rfind returns
    // npos, and npos + 1 wraps to 0, the start. The replacement needs no line break, as the old
    // one is kept. A label that is not in the text makes the last substr throw.
    const auto at = text.find(label);
    const auto start = text.rfind('\n', at) + 1;
    return text.substr(0, start) + line + text.substr(text.find('\n', at));
}

TEST(ParParser, NumbersFollowTheConsoleConversion) {
    struct Case {
        std::string label, line;
        std::size_t offset;
        float expected;
    };
    // The expected value is what the record holds, which need not be the number as written: the
    // 2.4e-38 of the size line is stored halved.
    const Case cases[] = {
        {";light", "-0 1 2 ;light", 0x140, 0.0f},
        {";size", "2.4e-38 1 ;size", 0x014, 1.2e-38f},
        {";pair", "1 -5 ;pair", 0x020, 10000000.0f},
        // A missing number reads as 0 without moving on.
        {";h4", "x ;h4", 0x960 + 12, 0.0f},
        // 0.1 rounds up in float; the console truncates toward zero.
        {";light", "0.1 1 2 ;light", 0x140, std::nextafter(0.1f, 0.0f)},
        {";friction", "-2 3 ;friction", 0x9AC, -1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto record = filled();
        std::string texture;
        ASSERT_TRUE(tovik::particle::parse_par(with_line(0, c.label, c.line), record, texture));
        const float value = record.get<float>(c.offset);
        // Compares bits, because == takes -0 and 0 as equal, and the first case demands a positive
        // zero for the text -0.
        EXPECT_EQ(std::memcmp(&value, &c.expected, 4), 0) << value << " vs " << c.expected;
    }
}

TEST(ParParser, TextureAndAlphaModeEdges) {
    auto record = filled();
    std::string texture;
    // A line with nothing before its semicolon gives an empty texture name.
    ASSERT_TRUE(tovik::particle::parse_par(with_line(0, ";texture", " ;none"), record, texture));
    EXPECT_EQ(texture, "");
    // The folders are dropped and the extension becomes .tdx, while the capital letter is kept.
    ASSERT_TRUE(tovik::particle::parse_par(with_line(0, ";texture", "C:\\fx\\Smoke.tga ;t"), record,
                                           texture));
    EXPECT_EQ(texture, "Smoke.tdx");
    // Parsing accepts a mode outside 0 to 3; the range is checked when the definition is finished.
    for (const char* mode : {"-1 ;alphaMode", "4 ;alphaMode"}) {
        record = filled();
        ASSERT_TRUE(tovik::particle::parse_par(with_line(0, ";alphaMode", mode), record, texture));
        EXPECT_EQ(error_of([&] { tovik::particle::finish_par_definition(record); }),
                  "particle definition: unhosted an alphaMode outside 0..3 (the ALPHA table "
                  "0053b680 has 4) (003a5a98)");
    }
}
#endif

TEST(ParParser, VersionAboveTwoPointOneWritesNothing) {
    auto record = filled();
    const auto before = record.bytes;
    std::string texture = "old";
    // The record keeps its filler, but the texture name is cleared although the text is refused.
    EXPECT_FALSE(tovik::particle::parse_par("2.2 ;version\n0 ;type\n", record, texture));
    EXPECT_EQ(record.bytes, before);
    EXPECT_EQ(texture, "");
}

TEST(ParParser, FinishWritesTheDrawStateOfEachAlphaMode) {
    const std::uint32_t blend[4] = {0x44, 0x68, 0x48, 0x46};
    for (std::int32_t mode = 0; mode < 4; ++mode) {
        auto record = filled();
        // The mode is put straight into its field, so no text has to be parsed.
        record.put<std::int32_t>(0x038, mode);
        tovik::particle::finish_par_definition(record);
        // The mode's blend value fills the low 32 bits and 0x80 the high ones: mode 1 gives
        // 0x8000000068.
        EXPECT_EQ(record.get<std::uint64_t>(0x0D0), (std::uint64_t{0x80} << 32) | blend[mode]);
        EXPECT_EQ(record.get<std::uint64_t>(0x0A0), 0x1000000000000003ull);
        EXPECT_EQ(record.get<std::uint64_t>(0x0D8), 66u);
        EXPECT_EQ(record.get<std::uint32_t>(0x12C), 2u);
        // The filler shows that finishing skips these eight bytes, although it writes on both
        // sides of them.
        EXPECT_EQ(record.get<std::uint64_t>(0x130), 0xA5A5A5A5A5A5A5A5ull);
        EXPECT_EQ(record.get<std::uint64_t>(0x138), 0x412412u);
        EXPECT_EQ(record.get<std::uint64_t>(0x098), 0u);
    }
}

TEST(ParParser, NameKeysAndTheirReadBack) {
    struct Case {
        std::string name;
        std::string key;
    };
    // The name is cut at its first dot before the folders are taken off, so dir.old\spark gives
    // dir and not spark. It is also put in lower case and cut to 16 characters, and a zero byte
    // ends it early.
    const Case cases[] = {
        {"C:\\FX\\Fire.Big.par", "fire"},
        {"dir.old\\spark", "dir"},
        {"TwentyCharacterName1", "twentycharactern"},
        {std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        auto record = filled();
        tovik::particle::par_name_key(record.bytes.data() + 0x170, c.name.data(), c.name.size(),
                                      c.name.size());
        EXPECT_EQ(tovik::particle::read_definition_name(record, 0x170), c.key);
    }
    std::uint8_t key[16];
    // The given name length, 4, is more than the 3 characters of text.
    EXPECT_EQ(error_of([&] { tovik::particle::par_name_key(key, "abc", 3, 4); }),
              "particle definition: unhosted a name length past the PAR text (003a5550)");
    // Length 0 reads up to the first zero byte.
    tovik::particle::par_name_key(key, "Abc\0def", 7, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(key)), "abc");
    auto record = filled();
    // Sixteen bytes from 2660 would run past the record's 2,672, and the filler has no zero byte
    // that could end the name sooner.
    EXPECT_EQ(error_of([&] { tovik::particle::read_definition_name(record, 2660); }),
              "invalid array<T, N> subscript");
    // A character that does not occur in the rest of the text is an error, not a null result.
    EXPECT_EQ(error_of([&] { tovik::particle::par_find_char("abc", 0, ';'); }),
              "particle definition: unhosted strchr ';' past the end of the PAR text (the ZH "
              "dereferences 0) (00129088)");
}

TEST(ParParser, ParToFloatRange) {
    // The largest float and the smallest normal one are both still accepted.
    EXPECT_EQ(tovik::particle::par_to_float(3.4028234663852886e38), 3.4028234663852886e38f);
    EXPECT_EQ(tovik::particle::par_to_float(1.1754943508222875e-38), 1.1754943508222875e-38f);
    // Too large in either sign, too small, and just above the largest float. 1e-39 could be held
    // as a subnormal float but is refused all the same.
    for (double bad : {1e39, -1e39, 1e-39, 3.4028236e38})
        EXPECT_EQ(error_of([&] { tovik::particle::par_to_float(bad); }),
                  "particle definition: unhosted a double outside the normal float range "
                  "(0011c928)");
    // The float nearest to 1.6 lies above it, so cutting toward zero gives the one below.
    EXPECT_EQ(tovik::particle::par_to_float(1.6), std::nextafter(1.6f, 0.0f));
}

}  // namespace par_parser_test
