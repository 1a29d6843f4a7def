// The serializer's exact text: layout of objects and arrays, numbers in
// their integer or shortest single-precision form, string escapes, and the
// building operations' member order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "json_reader.h"
#include "mod_tool_json_writer.h"

namespace mod_tool_json_writer_test {
namespace {

using tovik::mods::JsonParser;
using tovik::mods::JsonValue;
using tovik::mods::json_text;

// Yields 0 to n - 1. The tests care mainly about n, because the number of items decides whether an
// array of numbers stays on one line.
JsonValue numbers(std::size_t n) {
    JsonValue array = JsonValue::array();
    for (std::size_t i = 0; i < n; ++i) array.push_back(JsonValue(static_cast<std::int32_t>(i)));
    return array;
}

// append_json_number adds to whatever the string holds, so a fresh string isolates the text of one
// number.
std::string number_text(double v) {
    std::string out;
    tovik::mods::append_json_number(out, v);
    return out;
}

TEST(ModToolJsonWriter, WritesTheAssetDocumentLineByLine) {
    JsonValue root;
    // The root starts as null and becomes an object on its first member() call. The reference is
    // used only until "scenes" is added to the root, as growing the root could move its members.
    JsonValue& asset = root.member("asset");
    asset.member("version") = JsonValue("2.0");
    asset.member("generator") = JsonValue(
        "tovik_mod_tool export-model (Zolvan Kreesh: The Tovik Brenth port, checkpoint 132md2)");
    JsonValue scene = JsonValue::object();
    // Setting the kind by hand turns the fresh null member into an array, so that push_back has an
    // array to add to.
    scene.member("nodes").kind = tovik::mods::JsonKind::array;
    scene.member("nodes").push_back(JsonValue(0));
    root.member("scenes") = JsonValue::array();
    root.member("scenes").push_back(std::move(scene));
    root.member("scene") = JsonValue(0);
    // json_text ends the document with a newline, which write_json does not add.
    EXPECT_EQ(json_text(root),
              "{\n"
              "  \"asset\": {\n"
              "    \"version\": \"2.0\",\n"
              "    \"generator\": \"tovik_mod_tool export-model (Zolvan Kreesh: The Tovik Brenth port, "
              "checkpoint 132md2)\"\n"
              "  },\n"
              "  \"scenes\": [\n"
              "    {\n"
              "      \"nodes\": [0]\n"
              "    }\n"
              "  ],\n"
              "  \"scene\": 0\n"
              "}\n");
}

TEST(ModToolJsonWriter, LaysOutArraysAndObjects) {
    struct Case {
        const char* what;
        JsonValue value;
        std::string text;
    };
    JsonValue with_null = JsonValue::array();
    with_null.push_back(JsonValue(1));
    // One null is enough to take an array off the single line, even with only two items: the short
    // form is for numbers alone.
    with_null.push_back(JsonValue());
    JsonValue strings = JsonValue::array();
    for (const char* s : {"a", "b", "c"}) strings.push_back(JsonValue(s));
    JsonValue one_object = JsonValue::array();
    one_object.push_back(JsonValue::object());
    JsonValue nested = JsonValue::object();
    nested.member("a").member("b") = JsonValue(true);
    nested.member("c") = JsonValue(false);
    std::vector<Case> cases;
    cases.push_back({"empty array", JsonValue::array(), "[]"});
    cases.push_back({"empty object", JsonValue::object(), "{}"});
    // Sixteen numbers are the most that share a line. The next case has one more and puts each on
    // its own line.
    cases.push_back({"16 numbers", numbers(16), "[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]"});
    cases.push_back({"17 numbers", numbers(17),
                     "[\n  0,\n  1,\n  2,\n  3,\n  4,\n  5,\n  6,\n  7,\n  8,\n  9,\n  10,\n  11,\n  12,\n"
                     "  13,\n  14,\n  15,\n  16\n]"});
    cases.push_back({"number and null", std::move(with_null), "[\n  1,\n  null\n]"});
    cases.push_back({"three strings", std::move(strings), "[\n  \"a\",\n  \"b\",\n  \"c\"\n]"});
    cases.push_back({"one object", std::move(one_object), "[\n  {}\n]"});
    cases.push_back({"nested", std::move(nested),
                     "{\n  \"a\": {\n    \"b\": true\n  },\n  \"c\": false\n}"});
    cases.push_back({"null", JsonValue(), "null"});
    for (const Case& c : cases) {
        std::string out;
        tovik::mods::write_json(out, c.value, 0);
        EXPECT_EQ(out, c.text) << c.what;
    }
    // Depth sets the indentation of what follows the first line.
    JsonValue deep = JsonValue::object();
    deep.member("x") = JsonValue(1);
    std::string out;
    // At depth 2 the members are indented by 2 * (2 + 1) = 6 spaces and the closing brace by 4.
    // The opening brace gets no indentation, because it follows text the caller has already
    // written.
    tovik::mods::write_json(out, deep, 2);
    EXPECT_EQ(out, "{\n      \"x\": 1\n    }");
}

TEST(ModToolJsonWriter, WritesNumbersAsIntegersOrShortestSingles) {
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers print as integers below a magnitude of 1e15: 999999999999999 keeps its digits
    // while 1e15 turns into 1e+15. Negative zero loses its sign. Other values take the shortest
    // text that gives back the same float, so 0.0001 becomes the shorter 1e-04, while 0.001, as
    // short as 1e-03, stays fixed. Infinity is written as plain "inf".
    const Case cases[] = {
        {3.0, "3"},        {3.5, "3.5"},          {-0.0, "0"},         {1e15, "1e+15"},
        {1048576.0, "1048576"}, {0.1, "0.1"},     {0.5, "0.5"},        {-0.25, "-0.25"},
        {1.0 / 3.0, "0.33333334"}, {0.001, "0.001"}, {0.0001, "1e-04"}, {0.00001, "1e-05"}, {1e30, "1e+30"},
        {-1e30, "-1e+30"}, {34962.0, "34962"},    {-3.0, "-3"},        {999999999999999.0, "999999999999999"},
        {-999999999999999.0, "-999999999999999"}, {123456.5, "123456.5"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
    // The text of a NaN may carry a sign or a suffix, so only the letters "nan" are required.
    EXPECT_NE(number_text(std::nan("")).find("nan"), std::string::npos);
}

TEST(ModToolJsonWriter, EscapesControlBytesQuotesAndBackslashes) {
    std::string out;
    tovik::mods::append_json_string(out, std::string("a\tb\"c\x01 \\ \n\r\x08\x1f/\x7f\xc3\xa9", 17));
    EXPECT_EQ(out, std::string("\"a\\tb\\\"c\\u0001 \\\\ \\n\\r\\u0008\\u001f/\x7f\xc3\xa9\""));
    JsonValue root;
    // Keys take the same escapes as values, so the same bytes are tried in both places.
    root.member(std::string("k\t\"\x01", 4)) = JsonValue(std::string("v\t\"\x01", 4));
    EXPECT_EQ(json_text(root), "{\n  \"k\\t\\\"\\u0001\": \"v\\t\\\"\\u0001\"\n}\n");
}

TEST(ModToolJsonWriter, MembersKeepTheirFirstPlace) {
    JsonValue object = JsonValue::object();
    object.member("b") = JsonValue(1);
    object.member("a") = JsonValue(2);
    // A repeated key finds the existing member and replaces its value, here even with one of
    // another kind, so "a" stays second and no duplicate is written.
    object.member("a") = JsonValue("again");
    object.member("b") = JsonValue::array();
    ASSERT_EQ(object.members.size(), 2u);
    EXPECT_EQ(object.members[0].first, "b");
    EXPECT_EQ(object.members[1].first, "a");
    EXPECT_EQ(json_text(object), "{\n  \"b\": [],\n  \"a\": \"again\"\n}\n");

    JsonValue null_value;
    // 2^63 is a power of two, so the double that holds it is exact. It is also beyond the signed
    // 64-bit range, so a detour through a signed integer would show as a negative number.
    null_value.member("only") = JsonValue(static_cast<std::uint64_t>(1) << 63);
    EXPECT_EQ(null_value.kind, tovik::mods::JsonKind::object);
    ASSERT_EQ(null_value.members.size(), 1u);
    EXPECT_EQ(null_value.members[0].second.number, 9223372036854775808.0);
    // Keys compare as exact bytes: no case folding.
    null_value.member("ONLY");
    // Asking for a key is enough to add it, so the bare call above leaves a second member without
    // any assignment.
    EXPECT_EQ(null_value.members.size(), 2u);
}

TEST(ModToolJsonWriter, TheGameReaderReadsWhatIsWritten) {
    JsonValue root;
    root.member("s") = JsonValue(std::string("tab\t quote\" nul-ish\x02 \xc3\xa9", 20));
    // Twenty items exceed the one-line limit of sixteen, so the reader also meets the layout with
    // line breaks.
    root.member("n") = numbers(20);
    root.member("f") = JsonValue(0.1);
    const std::string text = json_text(root);
    // The parser is given a pointer and a length into `text`, which therefore has to outlive the
    // parsing.
    JsonParser parser{text.data(), text.size(), 0, 0};
    const tovik::mods::JsonDocument back = tovik::mods::parse_json_value(parser);
    ASSERT_EQ(back.root.members().size(), 3u);
    EXPECT_EQ(back.root.members()[0].value.text(), root.members[0].second.text);
    EXPECT_EQ(back.root.members()[1].value.items().size(), 20u);
    // The writer keeps single precision only, so the number read back is narrowed to float before
    // it is compared.
    EXPECT_EQ(static_cast<float>(back.root.members()[2].value.number()), 0.1f);
}

}  // namespace
}  // namespace mod_tool_json_writer_test
