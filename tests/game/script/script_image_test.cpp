/*
 * Feeds byte images to parse_script_image and checks either the Script that comes out or the exact
 * text of the error. Good images come from ScriptBuilder through encode_script_image; broken or
 * unusual ones are laid out by hand with ImageWriter. Both depend on one field order: version,
 * code, then strings, types, enums, named words, variables and functions, with an optional
 * trailer. Hand-made images skip a table by writing a zero count, so the bound of a `table` loop
 * must equal the number of tables it skips.
 */
#include <gtest/gtest.h>

#include "error_text.h"
#include "script_image.h"
#include "script_image_writer.h"

namespace tovik {
namespace {

using test::error_of;
using test::ImageWriter;

// An image of the given code and nothing else; `tail` follows the empty
// function table.
std::vector<std::uint8_t> code_only_image(std::uint32_t version, std::vector<std::uint32_t> code,
                                          std::vector<std::uint8_t> tail = {}) {
    ImageWriter out;
    out.word(version).words(code);
    for (int table = 0; table < 6; ++table) {
        out.word(0);
    }
    out.bytes(tail);
    return out.data();
}

// An image with one type whose name is given as raw string bytes.
std::vector<std::uint8_t> image_with_type_name(const std::vector<std::uint8_t>& name_bytes) {
    ImageWriter out;
    // Version 8, no code, no strings, one type. After the raw name come a zero host flag, a zero
    // length for the absent base name and a zero member count, so the name is the only odd part.
    // The caller's bytes must include the length word, since bytes() adds none.
    out.word(8).words({}).word(0).word(1).bytes(name_bytes).word(0).word(0).word(0);
    for (int table = 0; table < 4; ++table) {
        out.word(0);
    }
    return out.data();
}

// An accepted image gives an empty string, which is how the tests below tell success from a
// refusal.
std::string parse_error(const std::vector<std::uint8_t>& bytes) {
    return error_of([&] { parse_script_image(bytes); });
}

Script sample_script(std::uint32_t version) {
    test::ScriptBuilder b;
    b.string("hello");
    b.string(std::nullopt);
    b.string("");
    b.type(ScriptType{"Door", false, std::nullopt, {{"open", kTypeInt}, {"speed", kTypeFloat}}});
    // The base is given by name, not by index. Door becomes type 100 and this one 101, while the
    // enums below become 10 and 11.
    b.type(ScriptType{"ToHitSettings", true, std::string("Door"), {}});
    b.enumeration(ScriptEnum{"Color", false, {{"red", 3}, {"green", 9}}});
    // An external enum is written without a member count, so its list has to be empty to survive
    // the round trip.
    b.enumeration(ScriptEnum{"BOOL", true, {}});
    b.variable("counter", kTypeInt, 4, {instruction_word(ScriptOp::nop)});
    b.variable("linked", kTypeFloat, 0, {}, true);
    b.script().named_words.push_back(ScriptNamedWord{1, "linkedName"});
    const std::uint32_t f = b.function("main", {kTypeInt, 100}, kTypeInt);
    b.enter(0).push_int(7).ret(2);
    b.native("game::Print", {kTypeText});
    // The selectors not set here keep their default of -1, so the test can check both a set and an
    // unset one.
    b.script().functions[f].dispatch[1] = 12;
    b.script().functions[f].dispatch_flags = 1;
    b.script().version = version;
    return b.build();
}

TEST(ScriptImage, ParsesEveryTableInImageOrder) {
    const Script original = sample_script(8);
    const Script parsed = parse_script_image(test::encode_script_image(original));
    EXPECT_EQ(parsed.version, 8u);
    EXPECT_EQ(parsed.code, original.code);
    EXPECT_EQ(parsed.strings, original.strings);
    ASSERT_EQ(parsed.types.size(), 2u);
    EXPECT_EQ(parsed.types[0].name, "Door");
    EXPECT_FALSE(parsed.types[0].base.has_value());
    ASSERT_EQ(parsed.types[0].members.size(), 2u);
    EXPECT_EQ(parsed.types[0].members[1].name, "speed");
    EXPECT_EQ(parsed.types[0].members[1].type, kTypeFloat);
    EXPECT_TRUE(parsed.types[1].host_struct);
    EXPECT_EQ(parsed.types[1].base, std::optional<std::string>("Door"));
    ASSERT_EQ(parsed.enums.size(), 2u);
    EXPECT_EQ(parsed.enums[0].members[1].value, 9u);
    EXPECT_TRUE(parsed.enums[1].external);
    EXPECT_TRUE(parsed.enums[1].members.empty());
    ASSERT_EQ(parsed.named_words.size(), 1u);
    EXPECT_EQ(parsed.named_words[0].word, 1u);
    EXPECT_EQ(parsed.named_words[0].name, "linkedName");
    ASSERT_EQ(parsed.variables.size(), 2u);
    EXPECT_EQ(parsed.variables[0].address, 4u);
    EXPECT_EQ(parsed.variables[0].initializer.size(), 1u);
    EXPECT_TRUE(parsed.variables[1].external);
    ASSERT_EQ(parsed.functions.size(), 2u);
    EXPECT_EQ(parsed.functions[0].params, (std::vector<std::uint32_t>{kTypeInt, 100}));
    EXPECT_EQ(parsed.functions[0].return_type, kTypeInt);
    EXPECT_EQ(parsed.functions[0].dispatch[1], 12);
    EXPECT_EQ(parsed.functions[0].dispatch[0], -1);
    EXPECT_EQ(parsed.functions[0].dispatch_flags, 1u);
    EXPECT_TRUE(parsed.functions[1].external);

    // Enums start at 10 and object types at 100, so 11 is the second enum and 101 the second type.
    // With two entries in each table, 12 and 102 are the first indexes past the end.
    EXPECT_EQ(parsed.type_name(9), "primitive:9");
    EXPECT_EQ(parsed.type_name(11), "enum:BOOL");
    EXPECT_EQ(parsed.type_name(101), "object:ToHitSettings");
    EXPECT_EQ(error_of([&] { parsed.type_name(12); }), "Enum type index outside script table");
    EXPECT_EQ(error_of([&] { parsed.type_name(102); }), "Object type index outside script table");
    EXPECT_EQ(error_of([] { Script{}.type_name(10); }), "Enum type index outside script table");
}

TEST(ScriptImage, VersionsSevenAndEightReadAlike) {
    // The two images differ in the version word alone, so any other difference would come from the
    // parser treating version 7 specially.
    const Script seven = parse_script_image(test::encode_script_image(sample_script(7)));
    const Script eight = parse_script_image(test::encode_script_image(sample_script(8)));
    EXPECT_EQ(seven.version, 7u);
    EXPECT_EQ(seven.code, eight.code);
    EXPECT_EQ(seven.strings, eight.strings);
    EXPECT_EQ(seven.functions.size(), eight.functions.size());
    EXPECT_EQ(seven.types.size(), eight.types.size());
}

TEST(ScriptImage, StringForms) {
    // A one-byte string is the empty string where an optional one is allowed.
    ImageWriter empty;
    // The length 1 covers only the terminator; the other three bytes fill the word. The five zero
    // counts are for types, enums, named words, variables and functions.
    empty.word(8).words({}).word(1).word(1).bytes({0, 0xAB, 0xCD, 0xEF});
    for (int table = 0; table < 5; ++table) {
        empty.word(0);
    }
    const Script parsed = parse_script_image(empty.data());
    ASSERT_EQ(parsed.strings.size(), 1u);
    EXPECT_EQ(parsed.strings[0], std::optional<std::string>(""));  // padding bytes unchecked
}

TEST(ScriptImage, RefusesMalformedImages) {
    const std::uint32_t push = instruction_word(ScriptOp::push_int);
    const std::uint32_t nop = instruction_word(ScriptOp::nop);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    ImageWriter count;
    // Four bytes times 0x40000000 is 2^32, which wraps to 0 in 32-bit arithmetic, so the count has
    // to be compared with the input left and not turned into a wrapped byte size.
    count.word(8).word(0x40000000).word(0).word(0);

    ImageWriter unterminated;
    // Length 2 covers a and b, so the last counted byte is not zero; the zeros behind them are
    // only padding.
    unterminated.word(8).words({}).word(1).word(2).bytes({'a', 'b', 0, 0});
    ImageWriter high_byte;
    high_byte.word(8).words({}).word(1).word(2).bytes({0x80, 0, 0, 0});
    ImageWriter inner_zero;
    // Length 3 counts a, a zero and the terminator, so the text itself would hold a zero.
    inner_zero.word(8).words({}).word(1).word(3).bytes({'a', 0, 0, 0});
    ImageWriter body_short;
    body_short.word(8).words({}).word(1).word(9).bytes({'a', 'b'});
    ImageWriter padding_short;
    // The two counted bytes are present and terminated, but the two padding bytes that complete
    // the word are absent.
    padding_short.word(8).words({}).word(1).word(2).bytes({'a', 0});

    // One function f over the given code. Five empty tables come first, then the fields in the
    // order encode_script_image uses: name, return type, external flag, two zero words, entry,
    // four selectors, flags and parameters.
    auto function_image = [](std::vector<std::uint32_t> code, std::uint32_t external,
                             std::uint32_t entry) {
        ImageWriter out;
        out.word(8).words(code);
        for (int table = 0; table < 5; ++table) {
            out.word(0);
        }
        out.word(1).string("f").word(4).word(external).word(0).word(0).word(entry);
        for (int d = 0; d < 4; ++d) {
            out.word(0xFFFFFFFF);
        }
        out.word(0).words({});
        return out.data();
    };
    // One variable v with the given initializer; the last zero is the count of the function table.
    // The main code is empty, so the errors expected below come from decoding the initializer.
    auto initializer_image = [](std::vector<std::uint32_t> initializer) {
        ImageWriter out;
        out.word(8).words({});
        for (int table = 0; table < 4; ++table) {
            out.word(0);
        }
        out.word(1).string("v").word(1).word(0).word(0).words(initializer).word(0);
        return out.data();
    };

    // A branch target is the branch's own position plus 1 plus the immediate. At word 0, immediate
    // 1 gives word 2, the operand of push; -2 gives -1; 0 gives 1, which equals the code size and
    // is refused as well. Entry 1 is past a one-word code, and in {push, 5} it falls on the
    // operand.
    const std::vector<Case> cases = {
        {"version 6", code_only_image(6, {}), "Only script versions 7 and 8 are supported"},
        {"version 9", code_only_image(9, {}), "Only script versions 7 and 8 are supported"},
        {"short version", {8, 0}, "Truncated script input"},
        {"missing tables", ImageWriter().word(8).words({}).data(), "Truncated script input"},
        {"huge count", count.data(), "Script count exceeds remaining input"},
        {"unterminated", unterminated.data(), "Script string is not terminated"},
        {"byte 0x80", high_byte.data(), "Invalid ASCII script string"},
        {"inner zero", inner_zero.data(), "Invalid ASCII script string"},
        {"string body", body_short.data(), "Truncated script input"},
        {"string padding", padding_short.data(), "Truncated script input"},
        {"null name", image_with_type_name({0, 0, 0, 0}), "Missing script metadata name"},
        {"empty name", image_with_type_name({1, 0, 0, 0, 0, 0, 0, 0}),
         "Missing script metadata name"},
        {"entry past code", function_image({nop}, 0, 1), "Function entry outside script code"},
        {"entry in operand", function_image({push, 5}, 0, 1),
         "Function entry points into an instruction operand"},
        {"16 trailing zeros", code_only_image(8, {}, std::vector<std::uint8_t>(16, 0)),
         "Unparsed script trailing data"},
        {"nonzero trailer", code_only_image(8, {}, {0, 0, 1}), "Nonzero script trailing data"},
        {"operand cut", code_only_image(8, {nop, push}), "Truncated instruction operand"},
        {"branch into operand", code_only_image(8, {instruction_word(ScriptOp::jump, 1), push, 5}),
         "Branch targets a non-instruction word"},
        {"branch before code", code_only_image(8, {instruction_word(ScriptOp::jump_if_false, -2)}),
         "Branch targets a non-instruction word"},
        {"branch past code", code_only_image(8, {instruction_word(ScriptOp::jump, 0)}),
         "Branch targets a non-instruction word"},
        {"initializer operand cut", initializer_image({nop, push}),
         "Truncated instruction operand"},
        {"initializer branch", initializer_image({instruction_word(ScriptOp::jump, 3)}),
         "Branch targets a non-instruction word"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_error(c.bytes), c.message) << c.what;
    }
}

TEST(ScriptImage, AcceptsTheEdgesOfTheRules) {
    const std::uint32_t nop = instruction_word(ScriptOp::nop);
    // Fifteen zero bytes of trailer are allowed.
    EXPECT_EQ(parse_error(code_only_image(7, {}, std::vector<std::uint8_t>(15, 0))), "");
    // A branch to itself and a branch to the next instruction.
    EXPECT_EQ(parse_error(code_only_image(8, {instruction_word(ScriptOp::jump, -1),
                                              instruction_word(ScriptOp::jump_if_false, 0), nop})),
              "");
    // Unsupported opcodes decode; only running them fails.
    EXPECT_EQ(parse_error(code_only_image(8, {20, 34, 53, 54, 55, 56, 57, 0, 99, 0xFFFF})), "");
    // An external function's entry is not checked.
    ImageWriter out;
    out.word(8).words({});
    for (int table = 0; table < 5; ++table) {
        out.word(0);
    }
    // An entry of 0xFFFFFF would be far outside the empty code if the external flag were 0.
    out.word(1).string("game::X").word(4).word(1).word(0).word(0).word(0xFFFFFF);
    for (int d = 0; d < 5; ++d) {
        // Passes 0 to 3 write the selectors and pass 4 the dispatch flags.
        out.word(d == 4 ? 0 : 0xFFFFFFFF);
    }
    out.words({1, 2});
    const Script parsed = parse_script_image(out.data());
    EXPECT_EQ(parsed.functions[0].entry, 0xFFFFFFu);
    EXPECT_EQ(parsed.functions[0].params, (std::vector<std::uint32_t>{1, 2}));
}

TEST(ScriptImage, DecodeMarksInstructionStarts) {
    // push_int, enum_value and cast each take the next word as an operand and nop takes none, so
    // the starts are 0, 2, 3 and 5.
    const std::vector<std::uint32_t> words = {instruction_word(ScriptOp::push_int),
                                              9,
                                              instruction_word(ScriptOp::nop),
                                              instruction_word(ScriptOp::enum_value, 10),
                                              0,
                                              instruction_word(ScriptOp::cast),
                                              100};
    const InstructionStarts starts = decode_instructions(words);
    const std::vector<bool> expected = {true, false, true, true, false, true, false};
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(starts.is_start(i), expected[i]) << i;
    }
    // One past the end is answered with false, not by reading outside the words.
    EXPECT_FALSE(starts.is_start(words.size()));
    EXPECT_EQ(
        error_of([] {
            const std::vector<std::uint32_t> cut = {instruction_word(ScriptOp::member_address)};
            decode_instructions(cut);
        }),
        "Truncated instruction operand");
}

}  // namespace
}  // namespace tovik
