/*
 * Checks a JSON reader on hand-written texts and against Python's json module. Apart from one test
 * that drives the parser directly, the tests send text through parse_document and then look values
 * up in the tree or compare the error text, where an empty string means success. The last test
 * writes random documents to a temporary folder, lets Python judge them and expects the same
 * verdict from the reader on each one.
 */
#include <gtest/gtest.h>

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
JsonValue parse_document(const std::string& text) {
    // The parser holds a pointer into text, so text must outlive it; position and depth start at
    // 0.
    JsonParser parser{text.data(), text.size(), 0, 0};
    JsonValue value = parse_json_value(parser);
    skip_json_whitespace(parser);
    if (parser.position != parser.length) gltf_error("JSON has text after its value");
    return value;
}

std::string nested(int depth, const std::string& inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + inner +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReader, RefusesEachMalformedTextWithItsMessageAndOffset) {
    struct Case {
        std::string text;
        std::string error;
    };
    // A plain value counts as a level of nesting too, so 64 empty arrays pass while 64 arrays
    // around a 1 do not. Numbers are read more loosely than in strict JSON: .5, 007 and 1. are
    // accepted, but 1e309 overflows a double and is refused at the byte where the number starts.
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
    // The surrogate pair d83d de00 joins to 0x10000 + 0xF400 + 0x200 = U+1F600. A lone high
    // surrogate before a plain character is kept as the three bytes ED A0 BD, though one followed
    // by another escape that is no low surrogate is refused.
    const JsonValue value = parse_document(
        "{\"a\":1,\"a\":2,\"s\":\"\\ud83d\\ude00|\\ud83d|\\u00e9\\u0000\x7f\\/\\b\\f\\n\\r\\t\","
        "\"n\":-0,\"t\":true,\"f\":false,\"z\":null,\"e\":[]}");
    ASSERT_EQ(value.kind, JsonKind::object);
    ASSERT_EQ(value.members.size(), 8u);
    EXPECT_EQ(value.members[1].first, "a");
    // Both members named a are kept, and the lookup returns the first.
    EXPECT_EQ(json_member(value, "a")->number, 1.0);
    // The zero byte is added as a separate string, because a literal passed to std::string would
    // end there.
    const std::string expected = std::string("\xF0\x9F\x98\x80|\xED\xA0\xBD|\xC3\xA9") +
                                 std::string(1, '\0') + "\x7f/\b\f\n\r\t";
    EXPECT_EQ(json_member(value, "s")->text, expected);
    EXPECT_TRUE(std::signbit(json_member(value, "n")->number));
    EXPECT_TRUE(json_member(value, "t")->boolean);
    EXPECT_EQ(json_member(value, "f")->kind, JsonKind::boolean);
    EXPECT_EQ(json_member(value, "z")->kind, JsonKind::null);
    EXPECT_EQ(json_member(value, "missing"), nullptr);
    EXPECT_EQ(json_member(*json_member(value, "a"), "a"), nullptr);  // not an object
}

TEST(JsonReader, IndexAcceptsOnlyWholeNumbersUpToFourBillion) {
    struct Case {
        std::string member;
        std::string error;
    };
    const std::string refused = "glTF: bufferView needs a non-negative integer byteLength";
    const std::vector<Case> cases = {
        {"0", ""},           {"4000000000", ""},   {"4000000001", refused}, {"1.5", refused},
        {"-1", refused},     {"\"3\"", refused},   {"null", refused},
    };
    // 4,000,000,000 is the largest value taken. A fraction, a negative number, another kind of
    // value and a missing member give the same message, built from the owner's name and the key.
    for (const Case& c : cases) {
        const JsonValue view = parse_document("{\"byteLength\":" + c.member + "}");
        EXPECT_EQ(error_of([&] { json_index(view, "byteLength", "bufferView"); }), c.error)
            << c.member;
    }
    const JsonValue empty = parse_document("{}");
    EXPECT_EQ(error_of([&] { json_index(empty, "byteLength", "bufferView"); }), refused);
    EXPECT_EQ(json_index(parse_document("{\"i\":4000000000}"), "i", "x"), 4000000000u);

    // json_array gives an empty array when the member is of another kind or the holder is not an
    // object, so a caller can loop over the result without checking first.
    const JsonValue holder = parse_document("{\"list\":{\"a\":1},\"items\":[1,2]}");
    EXPECT_EQ(json_array(holder, "list").kind, JsonKind::array);
    EXPECT_TRUE(json_array(holder, "list").items.empty());
    EXPECT_EQ(json_array(holder, "items").items.size(), 2u);
    EXPECT_TRUE(json_array(holder.members[1].second, "x").items.empty());
}

