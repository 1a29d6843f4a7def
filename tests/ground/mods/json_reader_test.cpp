/*
 * Checks the JSON reader from several sides: exact error texts and byte offsets, decoded values,
 * the lookup helpers, number conversion and whether values survive a move. parse_document drives
 * the parser over a whole text, and error_of turns the outcome into a string that is empty when
 * nothing was thrown, so accepted and refused texts are compared the same way. Two tests bring in
 * an outside judge: std::from_chars for the bits of a number, and Python for whether a random
 * document parses.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "error_text.h"
#include "json_reader.h"
#include "mods_test_support.h"

namespace json_reader_test {
namespace {

using namespace tovik::mods;
using tovik::test::error_of;

// The whole text as one document: a value and nothing but whitespace after it.
JsonDocument parse_document(const std::string& text) {
    // The parser works on a pointer into text, from position 0 and depth 0, so text has to stay
    // alive until the parse is done.
    JsonParser parser{text.data(), text.size(), 0, 0};
    JsonDocument value = parse_json_value(parser);
    skip_json_whitespace(parser);
    // The value parser stops after one value; without this check "truex" would pass as true.
    if (parser.position != parser.length) gltf_error("JSON has text after its value");
    return value;
}

// nested(2, "1") gives [[1]]. A negative depth would become a huge length in the cast.
std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReader, RefusesEachMalformedTextWithItsMessageAndOffset) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The depth limit is 64 and a scalar counts as a level: 64 empty arrays pass, but a 1 inside
    // 64 arrays is the 65th level. Offsets count from zero and whitespace is skipped before a
    // complaint, so "[1 2]" names byte 3, the 2. Numbers are read more loosely than JSON allows
    // (".5", "007", "1."), while "1e309" is refused because it overflows a double. "1-2" fails as
    // one bad number at byte 0, not as text after a 1.
    const std::vector<Case> cases = {
        {nested(64, ""), ""},
        {nested(65, ""), "glTF: JSON nested too deeply"},
        {nested(64, "1"), "glTF: JSON nested too deeply"},
        {nested(63, "1"), ""},
        {"{\"a\":1,}", "glTF: JSON expected '\"' at byte 7"},
        {"{\"a\" 1}", "glTF: JSON expected ':' at byte 5"},
        {"[1 2]", "glTF: JSON expected ']' at byte 3"},
        {"", "glTF: JSON ends early"},
        {"[1,", "glTF: JSON ends early"},
        {"{\"a\":", "glTF: JSON ends early"},
        {"-0", ""},
        {"1e308", ""},
        {".5", ""},
        {"007", ""},
        {"1.", ""},
        {"1e309", "glTF: JSON bad value at byte 0"},
        {"+1", "glTF: JSON bad value at byte 0"},
        {"1-2", "glTF: JSON bad value at byte 0"},
        {"[1, -]", "glTF: JSON bad value at byte 4"},
        {"[nul]", "glTF: JSON bad value at byte 1"},
        {"truex", "glTF: JSON has text after its value"},
        {"[truex]", "glTF: JSON expected ']' at byte 5"},
        {"\"ab", "glTF: JSON string ends early"},
        {"\"ab\\", "glTF: JSON string ends early"},
        {"\"a\tb\"", "glTF: JSON control character in a string"},
        {"\"\\x\"", "glTF: JSON bad escape"},
        {"\"\\u12x4\"", "glTF: JSON bad \\u escape"},
        {"\"\\u12\"", "glTF: JSON \\u escape ends early"},
        {"\"\\u12", "glTF: JSON \\u escape ends early"},
        {"\"\\ud83d\\u0041\"", "glTF: JSON bad surrogate pair"},
        {"\"\\ud83d\\u00", "glTF: JSON \\u escape ends early"},
        {" \t\r\n{} \n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] { parse_document(c.text); }), c.error) << c.text.substr(0, 80);
}

TEST(JsonReader, DecodesStringsAndNumbersAndKeepsDuplicateMembers) {
    // The text is a temporary that is gone after this statement, so the document must not point
    // into it.
    const JsonDocument value_document = parse_document(
        "{\"a\":1,\"a\":2,\"s\":\"\\ud83d\\ude00|\\ud83d|\\u00e9\\u0000\x7f\\/\\b\\f\\n\\r\\t\","
        "\"n\":-0,\"t\":true,\"f\":false,\"z\":null,\"e\":[]}");
    const JsonNode& value = value_document.root;
    ASSERT_EQ(value.kind(), JsonKind::object);
    // Both "a" members are counted among the eight; json_member below returns the first of them,
    // 1.
    ASSERT_EQ(value.members().size(), 8u);
    EXPECT_EQ(value.members()[1].key, "a");
    EXPECT_EQ(json_member(value, "a")->number(), 1.0);
    // The pair d83d de00 joins into U+1F600, four bytes of UTF-8, while the lone d83d is kept as
    // the three bytes ED A0 BD. The zero byte is added as a string of length 1 because a literal
    // converted to std::string would end at it.
    const std::string expected = std::string("\xF0\x9F\x98\x80|\xED\xA0\xBD|\xC3\xA9") +
                                 std::string(1, '\0') + "\x7f/\b\f\n\r\t";
    EXPECT_EQ(json_member(value, "s")->text(), expected);
    // -0.0 == 0.0 holds, so only the sign bit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(json_member(value, "n")->number()));
    EXPECT_TRUE(json_member(value, "t")->boolean());
    EXPECT_EQ(json_member(value, "f")->kind(), JsonKind::boolean);
    EXPECT_EQ(json_member(value, "z")->kind(), JsonKind::null);
    EXPECT_EQ(json_member(value, "missing"), nullptr);
    EXPECT_EQ(json_member(*json_member(value, "a"), "a"), nullptr);  // not an object
}

TEST(JsonReader, IndexAcceptsOnlyWholeNumbersUpToFourBillion) {
    struct Case {
        std::string member;
        std::string error;
    };
    const std::string refused = "glTF: bufferView needs a non-negative integer byteLength";
    // The upper limit is inclusive: 4000000000 passes and one more is refused. A number in quotes
    // is not converted, and null is refused like any other wrong kind.
    const std::vector<Case> cases = {
        {"0", ""},           {"4000000000", ""},   {"4000000001", refused}, {"1.5", refused},
        {"-1", refused},     {"\"3\"", refused},   {"null", refused},
    };
    for (const Case& c : cases) {
        const JsonDocument view_document = parse_document("{\"byteLength\":" + c.member + "}");
        const JsonNode& view = view_document.root;
        EXPECT_EQ(error_of([&] { json_index(view, "byteLength", "bufferView"); }), c.error)
            << c.member;
    }
    const JsonDocument empty_document = parse_document("{}");
    const JsonNode& empty = empty_document.root;
    // A missing member gets the same message as one with a wrong value.
    EXPECT_EQ(error_of([&] { json_index(empty, "byteLength", "bufferView"); }), refused);
    // This value is above 2147483647, so an index passed through a signed 32-bit integer would
    // fail here.
    EXPECT_EQ(json_index(parse_document("{\"i\":4000000000}").root, "i", "x"), 4000000000u);

    const JsonDocument holder_document = parse_document("{\"list\":{\"a\":1},\"items\":[1,2]}");
    const JsonNode& holder = holder_document.root;
    // "list" holds an object, yet the caller still gets a node of kind array with no items, so it
    // can loop without checking first.
    EXPECT_EQ(json_array(holder, "list").kind(), JsonKind::array);
    EXPECT_TRUE(json_array(holder, "list").items().empty());
    EXPECT_EQ(json_array(holder, "items").items().size(), 2u);
    // Here the holder itself is the "items" array and not an object, which also gives an empty
    // array.
    EXPECT_TRUE(json_array(holder.members()[1].value, "x").items().empty());
}

TEST(JsonReader, LeavesThePositionAfterTheValueAndRestoresTheDepth) {
    const std::string text = "  [1] tail";
    JsonParser parser{text.data(), text.size(), 0, 0};
    EXPECT_EQ(parse_json_value(parser).root.items().size(), 1u);
    // Two blanks and "[1]" take bytes 0 to 4. The blank at byte 5 is left alone, which is why the
    // literal matched below starts with one.
    EXPECT_EQ(parser.position, 5u);
    // A depth left above zero would add up over several values read with one parser and reach the
    // nesting limit too early.
    EXPECT_EQ(parser.depth, 0u);
    EXPECT_TRUE(match_json_literal(parser, " tail"));
    EXPECT_FALSE(match_json_literal(parser, "x"));
}

// Short decimals take a quicker conversion than the general one; every
// number must still be the double the general conversion gives, bit for bit.
TEST(JsonReader, ReadsEveryNumberAsTheGeneralConversionDoes) {
    // These sit where a shortcut could round wrongly: 15 against 16 digits, 9007199254740993 (2^53
    // + 1, halfway between two doubles), 1e22 (an exact double) beside 1e23 (not exact), and the
    // largest finite and smallest subnormal doubles.
    std::vector<std::string> numbers = {
        "0", "-0", "-0.0", "0.1", "0.7071068", "-1.5e-3", "12.250000", "007", "123456789012345",
        "1234567890123456", "9007199254740993", "0.3", "2.675", "1e22", "1e23", "-999999999999999",
        "0.0000000000000000000001", "0.000000000000000000001", "4503599627370497.5", "1.7976931348623157e308",
        "5e-324", "0.1000000000000000055511151231257827"};
    // The fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937_64 rng(252);
    for (int i = 0; i < 20000; ++i) {
        const int whole = static_cast<int>(rng() % 16);
        const int fraction = static_cast<int>(rng() % 24);
        std::string text = rng() % 2 ? "-" : "";
        // The d == 0 test puts one digit before the point even when whole is 0. With up to 15
        // whole and 23 fraction digits, texts run from 1 to 38 digits, and leading zeros can
        // occur.
        for (int d = 0; d < whole || d == 0; ++d) text.push_back(static_cast<char>('0' + rng() % 10));
        if (fraction > 0) {
            text.push_back('.');
            for (int d = 0; d < fraction; ++d) text.push_back(static_cast<char>('0' + rng() % 10));
        }
        numbers.push_back(text);
    }
    std::string array = "[";
    // The array text is one character long before the first number, so that one gets no comma.
    for (const std::string& n : numbers) array += (array.size() > 1 ? "," : "") + n;
    const JsonDocument document = parse_document(array + "]");
    const auto items = document.root.items();
    ASSERT_EQ(items.size(), numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        double expected = 0.0;
        std::from_chars(numbers[i].data(), numbers[i].data() + numbers[i].size(), expected);
        // Comparing bits tells -0.0 from 0.0, which == would treat as equal.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(items[i].number()), std::bit_cast<std::uint64_t>(expected))
            << numbers[i];
    }
}

// A document larger than its pool's blocks, with a list longer than a block
// and texts of every length, escaped and plain, read and then moved: every
// value is where its node says.
TEST(JsonReader, KeepsEveryValueOfABigDocumentThroughAMove) {
    std::string text = "{\"long\":[";
    constexpr int kLong = 100000;  // 1.6 MB of entries, above the largest block
    for (int i = 0; i < kLong; ++i) text += (i ? "," : "") + std::to_string(i);
    text += "],\"texts\":[";
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 40 and start over, so empty texts occur too, as at i = 41.
        std::string plain(static_cast<std::size_t>(i % 41), static_cast<char>('a' + i % 26));
        const bool escaped = i % 3 == 0;
        text += std::string(i ? "," : "") + "{\"k" + std::to_string(i) + "\":\"" + plain + (escaped ? "\\n\\u00e9" : "") + "\"}";
        expected.push_back(plain + (escaped ? "\n\xC3\xA9" : ""));
    }
    text += "]}";
    std::vector<JsonDocument> kept;
    kept.push_back(parse_document(text));
    kept.emplace_back();  // moves the first document to a new place
    // Taken after emplace_back, because a reference from before it could dangle once the vector
    // reallocates.
    const JsonNode& root = kept[0].root;
    const auto numbers = json_array(root, "long").items();
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(kLong));
    // ASSERT stops at the first wrong entry instead of reporting up to 100000 of them.
    for (int i = 0; i < kLong; ++i) ASSERT_EQ(numbers[static_cast<std::size_t>(i)].number(), i);
    const auto texts = json_array(root, "texts").items();
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The lines below index member 0, so an empty object has to end the test here.
        ASSERT_EQ(texts[i].members().size(), 1u);
        EXPECT_EQ(texts[i].members()[0].key, "k" + std::to_string(i));
        EXPECT_EQ(texts[i].members()[0].value.text(), expected[i]) << i;
    }
    // A lookup of the wrong kind sees the empty default.
    EXPECT_EQ(numbers[1].text(), "");
    EXPECT_TRUE(texts[0].items().empty());
    EXPECT_EQ(texts[0].members()[0].value.number(), 0.0);
}

// Random documents from a grammar where both readers mean the same (integers
// without zeros, no bare fractions, ASCII only, no surrogate escapes: Python
// takes a high surrogate before any other escape), then one structural change.
std::string random_value(std::mt19937& rng, int depth) {
    // Picks 5 and 6 are the containers. Past depth 6 they are ruled out, so at most seven nest and
    // the reader's limit of 64 plays no part in the comparison.
    const int pick = static_cast<int>(rng() % (depth > 6 ? 5 : 7));
    auto digits = [&] {
        std::string d;
        const int n = 1 + static_cast<int>(rng() % 4);
        // The digits are 1 to 9, since the reader takes leading zeros such as 007 and Python does
        // not.
        for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('1' + rng() % 9));
        return d;
    };
    switch (pick) {
    case 0: return "true";
    case 1: return "null";
    case 2: return (rng() % 2 ? "-" : "") + digits() + (rng() % 3 == 0 ? "e" + std::to_string(1 + rng() % 9) : "");
    case 3: {
        // Each piece is valid inside a string by itself, so any sequence of them is too, until the
        // later change cuts into one.
        static const char* pieces[] = {"a", "b c", "\\n", "\\\"", "\\\\", "\\u00e9", "/", "x"};
        std::string s = "\"";
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) s += pieces[rng() % 8];
        return s + "\"";
    }
    case 4: return "false";
    case 5: {
        std::string s = "[";
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i) s += (i ? ", " : "") + random_value(rng, depth + 1);
        return s + "]";
    }
    default: {
        std::string s = "{";
        const int n = static_cast<int>(rng() % 4);
        for (int i = 0; i < n; ++i)
            s += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":" + random_value(rng, depth + 1);
        return s + "}";
    }
    }
}

TEST(JsonReader, AgreesWithPythonOnWhichRandomDocumentsParse) {
    if (!tovik::mods_test::tool_on_path("/usr/bin/python3")) GTEST_SKIP() << "no python3";
    std::mt19937 rng(135);
    std::vector<std::string> documents;
    while (documents.size() < 2000) {
        std::string text = random_value(rng, 0);
        // 0 removes a byte, 1 inserts one and 2 leaves the text alone, which keeps a good share of
        // the documents valid.
        const int change = static_cast<int>(rng() % 3);
        const std::size_t at = rng() % (text.size() + 1);
        static const std::string inserts = "{}[],:\" x\t";
        // at may equal the length, which is a valid place to insert but has no byte to erase.
        if (change == 0 && at < text.size()) text.erase(at, 1);
        if (change == 1) text.insert(at, 1, inserts[rng() % inserts.size()]);
        documents.push_back(text);
    }
    tovik::mods_test::TempDir dir;
    {
        // The inner block closes the stream, so the file is complete before Python opens it.
        std::ofstream out(dir.path() / "docs.txt", std::ios::binary);
        for (const std::string& d : documents) {
            // Hex keeps blanks, tabs and quotes intact through line reading and strip(); '{'
            // becomes 7b. A one-digit document whose digit was erased becomes an empty line, which
            // Python decodes to an empty text and refuses.
            for (const unsigned char c : d) out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            out << '\n';
        }
    }
    std::string verdicts;
    // The script sits in single quotes for the shell, so it uses double quotes itself. It writes
    // one character per document with nothing between them. json's decode error is a ValueError
    // and gives 0; another kind of exception ends the script and shows up in the status.
    const int status = tovik::mods_test::run_in(
        dir.path(),
        "/usr/bin/python3 -c 'import json,sys\n"
        "for line in open(\"docs.txt\"):\n"
        "  try:\n    json.loads(bytes.fromhex(line.strip()).decode()); sys.stdout.write(\"1\")\n"
        "  except ValueError: sys.stdout.write(\"0\")'",
        &verdicts);
    ASSERT_EQ(status, 0) << verdicts;
    // Verdicts are matched to documents by position, so stray or lost output must stop the test
    // before the loop.
    ASSERT_EQ(verdicts.size(), documents.size());
    int accepted = 0;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const bool ours = error_of([&] { parse_document(documents[i]); }).empty();
        accepted += ours;
        EXPECT_EQ(ours, verdicts[i] == '1') << documents[i];
    }
    // Both kinds occur, so the comparison means something either way.
    EXPECT_GT(accepted, 200);
    EXPECT_LT(accepted, 1800);
}

}  // namespace
}  // namespace json_reader_test
