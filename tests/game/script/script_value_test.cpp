/*
 * Checks the helpers that read, convert, compare and search script values, then the parent walk
 * over types and the named fields of EngineStruct. Numbers are held as plain 32-bit words with no
 * mark of int or float, so float inputs are built with float_bits() and some results are compared
 * as bits. Refusals are checked by their exact message through error_of(), where an empty string
 * stands for no error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "error_text.h"
#include "fp_control.h"
#include "script_image.h"
#include "script_image_writer.h"
#include "script_value.h"

namespace tovik {
namespace {

using test::error_of;
using test::float_bits;

const char* const kExceptional = "Exceptional VQ3 floating-point semantics are unsupported";

// The parameter type converts int literals to std::uint32_t first, so the Value holds a numeric
// word.
Value value_of_word(std::uint32_t w) {
    return Value{w};
}

TEST(ScriptValue, NumericReaders) {
    EXPECT_EQ(as_word(value_of_word(0xFFFFFFFF)), -1);
    EXPECT_EQ(error_of([] { as_word(Value{std::string("x")}); }), "Expected a numeric script word");
    EXPECT_EQ(as_float(value_of_word(float_bits(2.5f))), 2.5f);
    // In IEEE 754 terms these are the smallest positive subnormal, the largest negative subnormal
    // by magnitude, both infinities and a quiet NaN. as_float() refuses each of them.
    for (const std::uint32_t bits :
         {0x00000001u, 0x807FFFFFu, 0x7F800000u, 0xFF800000u, 0x7FC00000u}) {
        EXPECT_EQ(error_of([&] { as_float(value_of_word(bits)); }), kExceptional)
            << std::hex << bits;
    }
    // Negative zero is accepted and keeps its sign. Comparing as floats would hide a lost sign,
    // since -0.0f == 0.0f.
    EXPECT_EQ(float_bits(as_float(value_of_word(0x80000000u))), 0x80000000u);
    EXPECT_EQ(error_of([] { as_float(Value{ObjectHandle{}}); }), "Expected a numeric script word");
}

TEST(ScriptValue, MillisecondsSaturateAndTruncate) {
    // Seconds are multiplied by 1000 and cut toward zero: 1999.9 gives 1999, and -1.5 on the next
    // line gives -1.
    EXPECT_EQ(to_milliseconds(value_of_word(float_bits(1.9999f))), 1999);
    EXPECT_EQ(to_milliseconds(value_of_word(float_bits(-0.0015f))), -1);
    // The nearest float is 2147483.75, so the product lies above the largest 32-bit integer and is
    // held at it. The negative case below does the same at the other end.
    EXPECT_EQ(to_milliseconds(value_of_word(float_bits(2147483.648f))), 0x7FFFFFFF);
    EXPECT_EQ(to_milliseconds(value_of_word(float_bits(-2147483.648f))), INT32_MIN);
    EXPECT_EQ(to_milliseconds(value_of_word(float_bits(1.0e30f))), 0x7FFFFFFF);
    // Here the product, 4e38, is beyond the range of a float and raises an error, whereas 1e30
    // above gives 1e33, which still fits a float and saturates.
    EXPECT_EQ(error_of([] { to_milliseconds(value_of_word(float_bits(4.0e35f))); }), kExceptional);
    EXPECT_EQ(error_of([] { to_milliseconds(value_of_word(1)); }), kExceptional);
    EXPECT_EQ(clamp_to_int(2147483648.0), 0x7FFFFFFF);
    EXPECT_EQ(clamp_to_int(-2147483648.0), INT32_MIN);
    EXPECT_EQ(clamp_to_int(-1.7), -1);
    // The fraction is cut before it matters: 2147483647 is itself the largest value allowed.
    EXPECT_EQ(clamp_to_int(2147483647.9), 0x7FFFFFFF);
}

TEST(ScriptValue, TruthNullAndText) {
    EXPECT_TRUE(is_true(value_of_word(0x80000000u)));  // -0.0 is a nonzero word
    EXPECT_FALSE(is_true(value_of_word(0)));
    // The last number of a handle decides: zero there means null, whatever the others hold. So {0,
    // 5, 0} below is false and {0, 0, 1} is true.
    EXPECT_FALSE(is_true(Value{ObjectHandle{1, 0}}));
    EXPECT_TRUE(is_true(Value{ObjectHandle{3, 0}}));
    EXPECT_FALSE(is_true(Value{RuntimeObjectHandle{0, 5, 0}}));
    EXPECT_TRUE(is_true(Value{RuntimeObjectHandle{0, 0, 1}}));
    EXPECT_EQ(error_of([] { is_true(Value{Address{}}); }), "Expected a numeric script word");
    EXPECT_EQ(error_of([] { is_true(Value{std::string()}); }), "Expected a numeric script word");

    EXPECT_TRUE(is_null_object(Value{ObjectHandle{1, 0}}));
    EXPECT_TRUE(is_null_object(Value{RuntimeObjectHandle{2, 9, 0}}));
    // A zero word is not itself a null object, although compare_objects() treats it as equal to
    // one.
    EXPECT_FALSE(is_null_object(value_of_word(0)));

    EXPECT_EQ(as_text(Value{std::string("abc")}), std::optional<std::string>("abc"));
    // A zero word reads as a null string, which is distinct from empty text; any nonzero word
    // would be an error, as the next check shows for 1.
    EXPECT_EQ(as_text(value_of_word(0)), std::nullopt);
    EXPECT_EQ(error_of([] { as_text(value_of_word(1)); }), "Expected owned text or a null string");
}

TEST(ScriptValue, ObjectComparison) {
    const Value live{RuntimeObjectHandle{0, 5, 7}};
    const Value group{ObjectHandle{3, 1}};
    const Value null_runtime{RuntimeObjectHandle{}};
    const Value null_object{ObjectHandle{1, 0}};
    struct Case {
        Value a;
        Value b;
        std::optional<bool> answer;
        const char* error;
    };
    // Two plain numbers give no answer, since no object is involved. Null handles equal zero and
    // each other across both kinds, while live handles match only with the same kind and the same
    // numbers. A nonzero number against an object is an error even when that object is null.
    const std::vector<Case> cases = {
        {value_of_word(5), value_of_word(5), std::nullopt, ""},
        {live, value_of_word(0), false, ""},
        {value_of_word(0), live, false, ""},
        {null_runtime, value_of_word(0), true, ""},
        {null_object, null_runtime, true, ""},
        {live, null_object, false, ""},
        {live, Value{RuntimeObjectHandle{0, 5, 7}}, true, ""},
        {live, Value{RuntimeObjectHandle{1, 5, 7}}, false, ""},
        {live, Value{RuntimeObjectHandle{0, 5, 8}}, false, ""},
        {group, Value{ObjectHandle{3, 1}}, true, ""},
        {group, Value{RuntimeObjectHandle{3, 1, 1}}, false, ""},
        {live, value_of_word(5), std::nullopt, "An object was compared with a nonzero number"},
        {value_of_word(5), null_object, std::nullopt,
         "An object was compared with a nonzero number"},
        {live, Value{std::string()}, std::nullopt, "Expected a numeric script word"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Assigned inside the lambda, so it stays empty if the comparison throws; it is checked
        // only for rows that expect no error.
        std::optional<bool> answer;
        EXPECT_EQ(error_of([&] { answer = compare_objects(c.a, c.b); }), c.error) << i;
        if (*c.error == 0) {
            EXPECT_EQ(answer, c.answer) << i;
        }
    }
}

TEST(ScriptValue, FindValueComparesAlternativeAndContents) {
    // No AddressSpace object lives here. The cast only yields a distinct non-null pointer for
    // comparison, which must not be dereferenced.
    int space_marker = 0;
    auto* space = reinterpret_cast<AddressSpace*>(&space_marker);
    const std::vector<std::optional<Value>> list = {
        value_of_word(4),
        Value{std::string("4")},
        std::nullopt,
        Value{Address{1, 2, space}},
        Value{ObjectHandle{3, 4}},
        Value{RuntimeObjectHandle{0, 4, 1}},
    };
    // The list holds 4 both as a number and as text, so a match on contents alone could not tell
    // index 0 from index 1.
    EXPECT_EQ(find_value(list, value_of_word(4)), 0u);
    EXPECT_EQ(find_value(list, Value{std::string("4")}), 1u);
    EXPECT_EQ(find_value(list, std::nullopt), 2u);
    EXPECT_EQ(find_value(list, Value{Address{1, 2, space}}), 3u);
    // Equal numbers in a different address space do not match. Not found is reported as
    // 0xFFFFFFFF, the word that reads as -1 when signed.
    EXPECT_EQ(find_value(list, Value{Address{1, 2, nullptr}}), 0xFFFFFFFFu);
    EXPECT_EQ(find_value(list, Value{ObjectHandle{3, 4}}), 4u);
    EXPECT_EQ(find_value(list, Value{RuntimeObjectHandle{0, 4, 1}}), 5u);
    EXPECT_EQ(find_value(list, Value{RuntimeObjectHandle{0, 4, 2}}), 0xFFFFFFFFu);
    EXPECT_EQ(find_value(list, value_of_word(5)), 0xFFFFFFFFu);
}

TEST(ScriptValue, NativeArgumentReaders) {
    const std::vector<Value> args = {value_of_word(float_bits(1.5f)), Value{std::string("t")}};
    const ScriptArguments reader(args, "game::SetArray");
    // Both readers return the raw word without converting it, so 1.5 comes back as its bit pattern
    // from either.
    EXPECT_EQ(reader.number(0), float_bits(1.5f));
    EXPECT_EQ(reader.float_word(0), float_bits(1.5f));
    EXPECT_EQ(error_of([&] { reader.number(1); }), "game::SetArray needs a number");
    EXPECT_EQ(error_of([&] { reader.float_word(1); }), "game::SetArray needs a float");
    // A missing argument gives a general message, while one of the wrong type names the native.
    EXPECT_EQ(error_of([&] { reader.number(2); }), "invalid vector subscript");
}

TEST(ScriptValue, TypeChain) {
    // 103 -> 102 -> 101 -> root
    auto parent = [](std::int64_t t) -> std::int64_t { return t > 101 ? t - 1 : 0; };
    EXPECT_TRUE(type_chain_reaches(103, 101, parent));
    // A type reaches itself without taking a step.
    EXPECT_TRUE(type_chain_reaches(102, 102, parent));
    EXPECT_FALSE(type_chain_reaches(101, 103, parent));
    // Zero is the root and ends the walk, so it does not count as reached even when it is the type
    // asked for.
    EXPECT_FALSE(type_chain_reaches(0, 0, parent));
}

// The first two members can be bound; "missing" has no counterpart in the struct built below, and
// "count" is a float here but an int there.
ScriptType to_hit_type(bool host_struct) {
    return ScriptType{"ToHitSettings",
                      host_struct,
                      std::nullopt,
                      {{"npcNearMul", kTypeFloat},
                       {"runAccFactor", kTypeFloat},
                       {"missing", kTypeFloat},
                       {"count", kTypeFloat}}};
}

TEST(ScriptValue, EngineStructBindsMembersByName) {
    // The fields are stored in another order than the script type lists them, so binding by
    // position would give wrong results.
    EngineStruct s("ToHitSettings", {{"runAccFactor", kTypeFloat, value_of_word(float_bits(0.7f))},
                                     {"count", kTypeInt, value_of_word(3)},
                                     {"npcNearMul", kTypeFloat, value_of_word(float_bits(6.0f))}});
    const ScriptType type = to_hit_type(true);
    const Address base = s.base_address();
    const Address near_mul = s.member_address(base, type, 0);
    // Position 0 in the script type is npcNearMul, which is stored third, hence index 2.
    EXPECT_EQ(near_mul.index, 2);
    EXPECT_EQ(std::get<std::uint32_t>(s.resolve(near_mul)), float_bits(6.0f));
    // resolve() returns a reference, so this assignment writes into the struct itself and field()
    // sees it.
    s.resolve(s.member_address(base, type, 1)) = value_of_word(float_bits(0.5f));
    EXPECT_EQ(std::get<std::uint32_t>(s.field("runAccFactor").value), float_bits(0.5f));
    s.set("count", value_of_word(8));
    EXPECT_EQ(std::get<std::uint32_t>(s.field("count").value), 8u);

    struct Case {
        std::function<void()> action;
        const char* message;
    };
    // The lambdas delay each action until the loop below, where its error is caught. The type
    // lists four members, so position 4 is the first one outside it.
    const std::vector<Case> cases = {
        {[&] { s.member_address(base, type, 2); }, "ToHitSettings has no field missing"},
        {[&] { s.member_address(base, type, 3); }, "Struct member count type mismatch"},
        {[&] { s.member_address(base, type, 4); }, "Struct member index outside ToHitSettings"},
        {[&] { s.member_address(base, to_hit_type(false), 0); },
         "Struct type ToHitSettings does not match ToHitSettings"},
        {[&] {
             s.member_address(Address{0, 1, &s}, type, 0);
         },
         "Member access needs the ToHitSettings base address"},
        {[&] {
             // Three fields give indexes 0 to 2, so 3 is just past the end.
             s.resolve(Address{0, 3, &s});
         },
         "Invalid ToHitSettings address"},
        {[&] {
             s.resolve(Address{1, 0, &s});
         },
         "Invalid ToHitSettings address"},
        {[&] {
             s.resolve(Address{0, 0, nullptr});
         },
         "Invalid ToHitSettings address"},
        {[&] { s.field("nope"); }, "ToHitSettings has no field nope"},
        {[&] { s.set("nope", value_of_word(1)); }, "ToHitSettings has no field nope"},
        {[] {
             // The two fields named "a" differ in type and are not adjacent, yet they still clash,
             // because names alone must be unique.
             EngineStruct("S", {{"a", 1, value_of_word(0)},
                                {"b", 1, value_of_word(0)},
                                {"a", 2, value_of_word(0)}});
         },
         "Duplicate struct field a"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(error_of(cases[i].action), cases[i].message) << i;
    }
}

}  // namespace
}  // namespace tovik