// A caller can go on reading where the value stopped: two spaces and [1] put the position at 5,
// with the space before tail unread. Depth is back at 0, so values read one after another do not
// use up the nesting limit. Matching at the end of the text fails instead of reading on.
TEST(JsonReader, LeavesThePositionAfterTheValueAndRestoresTheDepth) {
    const std::string text = "  [1] tail";
    JsonParser parser{text.data(), text.size(), 0, 0};
    EXPECT_EQ(parse_json_value(parser).items.size(), 1u);
    EXPECT_EQ(parser.position, 5u);
    EXPECT_EQ(parser.depth, 0u);
    EXPECT_TRUE(match_json_literal(parser, " tail"));
    EXPECT_FALSE(match_json_literal(parser, "x"));
}

// Random documents from a grammar where both readers mean the same (integers
// without zeros, no bare fractions, ASCII only, no surrogate escapes: Python
// takes a high surrogate before any other escape), then one structural change.
std::string random_value(std::mt19937& rng, int depth) {
    // Past depth 6 only the five plain kinds can be picked, which ends the recursion and keeps
    // documents far below the nesting limit.
    const int pick = static_cast<int>(rng() % (depth > 6 ? 5 : 7));
    auto digits = [&] {
        std::string d;
        const int n = 1 + static_cast<int>(rng() % 4);
        // Digits run from 1 to 9, since this reader takes leading zeros and Python does not.
        for (int i = 0; i < n; ++i) d.push_back(static_cast<char>('1' + rng() % 9));
        return d;
    };
    switch (pick) {
    case 0: return "true";
    case 1: return "null";
    case 2: return (rng() % 2 ? "-" : "") + digits() + (rng() % 3 == 0 ? "e" + std::to_string(1 + rng() % 9) : "");
    case 3: {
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
        // 0 removes a character, 1 inserts one and 2 leaves the document valid. When at equals the
        // size, a removal does nothing and an insertion appends.
        const int change = static_cast<int>(rng() % 3);
        const std::size_t at = rng() % (text.size() + 1);
        static const std::string inserts = "{}[],:\" x\t";
        if (change == 0 && at < text.size()) text.erase(at, 1);
        if (change == 1) text.insert(at, 1, inserts[rng() % inserts.size()]);
        documents.push_back(text);
    }
    tovik::mods_test::TempDir dir;
    {
        std::ofstream out(dir.path() / "docs.txt", std::ios::binary);
        for (const std::string& d : documents) {
            // Hex keeps spaces and tabs at the ends of a document, which strip() would otherwise
            // remove along with the newline. The block around the stream closes the file before
            // Python reads it.
            for (const unsigned char c : d) out << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
            out << '\n';
        }
    }
    std::string verdicts;
    // Python prints one character per document and no newline, so verdicts[i] belongs to
    // documents[i]. Its JSON decoding error is a ValueError, which becomes a 0.
    const int status = tovik::mods_test::run_in(
        dir.path(),
        "/usr/bin/python3 -c 'import json,sys\n"
        "for line in open(\"docs.txt\"):\n"
        "  try:\n    json.loads(bytes.fromhex(line.strip()).decode()); sys.stdout.write(\"1\")\n"
        "  except ValueError: sys.stdout.write(\"0\")'",
        &verdicts);
    ASSERT_EQ(status, 0) << verdicts;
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
