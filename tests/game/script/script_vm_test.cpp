/*
 * Checks the script machine by assembling tiny programs word by word, running them against a
 * scripted host and comparing the result or the exact error text. run_main takes a builder through
 * encoder and parser into a new Vm and returns an Outcome, which word_of and text_of unpack; tests
 * that need state across calls, such as schedules or initialization, keep a Vm of their own.
 * Expected errors name the failing word, so instruction sizes matter: push_int and push_float take
 * two words, while enter, local, arg, call, ret and plain operations take one. Adding an
 * instruction to a fixture therefore shifts the numbers in its error strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "error_text.h"
#include "fp_control.h"
#include "script_image_writer.h"
#include "script_test_host.h"
#include "script_vm.h"

namespace tovik {
namespace {

using test::error_of;
using test::float_bits;
using test::ScriptBuilder;
using test::TestHost;

// The instruction budget must stay well above what the operand stack test runs, 65537 + 65536 =
// 131073 instructions, or that test would meet this limit first.
constexpr std::uint64_t kLimit = 1000000;
constexpr std::uint64_t kDepth = 64;

// The result is assigned only after the call has returned, so a nonempty error implies an empty
// result. Both empty means that the entry ran and returned no value.
struct Outcome {
    std::optional<Value> result;
    std::string error;
};

// Parses the builder's image (so every fixture also goes through the
// encoder and parser), initializes and calls the entry "main".
Outcome run_main(ScriptBuilder& builder, TestHost& host, std::vector<Value> args = {},
                 std::uint64_t limit = kLimit, std::uint64_t depth = kDepth) {
    // Encoding and parsing stay outside error_of: an exception from them fails the test directly
    // instead of being taken for an error of the machine.
    const Script script = parse_script_image(builder.image());
    Vm vm(script, host, limit, depth);
    Outcome outcome;
    outcome.error = error_of([&] {
        vm.initialize();
        outcome.result = vm.call_entry("main", std::move(args));
    });
    return outcome;
}

// For scripts that need no host hooks and no arguments. Tests that set hooks or read back the
// recorded calls have to pass their own host.
Outcome run_main(ScriptBuilder& builder) {
    TestHost host;
    return run_main(builder, host);
}

// Fails the test if the run had an error or gave anything but a word. The gtest ASSERT macros need
// a function returning void, so this records the failure and returns a fallback that no test here
// expects.
std::uint32_t word_of(const Outcome& o) {
    EXPECT_EQ(o.error, "");
    if (!o.result || o.result->index() != kValueWord) {
        ADD_FAILURE() << "no word result";
        return 0xDEADBEEF;
    }
    return std::get<std::uint32_t>(*o.result);
}

// The fallback is the empty string, which some tests do expect, but by then the failure has been
// recorded, so a wrong result can't pass as an empty text.
std::string text_of(const Outcome& o) {
    EXPECT_EQ(o.error, "");
    if (!o.result || o.result->index() != kValueText) {
        ADD_FAILURE() << "no text result";
        return "";
    }
    return std::get<std::string>(*o.result);
}

// main() returns `a op b`.
Outcome binary(ScriptOp op, std::uint32_t a, std::uint32_t b) {
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    // a goes below b, so b is on top when op runs, at word 5. The casts keep the bit pattern,
    // which lets callers pass float bits through push_int as well.
    s.enter(0).push_int(static_cast<std::int32_t>(a)).push_int(static_cast<std::int32_t>(b));
    s.op(op).ret(0);
    return run_main(s);
}

// Here the operation sits at word 3, after enter and one two-word push.
Outcome unary(ScriptOp op, std::uint32_t v) {
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    s.enter(0).push_int(static_cast<std::int32_t>(v)).op(op).ret(0);
    return run_main(s);
}

// twice(sum) / 2 gives sum back, so each pass adds only i: 1 + 2 + ... + 10 = 55. The detour
// through the call makes sure that locals of the caller survive a call made in the middle of an
// expression.
TEST(ScriptVm, RunsALoopWithLocalsAndCalls) {
    // main(n): sum = 0; i = 0; while (i < n) { i = i + 1; sum = twice(sum) / 2 + i; } return sum
    ScriptBuilder s;
    // The call is emitted before the function exists, so its index is assumed here and checked
    // when twice is declared below.
    const std::uint32_t twice = 1;
    s.function("main", {kTypeInt}, kTypeInt);
    s.enter(2);
    // store expects the address under the value, so the target's address is pushed before the
    // expression that computes the new value.
    s.local(0).push_int(0).op(ScriptOp::store);
    s.local(1).push_int(0).op(ScriptOp::store);
    s.label("top");
    s.local(1).op(ScriptOp::load).arg(1).op(ScriptOp::load).op(ScriptOp::lt).jump_if_false("done");
    s.local(1).local(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).op(ScriptOp::store);
    // The first local(0) is the target of the store that ends the next statement; it stays on the
    // stack under the whole expression, including the call to twice.
    s.local(0).local(0).op(ScriptOp::load).call(twice).push_int(2).op(ScriptOp::div);
    s.local(1).op(ScriptOp::load).op(ScriptOp::add).op(ScriptOp::store);
    s.jump("top");
    s.label("done");
    // The cleanup count covers the two locals and the one argument, 2 + 1 = 3.
    s.local(0).op(ScriptOp::load).ret(3);
    EXPECT_EQ(s.function("twice", {kTypeInt}, kTypeInt), twice);
    s.enter(0).arg(1).op(ScriptOp::load).push_int(2).op(ScriptOp::mul).ret(1);

    TestHost host;
    EXPECT_EQ(word_of(run_main(s, host, {Value{std::uint32_t{10}}})), 55u);
}

TEST(ScriptVm, CallPassesTheTopValueAsArgumentZero) {
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    // 7 is pushed last and so becomes argument 0, which arg(1) addresses: arg counts from one.
    // minus computes 7 - 100 = -93; with the order turned round it would be 93.
    s.enter(0).push_int(100).push_int(7).call(1).ret(0);
    s.function("minus", {kTypeInt, kTypeInt}, kTypeInt);  // returns arg0 - arg1
    s.enter(0).arg(1).op(ScriptOp::load).arg(2).op(ScriptOp::load).op(ScriptOp::sub).ret(2);
    EXPECT_EQ(static_cast<std::int32_t>(word_of(run_main(s))), -93);
}

TEST(ScriptVm, IntegerArithmetic) {
    struct Case {
        ScriptOp op;
        std::uint32_t a, b, result;
    };
    // Addition, subtraction and multiplication wrap at 32 bits: 0x10000 * 0x10001 is 0x100010000,
    // of which 0x10000 remains. Division truncates toward zero, so -7 / 2 is -3, and the ordering
    // comparisons are signed. The logical operations take any nonzero word as true, even one with
    // only the top bit set, and give exactly 0 or 1.
    const std::vector<Case> cases = {
        {ScriptOp::add, 0xFFFFFFFF, 2, 1},
        {ScriptOp::sub, 0x80000000, 1, 0x7FFFFFFF},
        {ScriptOp::mul, 0x10000, 0x10001, 0x10000},
        {ScriptOp::div, static_cast<std::uint32_t>(-7), 2, static_cast<std::uint32_t>(-3)},
        {ScriptOp::gt, static_cast<std::uint32_t>(-1), 1, 0},
        {ScriptOp::ge, 3, 3, 1},
        {ScriptOp::lt, static_cast<std::uint32_t>(-1), 1, 1},
        {ScriptOp::le, 4, 3, 0},
        {ScriptOp::eq, 4, 4, 1},
        {ScriptOp::ne, 4, 4, 0},
        {ScriptOp::logical_or, 0, 9, 1},
        {ScriptOp::logical_and, 0x80000000, 2, 1},
        {ScriptOp::logical_and, 0, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(word_of(binary(c.op, c.a, c.b)), c.result) << static_cast<int>(c.op);
    }
    // The most negative integer has no positive counterpart in 32 bits, so neg wraps back to the
    // same word.
    EXPECT_EQ(word_of(unary(ScriptOp::neg, 0x80000000)), 0x80000000u);
    EXPECT_EQ(word_of(unary(ScriptOp::logical_not, 0x80000000)), 0u);
    EXPECT_EQ(word_of(unary(ScriptOp::logical_not, 0)), 1u);
    // The two integer divisions without a 32-bit result: the most negative number by -1, whose
    // quotient would be 2147483648, and any number by zero. Both must end in a script error, not
    // in a trap of the processor.
    for (const auto& [a, b] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x80000000u, 0xFFFFFFFFu}, {5, 0}}) {
        EXPECT_EQ(binary(ScriptOp::div, a, b).error,
                  "main at word 5: Exceptional integer division is unsupported");
    }
}

// One float operation with its expected outcome. The result 0xDEAD is a marker, tested in
// check_float_cases, for a case that has to be refused.
struct FloatCase {
    ScriptOp op;
    float a, b;
    std::uint32_t result;  // a word, or float bits
};

// The table is run by two tests, once in the default floating-point mode and once with
// flush-to-zero, so an expectation added here has to hold in both.
void check_float_cases() {
    // The comparisons have a tolerance: 1.0009 still equals 1, while 1.001 does not. Values within
    // it count as equal in the ordered forms too, so 1.0005 > 1 is false and 0.9995 >= 1 is true.
    // A nonzero result in the subnormal range is refused, like 1e-20 * 1e-20 = 1e-40, and so is an
    // overflow like 3e38 + 3e38. 1e-30 * 1e-30 = 1e-60 is too small even for a subnormal and gives
    // plain zero.
    const std::vector<FloatCase> cases = {
        {ScriptOp::feq, 1.0f, 1.0009f, 1},
        {ScriptOp::feq, 1.0f, 1.001f, 0},
        {ScriptOp::fne, 1.0f, 1.001f, 1},
        {ScriptOp::fne, 1.0f, 1.0009f, 0},
        {ScriptOp::fgt, 1.0005f, 1.0f, 0},
        {ScriptOp::fgt, 1.002f, 1.0f, 1},
        {ScriptOp::fge, 0.9995f, 1.0f, 1},
        {ScriptOp::fge, 0.998f, 1.0f, 0},
        {ScriptOp::flt, 0.998f, 1.0f, 1},
        {ScriptOp::flt, 0.9995f, 1.0f, 0},
        {ScriptOp::fle, 1.0005f, 1.0f, 1},
        {ScriptOp::fle, 1.002f, 1.0f, 0},
        {ScriptOp::fadd, 0.1f, 0.2f, float_bits(0.1f + 0.2f)},
        {ScriptOp::fsub, 1.0f, 1.0f, float_bits(0.0f)},
        {ScriptOp::fmul, 3.0f, -0.5f, float_bits(-1.5f)},
        {ScriptOp::fdiv, 1.0f, 3.0f, float_bits(1.0f / 3.0f)},
        {ScriptOp::fmul, 1.0e-30f, 1.0e-30f, 0},                  // rounds to zero, not a subnormal
        {ScriptOp::fsub, 0x1.000002p-126f, 0x1.0p-126f, 0xDEAD},  // subnormal difference
        {ScriptOp::fmul, 1.0e-20f, 1.0e-20f, 0xDEAD},
        {ScriptOp::fdiv, 0x1.0p-120f, 0x1.0p10f, 0xDEAD},
        {ScriptOp::fadd, 3.0e38f, 3.0e38f, 0xDEAD},
        {ScriptOp::fmul, 0x1.fffffep-1f, 0x1.000002p-126f,
         float_bits(0x1.0p-126f)},  // rounds up to normal
    };
    for (const FloatCase& c : cases) {
        const Outcome o = binary(c.op, float_bits(c.a), float_bits(c.b));
        if (c.result == 0xDEAD) {
            EXPECT_EQ(o.error,
                      "main at word 5: Exceptional VQ3 floating-point semantics are unsupported")
                << static_cast<int>(c.op) << " " << c.a << " " << c.b;
        } else {
            EXPECT_EQ(word_of(o), c.result) << static_cast<int>(c.op) << " " << c.a << " " << c.b;
        }
    }
    // 0x80000000 is negative zero, so the check for a zero divisor must not depend on the sign
    // bit.
    EXPECT_EQ(binary(ScriptOp::fdiv, float_bits(1.0f), 0x80000000u).error,
              "main at word 5: Exceptional floating-point division is unsupported");
    // The integer 1 read as float bits is the smallest subnormal. Operands are checked as well as
    // results, and comparisons are no exception.
    EXPECT_EQ(binary(ScriptOp::feq, 1, float_bits(1.0f)).error,
              "main at word 5: Exceptional VQ3 floating-point semantics are unsupported");

    // Conversion saturates: 3e9 is above 2147483647 and gives that limit, -3e9 gives the lower
    // one. A plain C++ cast would be undefined for both. Values in range lose their fraction
    // toward zero, so -1.7 becomes -1.
    EXPECT_EQ(word_of(unary(ScriptOp::float_to_int, float_bits(3.0e9f))), 0x7FFFFFFFu);
    EXPECT_EQ(word_of(unary(ScriptOp::float_to_int, float_bits(-3.0e9f))), 0x80000000u);
    EXPECT_EQ(word_of(unary(ScriptOp::float_to_int, float_bits(-1.7f))),
              static_cast<std::uint32_t>(-1));
    // 16777217 is 2^24 + 1, one more than a float can hold exactly. It lies halfway between two
    // floats and rounds to the even one, 16777216.
    EXPECT_EQ(word_of(unary(ScriptOp::int_to_float, 16777217)), float_bits(16777216.0f));
    EXPECT_EQ(word_of(unary(ScriptOp::int_to_float, static_cast<std::uint32_t>(-3))),
              float_bits(-3.0f));
    // Negation flips the sign of zero too, so the result is the bit pattern of negative zero and
    // not the word 0. Infinity, 0x7F800000, is refused as an operand.
    EXPECT_EQ(word_of(unary(ScriptOp::fneg, 0)), 0x80000000u);
    EXPECT_EQ(word_of(unary(ScriptOp::fneg, float_bits(2.0f))), float_bits(-2.0f));
    EXPECT_EQ(unary(ScriptOp::fneg, 0x7F800000u).error,
              "main at word 3: Exceptional VQ3 floating-point semantics are unsupported");
}

TEST(ScriptVm, FloatArithmeticAndComparisons) {
    check_float_cases();
}

TEST(ScriptVm, FloatRulesHoldUnderFlushToZero) {
    // These modes make the processor replace subnormal results and operands by zero. The
    // difference 0x1.000002p-126 - 0x1.0p-126 would then come out as an ordinary 0, yet the
    // machine still has to refuse it, so it can't simply inspect the hardware result.
    const ScopedFpControl game_thread(current_fp_control() | kFlushToZero | kDenormalsAreZero);
    check_float_cases();
}

TEST(ScriptVm, TextInstructions) {
    // Builds main() returning a concatenated with b, where nullopt stands for a null string entry.
    // push_string takes a single word, so concat is at word 3.
    auto concat = [](std::optional<std::string> a, std::optional<std::string> b) {
        ScriptBuilder s;
        const std::uint32_t ia = s.string(a);
        const std::uint32_t ib = s.string(b);
        s.function("main", {}, kTypeText);
        s.enter(0).op(ScriptOp::push_string, static_cast<std::int32_t>(ia));
        s.op(ScriptOp::push_string, static_cast<std::int32_t>(ib)).op(ScriptOp::concat).ret(0);
        return run_main(s);
    };
    EXPECT_EQ(text_of(concat("ab", "cd")), "abcd");
    // One null operand makes the whole result empty; the other text is not kept.
    EXPECT_EQ(text_of(concat("abc", std::nullopt)), "");
    EXPECT_EQ(text_of(concat(std::nullopt, "abc")), "");
    // The longest result allowed is 511 characters: 300 + 211 passes and 300 + 212 is refused.
    EXPECT_EQ(text_of(concat(std::string(300, 'a'), std::string(211, 'b'))).size(), 511u);
    EXPECT_EQ(concat(std::string(300, 'a'), std::string(212, 'b')).error,
              "main at word 3: String concatenation exceeds the interpreter buffer");

    auto float_text = [](float f) { return text_of(unary(ScriptOp::float_text, float_bits(f))); };
    // Floats print with two decimals and no exponent. -0.004 rounds to zero but keeps its sign,
    // and 3.4e38 has 39 digits before the point, which makes 39 + 1 + 2 = 42 characters.
    EXPECT_EQ(float_text(2.5f), "2.50");
    EXPECT_EQ(float_text(-0.004f), "-0.00");
    EXPECT_EQ(float_text(3.4e38f).size(), 42u);
    EXPECT_EQ(text_of(unary(ScriptOp::int_text, static_cast<std::uint32_t>(-42))), "-42");

    // Texts are not comparable by the equality instructions.
    ScriptBuilder eq;
    // Both operands are the same string entry, so the refusal can't be due to different contents
    // or different indices.
    const std::uint32_t t = eq.string("x");
    eq.function("main", {}, kTypeInt);
    eq.enter(0).op(ScriptOp::push_string, static_cast<std::int32_t>(t));
    eq.op(ScriptOp::push_string, static_cast<std::int32_t>(t)).op(ScriptOp::eq).ret(0);
    EXPECT_EQ(run_main(eq).error, "main at word 3: Expected a numeric script word");

    // The same null entry behaves differently under the two push instructions: the ordinary one
    // yields the word 0, the strict one is an error.
    ScriptBuilder strict;
    const std::uint32_t absent = strict.string(std::nullopt);
    strict.function("main", {}, kTypeInt);
    strict.enter(0).op(ScriptOp::push_string, static_cast<std::int32_t>(absent)).ret(0);
    EXPECT_EQ(word_of(run_main(strict)), 0u);
    // Replaces the push, which follows enter at word 0, inside the built script. run_main encodes
    // the builder again on each call, so the next run sees the change.
    strict.script().code[1] = instruction_word(ScriptOp::push_string_strict, 0);
    EXPECT_EQ(run_main(strict).error, "main at word 1: Null string reference is unsupported");
}

TEST(ScriptVm, ObjectInstructions) {
    TestHost host;
    // The hooks are told apart by what they change: this one adds 0x10000 to the ID, so a text
    // shows whether it was asked.
    host.text_word = [](const RuntimeObjectHandle& h) { return h.id + 0x10000; };
    host.lookup = [](std::uint32_t id) { return Value{RuntimeObjectHandle{0, id, 9}}; };
    host.object_id = [](const Value& v) { return std::get<RuntimeObjectHandle>(v).id; };
    // The parameter is declared as kTypeInt although objects are passed in. The handles reach the
    // instruction as they are, which the other object tests rely on as well.
    auto object_text = [&](Value v) {
        ScriptBuilder s;
        s.function("main", {kTypeInt}, kTypeText);
        s.enter(0).arg(1).op(ScriptOp::load).op(ScriptOp::object_text).ret(1);
        return run_main(s, host, {std::move(v)});
    };
    // The text shows the upper and lower 16 bits of a word. The first handle prints its own ID,
    // 0x00030007, as (3 7). The second has 0 in its first field and goes through the host:
    // 0x00020005 + 0x10000 = 0x00030005, printed as (3 5).
    EXPECT_EQ(text_of(object_text(Value{RuntimeObjectHandle{1, 0x00030007, 4}})), "(3 7)");
    EXPECT_EQ(text_of(object_text(Value{RuntimeObjectHandle{0, 0x00020005, 4}})), "(3 5)");
    // Both the word 0 and a handle with index 0 count as the null object.
    EXPECT_EQ(text_of(object_text(Value{std::uint32_t{0}})), "Null Obj ptr");
    EXPECT_EQ(text_of(object_text(Value{ObjectHandle{1, 0}})), "Null Obj ptr");
    EXPECT_EQ(object_text(Value{ObjectHandle{3, 2}}).error,
              "main at word 3: Object text (0040c1f0) of a non-runtime object is not hosted");

    // object_by_id, object_id, and the null ID.
    ScriptBuilder s;
    s.function("main", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).op(ScriptOp::object_by_id_2).op(ScriptOp::object_id);
    s.ret(1);
    // 77 goes through the lookup hook into a handle, and object_id takes it out again, so the
    // round trip has to end at the same number.
    EXPECT_EQ(word_of(run_main(s, host, {Value{std::uint32_t{77}}})), 77u);
    ScriptBuilder null_id;
    null_id.function("main", {}, kTypeInt);
    // -1 is the null ID. The lookup hook is set and would return a handle for it, so the 0 shows
    // that the host is not asked.
    null_id.enter(0).push_int(-1).op(ScriptOp::object_by_id).ret(0);
    EXPECT_EQ(word_of(run_main(null_id, host)), 0u);

    // Equality of objects.
    ScriptBuilder eq;
    eq.function("main", {kTypeInt, kTypeInt}, kTypeInt);
    eq.enter(0).arg(1).op(ScriptOp::load).arg(2).op(ScriptOp::load).op(ScriptOp::eq).ret(2);
    // A null handle equals the number 0. Against any other number an object has no meaningful
    // comparison, so the machine reports an error instead of answering false.
    EXPECT_EQ(word_of(run_main(eq, host, {Value{ObjectHandle{1, 0}}, Value{std::uint32_t{0}}})),
              1u);
    EXPECT_EQ(
        run_main(eq, host, {Value{RuntimeObjectHandle{0, 1, 1}}, Value{std::uint32_t{5}}}).error,
        "main at word 5: An object was compared with a nonzero number");
}

TEST(ScriptVm, ErrorsCarryTheChainOfRunningFunctions) {
    ScriptBuilder s;
    s.function("g", {}, kTypeNone);
    s.enter(0)
        .op(ScriptOp::nop)
        .op(ScriptOp::nop)
        .op(ScriptOp::nop)
        .op(ScriptOp::nop)
        .op(ScriptOp::nop);
    s.op(ScriptOp::nop).call(1).ret(0);  // the call is at word 7
    // Read before f is declared, this is the index of the first word of f, right after g's return.
    // Both expected texts are built from it.
    const std::size_t f_entry = s.here();
    s.function("f", {}, kTypeNone);
    s.op(ScriptOp::drop).ret(0);
    const Script script = parse_script_image(s.image());
    TestHost host;
    Vm vm(script, host, kLimit, kDepth);
    vm.initialize();
    // The failure in f is reported with its callers in front, outermost first, each with the word
    // of its call. Calling f directly leaves only its own part, so no caller from the failed run
    // may linger.
    EXPECT_EQ(error_of([&] { vm.call_entry("g", {}); }),
              "g at word 7: f at word " + std::to_string(f_entry) + ": Operand stack underflow");
    EXPECT_EQ(error_of([&] { vm.call_entry("f", {}); }),
              "f at word " + std::to_string(f_entry) + ": Operand stack underflow");
    // An error has to unwind the machine fully: a frame left behind would use up depth in later
    // calls and show in their error texts.
    EXPECT_EQ(vm.call_depth(), 0u);
    EXPECT_FALSE(vm.call_site().valid);
}

TEST(ScriptVm, FrameAndReturnRules) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> body;  // main(int) -> int, entry 0
        const char* error;
    };
    // main starts at word 0, so the word in each error is also the offset within the body. The
    // cleanup count must be locals plus arguments: enter(2) with one argument needs ret(3). A raw
    // word holds the opcode in its low half and the operand in its high half: 0x00050000 is opcode
    // 0 with operand 5, and 0x80000000 | 52 is opcode 52 with index 32768, which must not be read
    // as a negative number.
    const std::vector<Case> cases = {
        {"runs off its end", [](ScriptBuilder& s) { s.enter(0).push_int(1); },
         "main at word 3: Instruction pointer outside function"},
        {"value under the result",
         [](ScriptBuilder& s) { s.enter(0).push_int(1).push_int(2).ret(1); },
         "main at word 5: Unbalanced operand stack at return"},
        {"cleanup one short", [](ScriptBuilder& s) { s.enter(2).push_int(1).ret(2); },
         "main at word 3: Return cleanup does not match frame size"},
        {"negative cleanup", [](ScriptBuilder& s) { s.enter(0).push_int(1).ret(-1); },
         "main at word 3: Return cleanup does not match frame size"},
        {"second enter", [](ScriptBuilder& s) { s.enter(0).enter(0); },
         "main at word 1: Invalid frame entry"},
        {"negative enter", [](ScriptBuilder& s) { s.enter(-1); },
         "main at word 0: Invalid frame entry"},
        {"argument past frame", [](ScriptBuilder& s) { s.enter(0).arg(2); },
         "main at word 1: Argument address outside frame"},
        {"local before enter", [](ScriptBuilder& s) { s.local(0); },
         "main at word 0: Local address outside frame"},
        {"local past frame", [](ScriptBuilder& s) { s.enter(1).local(1); },
         "main at word 1: Local address outside frame"},
        {"unsupported 20", [](ScriptBuilder& s) { s.raw(20); },
         "main at word 0: Unsupported opcode 20"},
        {"unsupported 34", [](ScriptBuilder& s) { s.raw(34); },
         "main at word 0: Unsupported opcode 34"},
        {"unsupported 53", [](ScriptBuilder& s) { s.raw(53); },
         "main at word 0: Unsupported opcode 53"},
        {"unsupported 57", [](ScriptBuilder& s) { s.op(ScriptOp::unsupported_57, 0, 1); },
         "main at word 0: Unsupported opcode 57"},
        {"opcode 0", [](ScriptBuilder& s) { s.raw(0x00050000); },
         "main at word 0: Unsupported opcode 0"},
        {"opcode 68", [](ScriptBuilder& s) { s.raw(68); }, "main at word 0: Unsupported opcode 68"},
        {"call index", [](ScriptBuilder& s) { s.call(9); },
         "main at word 0: Instruction table index out of range"},
        {"string index 32768", [](ScriptBuilder& s) { s.raw(0x80000000u | 52); },
         "main at word 0: Instruction table index out of range"},
        {"global index", [](ScriptBuilder& s) { s.op(ScriptOp::global_address, 3); },
         "main at word 0: Instruction table index out of range"},
        {"store to a word", [](ScriptBuilder& s) { s.push_int(1).push_int(2).op(ScriptOp::store); },
         "main at word 4: Store requires an address"},
        {"load a word", [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::load); },
         "main at word 2: Load requires an address"},
        {"string store of a word",
         [](ScriptBuilder& s) { s.enter(1).local(0).push_int(1).op(ScriptOp::string_store); },
         "main at word 4: Expected owned text or a null string"},
        {"string store to a word",
         [](ScriptBuilder& s) { s.push_int(1).push_int(0).op(ScriptOp::string_store); },
         "main at word 4: String store requires an address"},
        {"string load of a number",
         [](ScriptBuilder& s) { s.enter(0).arg(1).op(ScriptOp::string_load); },
         "main at word 2: String copy load requires owned text or null"},
        {"string load of a word", [](ScriptBuilder& s) { s.push_int(0).op(ScriptOp::string_load); },
         "main at word 2: String copy load requires an address"},
        {"enum operand", [](ScriptBuilder& s) { s.op(ScriptOp::enum_value, 9, 0); },
         "main at word 0: Invalid enum type operand"},
        {"missing enum", [](ScriptBuilder& s) { s.op(ScriptOp::enum_value, 12, 0); },
         "main at word 0: invalid vector subscript"},
        {"enum member", [](ScriptBuilder& s) { s.op(ScriptOp::enum_value, 10, 2); },
         "main at word 0: Enum member outside table"},
        {"cast to a primitive", [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::cast, 0, 99); },
         "main at word 2: Type cast operand is not an object type"},
        {"cast to a missing type",
         [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::cast, 0, 101); },
         "main at word 2: Type cast operand is not an object type"},
        {"member type index",
         [](ScriptBuilder& s) { s.push_int(0).op(ScriptOp::member_address, 0, 1); },
         "main at word 2: Struct type index out of range"},
        {"member of a VM cell",
         [](ScriptBuilder& s) { s.enter(0).arg(1).op(ScriptOp::member_address, 0, 0); },
         "main at word 2: Member access to Door requires a host struct"},
        {"member of a number",
         [](ScriptBuilder& s) { s.push_int(3).op(ScriptOp::member_address, 0, 0); },
         "main at word 2: Member access requires a struct address"},
        {"negative member",
         [](ScriptBuilder& s) { s.enter(0).arg(1).op(ScriptOp::member_address, -1, 0); },
         "main at word 2: Negative struct member index"},
        {"entity type index",
         [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::entity_member, 0, 4); },
         "main at word 2: Entity type index out of range"},
        {"entity member unhosted",
         [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::entity_member, 0, 0); },
         "main at word 2: Entity script member (003de680) of Door is not hosted"},
        {"negative entity member",
         [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::entity_member, -2, 0); },
         "main at word 2: Negative entity member index"},
        {"group unhosted", [](ScriptBuilder& s) { s.push_int(0).op(ScriptOp::make_group); },
         "main at word 2: Script groups are not hosted"},
        {"group call of a word",
         [](ScriptBuilder& s) { s.push_int(0).push_int(0).op(ScriptOp::group_call, 0); },
         "main at word 4: Group call requires the group's address"},
        {"cast unhosted", [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::cast, 0, 100); },
         "main at word 2: Script type cast (003de4f8) to Door is not hosted"},
        {"object id unhosted", [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::object_id); },
         "main at word 2: Runtime object IDs are not hosted"},
        {"lookup unhosted", [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::object_by_id); },
         "main at word 2: Runtime object lookup is not hosted"},
        {"object text unhosted",
         [](ScriptBuilder& s) { s.enter(0).arg(1).op(ScriptOp::load).op(ScriptOp::object_text); },
         "main at word 3: Object text (0040c1f0): a world object's vt+10 is not hosted"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        // These two entries give the type numbers used in the table: Door is object type 100 and
        // Color is enum type 10. Member and entity instructions take the position in the type list
        // instead, so there Door is 0.
        s.type(ScriptType{"Door", false, std::nullopt, {{"open", kTypeInt}}});
        s.enumeration(ScriptEnum{"Color", false, {{"red", 3}, {"blue", 4}}});
        s.function("main", {kTypeInt}, kTypeInt);
        c.body(s);
        TestHost host;
        std::vector<Value> arguments;
        // This case is picked out by its text, because it needs a live object as the argument.
        // Renaming it in the table means changing the string here too; otherwise it would run with
        // the number 1.
        if (std::string(c.what) == "object text unhosted") {
            arguments.emplace_back(RuntimeObjectHandle{0, 1, 1});
        } else {
            arguments.emplace_back(std::uint32_t{1});
        }
        EXPECT_EQ(run_main(s, host, std::move(arguments)).error, c.error) << c.what;
    }
}

TEST(ScriptVm, TheOperandStackHoldsAtMost65536Values) {
    ScriptBuilder s;
    s.function("main", {}, kTypeNone);
    // main never enters a frame or pops, so each pass leaves one more value. The loop takes three
    // words, with the push at word 0 and the jump at word 2.
    s.label("again").push_int(1).jump("again");
    TestHost host;
    const Script script = parse_script_image(s.image());
    Vm vm(script, host, kLimit, kDepth);
    vm.initialize();
    EXPECT_EQ(error_of([&] { vm.call_entry("main", {}); }),
              "main at word 0: Operand stack limit reached");
    // 65537 pushes and 65536 jumps ran.
    EXPECT_EQ(vm.executed(), 65537u + 65536u);
}

TEST(ScriptVm, InstructionAndDepthLimits) {
    ScriptBuilder loop;
    loop.function("main", {}, kTypeNone);
    loop.label("again").op(ScriptOp::nop).jump("again");
    TestHost host;
    // Each pass runs two instructions, so after 100 of them the machine is back at the nop at word
    // 0, where the next step is refused.
    EXPECT_EQ(run_main(loop, host, {}, 100).error, "main at word 0: VM instruction limit reached");

    ScriptBuilder deep;
    deep.function("main", {}, kTypeNone);
    deep.enter(0).call(0).ret(0);
    // Three nested calls are allowed and the fourth is refused. The three running frames each add
    // a "main at word 1" to the error.
    EXPECT_EQ(run_main(deep, host, {}, kLimit, 3).error,
              "main at word 1: main at word 1: main at word 1: VM call-depth limit reached");

    // The instruction budget is per outermost call.
    ScriptBuilder small;
    small.function("main", {}, kTypeNone);
    small.enter(0).op(ScriptOp::nop).ret(0);
    const Script script = parse_script_image(small.image());
    // The script runs exactly three instructions: enter, nop and ret. A limit of 3 therefore has
    // to be enough, and the repeated calls would fail if the count carried over from one to the
    // next.
    Vm vm(script, host, 3, kDepth);
    vm.initialize();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(error_of([&] { vm.call_entry("main", {}); }), "");
    }
}

TEST(ScriptVm, EntriesAndInitialization) {
    ScriptBuilder s;
    const std::uint32_t counter_init_fn = 0;
    (void)counter_init_fn;
    // counter = 40 + 2 at initialization; linked is external.
    s.variable("counter", kTypeInt, 4,
               {instruction_word(ScriptOp::global_address, 0), instruction_word(ScriptOp::push_int),
                40, instruction_word(ScriptOp::push_int), 2, instruction_word(ScriptOp::add),
                instruction_word(ScriptOp::store), instruction_word(ScriptOp::ret)});
    s.variable("alias", kTypeInt, 4);  // shares the cell of address 4
    s.variable("linked", kTypeInt, 0, {}, true);
    s.function("main", {}, kTypeInt);
    // global(1) is alias, which has no initializer of its own. It reads 42 only because its cell
    // is the one that counter's initializer wrote.
    s.enter(0).global(1).op(ScriptOp::load).ret(0);
    // Two entries share the name main and differ in their argument count, which is how call_entry
    // picks one. The two twin functions take the same arguments, so that name can't be resolved.
    s.function("main", {kTypeInt}, kTypeInt);
    s.enter(0).global(2).op(ScriptOp::load).ret(1);
    s.function("twin", {}, kTypeNone);
    s.enter(0).ret(0);
    s.function("twin", {}, kTypeNone);
    s.enter(0).ret(0);
    s.native("game::Native", {}, kTypeNone);
    const Script script = parse_script_image(s.image());

    TestHost host;
    Vm vm(script, host, kLimit, kDepth);
    // Lookup by name and lookup by index are both refused until initialize has run, since the
    // globals hold no initial values before it.
    EXPECT_EQ(error_of([&] { vm.call_entry("main", {}); }),
              "Initialize the script before invoking an entry");
    EXPECT_EQ(error_of([&] { vm.call_index(0, {}); }),
              "Initialize the script before invoking an entry");
    vm.initialize();
    vm.initialize();  // once only
    EXPECT_EQ(vm.state(), Vm::State::ready);
    EXPECT_EQ(std::get<std::uint32_t>(*vm.call_entry("main", {})), 42u);
    EXPECT_EQ(std::get<std::uint32_t>(*vm.call_index(0, {})), 42u);
    // Entry names are case sensitive.
    EXPECT_EQ(error_of([&] { vm.call_entry("Main", {}); }), "No matching local script entry: Main");
    EXPECT_EQ(error_of([&] { vm.call_entry("twin", {}); }), "Ambiguous script entry: twin");
    // The function table holds main(), main(int), two twins and the native, at indices 0 to 4.
    // call_index treats the native and an index past the table alike; call_function has a separate
    // message for an index past the table.
    EXPECT_EQ(error_of([&] { vm.call_index(4, {}); }), "Not a defined script function");
    EXPECT_EQ(error_of([&] { vm.call_index(9, {}); }), "Not a defined script function");
    EXPECT_EQ(error_of([&] { vm.call_function(9, {}); }), "Call index outside function table");
    EXPECT_EQ(error_of([&] {
                  vm.call_function(0, {Value{std::uint32_t{1}}, Value{std::uint32_t{1}}});
              }),
              "Script argument count mismatch");
    // Initialization succeeded without linked. The error comes only when a function takes the
    // variable's address, here at word 5, right after the enter of main(int) at word 4.
    EXPECT_EQ(error_of([&] { vm.call_entry("main", {Value{std::uint32_t{1}}}); }),
              "main at word 5: Unlinked external variable: linked");

    // A linked external variable resolves through the host's space.
    EngineStruct cells("Cells", {{"linked", kTypeInt, Value{std::uint32_t{99}}}});
    host.externals = [&](const ScriptVariable& v) -> std::optional<Address> {
        EXPECT_EQ(v.name, "linked");
        return Address{0, 0, &cells};
    };
    EXPECT_EQ(std::get<std::uint32_t>(*vm.call_entry("main", {Value{std::uint32_t{1}}})), 99u);

    // Global addresses that name no cell.
    EXPECT_EQ(error_of([&] { vm.resolve(Address{0, 5, &vm}); }), "Unknown global address");
    EXPECT_EQ(error_of([&] { vm.resolve(Address{0, -1, nullptr}); }), "Invalid global address");
    EXPECT_EQ(error_of([&] {
                  vm.resolve(Address{0, 0x100000000, nullptr});
              }),
              "Invalid global address");
    EXPECT_EQ(error_of([&] { vm.resolve(Address{77, 0, nullptr}); }), "Expired frame address");

    // A failing initializer leaves the machine failed for good.
    ScriptBuilder bad;
    // The initializer pops from an empty stack. Errors raised there name the variable in angle
    // brackets in place of a function.
    bad.variable("broken", kTypeInt, 0,
                 {instruction_word(ScriptOp::drop), instruction_word(ScriptOp::ret)});
    bad.function("main", {}, kTypeNone);
    bad.enter(0).ret(0);
    const Script bad_script = parse_script_image(bad.image());
    Vm failing(bad_script, host, kLimit, kDepth);
    EXPECT_EQ(error_of([&] { failing.initialize(); }),
              "<initializer:broken> at word 0: Operand stack underflow");
    // A second initialize is harmless on a ready machine but refused on a failed one, because the
    // globals may be only partly set.
    EXPECT_EQ(failing.state(), Vm::State::failed);
    EXPECT_EQ(error_of([&] { failing.initialize(); }),
              "Script initialization is reentrant or previously failed");
}

TEST(ScriptVm, RefusesScriptsItCannotRun) {
    TestHost host;
    Script old;
    old.version = 6;
    EXPECT_EQ(error_of([&] { Vm(old, host, kLimit, kDepth); }), "Unsupported VM script version");
    Script cut;
    // push_int needs a second word that isn't there. The constructor finds this, so no instruction
    // has run yet. The script keeps the default version, which also shows that the default is an
    // accepted one.
    cut.code = {instruction_word(ScriptOp::push_int)};
    EXPECT_EQ(error_of([&] { Vm(cut, host, kLimit, kDepth); }), "Truncated instruction operand");

    // A script built in memory (not parsed) may place a function entry on an
    // operand word; the machine still stops at the function's bound.
    Script split;
    // first ends where second begins, at word 1, so first consists of the push alone and its
    // operand is outside it. second starts on that operand, which is not the start of an
    // instruction.
    split.code = {instruction_word(ScriptOp::push_int), 5, instruction_word(ScriptOp::ret)};
    split.functions.push_back(Function{"first", kTypeInt, false, 0, {}, {-1, -1, -1, -1}, 0});
    split.functions.push_back(Function{"second", kTypeNone, false, 1, {}, {-1, -1, -1, -1}, 0});
    Vm vm(split, host, kLimit, kDepth);
    vm.initialize();
    EXPECT_EQ(error_of([&] { vm.call_entry("first", {}); }),
              "first at word 0: Instruction operand outside function");
    EXPECT_EQ(error_of([&] { vm.call_entry("second", {}); }),
              "second at word 1: Instruction pointer outside function");
}

TEST(ScriptVm, FrameAddressesExpireWithTheirCall) {
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    // The address returned by the second call is on top when load runs at word 7. That call has
    // finished too, so the load must fail instead of reading whatever the frame's slot holds now.
    s.enter(0).push_int(5).call(1).push_int(6).call(1).op(ScriptOp::load).ret(0);
    s.function("address_of_arg", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).ret(1);
    EXPECT_EQ(run_main(s).error, "main at word 7: Expired frame address");
}

TEST(ScriptVm, NativesAndTheirContract) {
    ScriptBuilder s;
    const std::uint32_t say = s.native("game::Say", {kTypeText, kTypeInt}, kTypeNone);
    const std::uint32_t count = s.native("game::Count", {}, kTypeInt);
    const std::uint32_t text = s.string("hi");
    s.function("main", {}, kTypeInt);
    // The text is pushed last, so it arrives as args[0] and the number as args[1], in the order of
    // the declared parameters.
    s.enter(0).push_int(3).op(ScriptOp::push_string, static_cast<std::int32_t>(text)).call(say);
    s.call(count).ret(0);
    TestHost host;
    host.natives["game::Say"] = [](const std::vector<Value>& args) -> std::optional<Value> {
        EXPECT_EQ(std::get<std::string>(args[0]), "hi");
        EXPECT_EQ(std::get<std::uint32_t>(args[1]), 3u);
        return std::nullopt;
    };
    host.natives["game::Count"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return Value{std::uint32_t{12}};
    };
    EXPECT_EQ(word_of(run_main(s, host)), 12u);
    // Compared before the hooks are replaced, because the same host goes on to record the calls of
    // the runs below.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"game::Say", "game::Count"}));

    // The declared result type binds the host: a value from a function declared kTypeNone is
    // refused, and so is a missing value where kTypeInt is declared. The error is reported at the
    // call, word 4 for Say and word 5 for Count.
    host.natives["game::Say"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return Value{std::uint32_t{1}};
    };
    EXPECT_EQ(run_main(s, host).error,
              "main at word 4: Host callback return contract mismatch: game::Say");
    host.natives["game::Say"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return {};
    };
    host.natives["game::Count"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return {};
    };
    EXPECT_EQ(run_main(s, host).error,
              "main at word 5: Host callback return contract mismatch: game::Count");

    // The default host answers is_hosted with true.
    Function any;
    // The qualified name calls the version in the base class even if TestHost overrides it.
    EXPECT_TRUE(host.Host::is_hosted(Script{}, any));
}

TEST(ScriptVm, CallSiteNamesTheNativeCallInProgress) {
    ScriptBuilder s;
    const std::uint32_t probe = s.native("game::Probe", {}, kTypeNone);
    s.function("main", {}, kTypeNone);
    s.enter(0).op(ScriptOp::nop).call(probe).ret(0);
    const Script script = parse_script_image(s.image());
    TestHost host;
    Vm vm(script, host, kLimit, kDepth);
    // The native looks at the machine that is calling it, so it captures vm and can be set only
    // once vm exists. The call instruction is at word 2, after enter and nop.
    host.natives["game::Probe"] = [&](const std::vector<Value>&) -> std::optional<Value> {
        EXPECT_TRUE(vm.call_site().valid);
        EXPECT_EQ(vm.call_site().function->name, "main");
        EXPECT_EQ(vm.call_site().index, 2u);
        return std::nullopt;
    };
    vm.initialize();
    vm.call_entry("main", {});
    EXPECT_FALSE(vm.call_site().valid);
    // An exception thrown by a native must clear the call site just like a normal return, and its
    // text gets the same prefix of function and word as the machine's own errors.
    host.natives["game::Probe"] = [](const std::vector<Value>&) -> std::optional<Value> {
        throw std::runtime_error("native failed");
    };
    EXPECT_EQ(error_of([&] { vm.call_entry("main", {}); }), "main at word 2: native failed");
    EXPECT_FALSE(vm.call_site().valid);
}

TEST(ScriptVm, EnumsCastsAndMembers) {
    ScriptBuilder s;
    const std::uint32_t door =
        s.type(ScriptType{"ToHitSettings", true, std::nullopt, {{"count", kTypeInt}}});
    s.enumeration(ScriptEnum{"Color", false, {{"red", 3}, {"blue", 4}}});
    s.enumeration(ScriptEnum{"BOOL", true, {}});
    s.variable("settings", door, 0, {}, true);
    s.function("main", {kTypeInt}, kTypeInt);
    s.enter(0);
    // Enum types count from 10, so 10 is Color, whose member 1 has the value 4, and 11 is BOOL.
    // BOOL lists no members, so its 4001 can't come from the script's own table.
    s.op(ScriptOp::enum_value, 10, 1)
        .op(ScriptOp::enum_value, 11, 1)
        .op(ScriptOp::add);  // 4 + 4001
    // member_address takes the position in the type list, 0 here, whereas cast below takes the
    // full type number held in door.
    s.global(0).op(ScriptOp::member_address, 0, 0).op(ScriptOp::load).op(ScriptOp::add);  // + 20
    // The cast result is dropped: this step is there to show which values reach the host's cast
    // hook.
    s.arg(1).op(ScriptOp::load).op(ScriptOp::cast, 0, door).op(ScriptOp::drop);
    // A member of the null object gives the word 0 instead of an error, both for structs and for
    // entities. Adding it leaves the sum at 4 + 4001 + 20 = 4025.
    s.push_int(0).op(ScriptOp::member_address, 0, 0).op(ScriptOp::add);  // + 0
    s.push_int(0).op(ScriptOp::entity_member, 0, 0).op(ScriptOp::add);   // + 0
    s.ret(1);
    EngineStruct settings("ToHitSettings", {{"count", kTypeInt, Value{std::uint32_t{20}}}});
    TestHost host;
    host.externals = [&](const ScriptVariable&) -> std::optional<Address> {
        return settings.base_address();
    };
    std::vector<Value> cast_seen;
    host.cast = [&](const ScriptType& t, const Value& v) {
        EXPECT_EQ(t.name, "ToHitSettings");
        cast_seen.push_back(v);
        return true;
    };
    EXPECT_EQ(word_of(run_main(s, host, {Value{std::uint32_t{0}}})), 4u + 4001u + 20u);
    EXPECT_TRUE(cast_seen.empty());  // a null object is never asked about
    // The handle changes nothing in the sum, but it isn't null, so the hook now sees exactly one
    // value.
    EXPECT_EQ(word_of(run_main(s, host, {Value{ObjectHandle{3, 1}}})), 4025u);
    EXPECT_EQ(cast_seen.size(), 1u);

    // A cast that fails gives the word 0; one that holds passes the object on.
    ScriptBuilder c;
    const std::uint32_t t = c.type(ScriptType{"Npc", false, std::nullopt, {}});
    c.function("main", {kTypeInt}, kTypeInt);
    c.enter(0).arg(1).op(ScriptOp::load).op(ScriptOp::cast, 0, t).ret(1);
    // This replaces the hook above. It accepts index 1 only, so one run covers each answer.
    host.cast = [](const ScriptType&, const Value& v) {
        return std::get<ObjectHandle>(v).index == 1;
    };
    const Outcome yes = run_main(c, host, {Value{ObjectHandle{3, 1}}});
    ASSERT_TRUE(yes.result && yes.result->index() == kValueObject);
    EXPECT_EQ(word_of(run_main(c, host, {Value{ObjectHandle{3, 2}}})), 0u);

    // Entity members come from the host; none gives the word 0.
    ScriptBuilder e;
    const std::uint32_t npc = e.type(ScriptType{"Npc", false, std::nullopt, {{"hp", kTypeInt}}});
    e.function("main", {kTypeInt}, kTypeInt);
    // There is no load after entity_member, so main returns the address itself and the test can
    // check its kind.
    e.enter(0)
        .arg(1)
        .op(ScriptOp::load)
        .op(ScriptOp::entity_member, 0, npc - kFirstObjectType)
        .ret(1);
    EngineStruct storage("Entity", {{"hp", kTypeInt, Value{std::uint32_t{5}}}});
    host.member = [&](const ScriptType& type, std::int32_t position,
                      const Value& object) -> std::optional<Address> {
        EXPECT_EQ(type.name, "Npc");
        EXPECT_EQ(position, 0);
        // Object 1 has the member, any other object has none. The second run passes ID 2 to reach
        // that branch.
        if (std::get<RuntimeObjectHandle>(object).id == 1) {
            return Address{0, 0, &storage};
        }
        return std::nullopt;
    };
    const Outcome address = run_main(e, host, {Value{RuntimeObjectHandle{0, 1, 1}}});
    ASSERT_TRUE(address.result && address.result->index() == kValueAddress);
    EXPECT_EQ(word_of(run_main(e, host, {Value{RuntimeObjectHandle{0, 2, 1}}})), 0u);
}

TEST(ScriptVm, GroupsCallOncePerMember) {
    ScriptBuilder s;
    const std::uint32_t note = s.native("game::Note", {kTypeInt, kTypeInt}, kTypeNone);
    s.function("main", {}, kTypeNone);
    s.enter(1);
    // make_group takes the count from the top and then that many members, so pushing 30, 20, 10
    // and then 3 yields the list 10, 20, 30. The address of local 0 waits below for the store.
    s.local(0).push_int(30).push_int(20).push_int(10).push_int(3).op(ScriptOp::make_group);
    s.op(ScriptOp::store);
    // From the top down, group_call finds the group's address, the number of extra values and the
    // values themselves. Its operand is the function index, 2 for visit. Each call gets the member
    // as argument 0 and 7 as argument 1.
    s.push_int(7).push_int(1).local(0).op(ScriptOp::group_call, 2);
    s.ret(1);
    s.function("visit", {kTypeInt, kTypeInt}, kTypeNone);  // (member, extra)
    // visit loads its second argument first, so the member ends on top and becomes argument 0 of
    // the native again.
    s.enter(0).arg(2).op(ScriptOp::load).arg(1).op(ScriptOp::load).call(note).ret(2);
    TestHost host;
    std::vector<Value> members;
    // The hooks keep the list in the test instead of building a real group, so count and access
    // answer from the same values that the machine popped.
    host.group_maker = [&](const std::vector<Value>& list) {
        members = list;
        return Value{ObjectHandle{kGroupObjectKind, 1}};
    };
    host.group_count = [&](const Value&) { return static_cast<std::uint32_t>(members.size()); };
    host.group_at = [&](const Value&, std::uint32_t i) { return members[i]; };
    host.natives["game::Note"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return {};
    };
    EXPECT_EQ(run_main(s, host).error, "");
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(std::get<std::uint32_t>(members[0]), 10u);  // pop order
    ASSERT_EQ(host.call_arguments.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<std::uint32_t>(host.call_arguments[i][0]), 10u * (i + 1));  // the member
        EXPECT_EQ(std::get<std::uint32_t>(host.call_arguments[i][1]), 7u);
    }

    // The callee must take the member plus the passed values.
    s.script().code[s.script().functions[2].entry - 2] = instruction_word(ScriptOp::group_call, 1);
    EXPECT_EQ(run_main(s, host).error, "main at word 17: Script argument count mismatch");
}

// Natives of the scheduler controls, and a native that records ticks.
struct ScheduleFixture {
    ScriptBuilder s;
    std::uint32_t tick = 0, unschedule = 0, reschedule = 0, clear = 0, reset = 0;
    // The natives are declared first and take the lowest function indices. Tests add their own
    // functions afterwards and refer to these by the stored numbers.
    ScheduleFixture() {
        tick = s.native("game::Tick", {kTypeInt}, kTypeNone);
        unschedule = s.native("game::Unschedule", {kTypeInt}, kTypeNone);
        reschedule = s.native("game::Reschedule", {kTypeInt, kTypeFloat}, kTypeNone);
        clear = s.native("game::ClearSchedules", {}, kTypeNone);
        reset = s.native("game::ResetLevel", {}, kTypeNone);
    }
    // later(n) calls game::Tick(n); returns its function index.
    std::uint32_t add_later() {
        const std::uint32_t later = s.function("later", {kTypeInt}, kTypeNone);
        s.enter(0).arg(1).op(ScriptOp::load).call(tick).ret(1);
        return later;
    }
    // game::Tick(n) appends n to ticks.
    std::vector<std::uint32_t> ticks;
    // The hook captures this, so the fixture must stay where it is and outlive the last call that
    // the host can receive.
    void record_ticks(TestHost& host) {
        host.natives["game::Tick"] = [this](const std::vector<Value>& a) -> std::optional<Value> {
            ticks.push_back(std::get<std::uint32_t>(a[0]));
            return {};
        };
    }
};

TEST(ScriptVm, ScheduledCallsRunOnAdvance) {
    ScheduleFixture f;
    ScriptBuilder& s = f.s;
    // later(n) calls game::Tick(n); main schedules later(5) in 0.5 s and
    // later(6) in 1 s and returns the first ID.
    const std::uint32_t later = f.add_later();
    s.function("main", {}, kTypeInt);
    s.enter(0);
    // schedule expects, from the bottom up, the arguments, their count, the function index and the
    // delay in seconds. It leaves the schedule's ID in their place; the first one stays on the
    // stack as main's result.
    s.push_int(5).push_int(1).push_int(static_cast<std::int32_t>(later)).push_float(0.5f);
    s.op(ScriptOp::schedule);
    s.push_int(6).push_int(1).push_int(static_cast<std::int32_t>(later)).push_float(1.0f);
    s.op(ScriptOp::schedule).op(ScriptOp::drop);
    s.ret(0);
    s.function("cancel", {kTypeInt}, kTypeNone);
    s.enter(0).arg(1).op(ScriptOp::load).call(f.unschedule).ret(1);
    s.function("move", {kTypeInt}, kTypeNone);
    // The ID is pushed last and so is argument 0, matching the declared order of ID and then
    // delay.
    s.enter(0).push_float(0.25f).arg(1).op(ScriptOp::load).call(f.reschedule).ret(1);
    s.function("clear", {}, kTypeNone);
    s.enter(0).call(f.clear).ret(0);
    s.function("reset", {}, kTypeNone);
    s.enter(0).call(f.reset).ret(0);

    const Script script = parse_script_image(s.image());
    TestHost host;
    f.record_ticks(host);
    const std::vector<std::uint32_t>& ticks = f.ticks;
    host.natives["game::ResetLevel"] = [](const std::vector<Value>&) -> std::optional<Value> {
        return {};
    };
    // This scheduler is made by the test and handed to the machine, so the test can advance it and
    // look into it directly.
    ScriptScheduler scheduler(ScriptScheduler::kPendingLimit, ScriptScheduler::kCallbackBudget);
    Vm vm(script, host, scheduler, kLimit, kDepth);
    vm.initialize();

    const auto id = std::get<std::uint32_t>(*vm.call_entry("main", {}));
    EXPECT_EQ(id, 1u);
    // advance takes milliseconds and returns how many calls it ran. 499 is one short of the 0.5 s
    // delay; the next step reaches 500, and 500 more reach the second call at 1000.
    EXPECT_EQ(scheduler.advance(499), 0u);
    EXPECT_EQ(scheduler.advance(1), 1u);
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(scheduler.advance(500), 1u);
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{5, 6}));

    // game::Unschedule, game::Reschedule and game::ClearSchedules act by ID.
    const auto first = std::get<std::uint32_t>(*vm.call_entry("main", {}));
    vm.call_entry("cancel", {Value{first}});
    EXPECT_EQ(scheduler.pending().size(), 1u);
    vm.call_entry("move", {Value{first + 1}});
    // The scheduler has advanced 1000 ms by now, so 250 is the time left for the entry and not a
    // point on its clock.
    EXPECT_EQ(scheduler.pending()[0].second, 250);
    EXPECT_EQ(scheduler.advance(250), 1u);
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{5, 6, 6}));
    vm.call_entry("main", {});
    scheduler.schedule(0, [] {});  // by handle: out of the scripts' reach
    vm.call_entry("clear", {});
    // Both script calls are gone and only the entry made by handle remains. The reset below has to
    // leave the same one.
    EXPECT_EQ(scheduler.pending().size(), 1u);
    vm.call_entry("main", {});
    vm.call_entry("reset", {});
    EXPECT_EQ(scheduler.pending().size(), 1u);
    // The machine handles the scheduler controls itself: the native's name never turns up among
    // the calls the host received.
    EXPECT_TRUE(host.calls.end() ==
                std::find(host.calls.begin(), host.calls.end(), "game::Unschedule"));
}

// A machine made without a shared scheduler keeps its own: its calls are
// scheduled there and run when that scheduler advances.
TEST(ScriptVm, OwnSchedulerRunsScheduledCalls) {
    ScheduleFixture f;
    ScriptBuilder& s = f.s;
    const std::uint32_t later = f.add_later();
    s.function("main", {}, kTypeInt);
    s.enter(0);
    s.push_int(7).push_int(1).push_int(static_cast<std::int32_t>(later)).push_float(0.5f);
    s.op(ScriptOp::schedule).ret(0);
    const Script script = parse_script_image(s.image());
    TestHost host;
    f.record_ticks(host);
    const std::vector<std::uint32_t>& ticks = f.ticks;
    Vm vm(script, host, kLimit, kDepth);
    vm.initialize();
    EXPECT_EQ(std::get<std::uint32_t>(*vm.call_entry("main", {})), 1u);
    ASSERT_EQ(vm.scheduler().pending().size(), 1u);
    EXPECT_EQ(vm.scheduler().advance(500), 1u);
    EXPECT_EQ(ticks, (std::vector<std::uint32_t>{7}));
}

TEST(ScriptVm, SchedulerControlsNeedTheirSignatures) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> params;
        std::uint32_t result;
    };
    const std::vector<Case> cases = {
        {"game::Unschedule", {kTypeFloat}, kTypeNone},
        {"game::Unschedule", {kTypeInt}, kTypeInt},
        {"game::Reschedule", {kTypeInt, kTypeInt}, kTypeNone},
        {"game::ClearSchedules", {kTypeInt}, kTypeNone},
    };
    // Each case uses a control's name with a wrong parameter or result type. Matching the name
    // alone isn't enough, and such a function is refused instead of being passed on to the host.
    for (const Case& c : cases) {
        ScriptBuilder s;
        const std::uint32_t control = s.native(c.name, c.params, c.result);
        s.function("main", {}, kTypeNone);
        s.enter(0);
        for (std::size_t i = 0; i < c.params.size(); ++i) {
            s.push_int(1);
        }
        s.call(control).ret(0);
        // Each argument takes a two-word push after enter, so the call is at word 1 + 2n: 3 for
        // one parameter and 5 for two.
        EXPECT_EQ(run_main(s).error, "main at word " + std::to_string(1 + 2 * c.params.size()) +
                                         ": Unsupported scheduler control signature")
            << c.name;
    }
}

// main(x) schedules target(x) with no delay and returns the schedule ID.
struct DeferredFixture {
    ScriptBuilder s;
    std::uint32_t target = 0;
    explicit DeferredFixture(std::uint32_t param_type) {
        // Each table gets one entry, so 100 and 10 name existing types, while 101 and 11 point
        // just past the end of their tables.
        s.type(ScriptType{"Msg", false, std::nullopt, {}});
        s.enumeration(ScriptEnum{"Color", false, {{"red", 1}}});
        const std::uint32_t keep = s.native("game::Keep", {param_type}, kTypeNone);
        // target hands its argument on to the native, so the value that a deferred call delivers
        // can be read from the arguments the host recorded.
        target = s.function("target", {param_type}, kTypeNone);
        s.enter(0).arg(1).op(ScriptOp::load).call(keep).ret(1);
        // main takes kTypeInt whatever target takes. The value is therefore not checked against
        // target's type until the schedule instruction, which makes that instruction the source of
        // the errors.
        s.function("main", {kTypeInt}, kTypeInt);
        s.enter(0)
            .arg(1)
            .op(ScriptOp::load)
            .push_int(1)
            .push_int(static_cast<std::int32_t>(target));
        s.push_float(0.0f).op(ScriptOp::schedule).ret(1);
    }
};

TEST(ScriptVm, DeferredArgumentsByType) {
    struct Case {
        std::uint32_t type;
        std::int32_t mode;  // the host's answer for object types
        Value argument;
        std::string error;
        bool cancelled;
    };
    const Value zero{std::uint32_t{0}};
    const Value text{std::string("t")};
    const Value object{RuntimeObjectHandle{0, 4, 2}};
    // target takes words 0 to 4 and main starts at 5: enter, arg, load, two pushes of two words
    // and the float at 12 leave schedule at 14.
    const std::string at = "main at word 14: ";
    // A null text silently cancels the schedule for kTypeText but is an error for kTypeStrictText.
    // The float argument given as the word 1 fails because those bits are a subnormal. For object
    // types the host's mode decides: 0 and 9 pass the value on unchanged, 3 accepts a group or a
    // null handle, and 4 cancels.
    const std::vector<Case> cases = {
        {kTypeText, 0, zero, "", true},
        {kTypeText, 0, text, "", false},
        {kTypeText, 0, Value{std::uint32_t{3}},
         at + "Schedule requires owned text or a symbolic string reference", false},
        {kTypeStrictText, 0, zero,
         at + "Schedule requires owned text or a symbolic string reference", false},
        {kTypeStrictText, 0, text, "", false},
        {kTypeInt, 0, text, at + "Expected a numeric script word", false},
        {kTypeFloat, 0, Value{std::uint32_t{1}},
         at + "Exceptional VQ3 floating-point semantics are unsupported", false},
        {kTypeFloat, 0, Value{float_bits(2.0f)}, "", false},
        {5, 0, zero, at + "Deferred argument type is unsupported", false},
        {0, 0, zero, at + "Deferred argument type is unsupported", false},
        {10, 0, Value{std::uint32_t{1}}, "", false},
        {11, 0, Value{std::uint32_t{1}}, at + "Enum type index outside script table", false},
        {10, 0, text, at + "Expected a numeric script word", false},
        {101, 0, object, at + "Object type index outside script table", false},
        {100, 0, object, "", false},
        {100, 9, object, "", false},
        {100, 3, Value{ObjectHandle{3, 1}}, "", false},
        {100, 3, Value{ObjectHandle{1, 0}}, "", false},
        {100, 3, Value{ObjectHandle{2, 1}}, at + "Deferred group argument is not a group", false},
        {100, 3, Value{std::uint32_t{8}}, at + "Deferred group argument is not a group", false},
        {100, 4, object, "", true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        DeferredFixture f(c.type);
        TestHost host;
        host.deferred_mode = [&](std::uint32_t) { return c.mode; };
        host.natives["game::Keep"] = [](const std::vector<Value>&) -> std::optional<Value> {
            return {};
        };
        const Script script = parse_script_image(f.s.image());
        Vm vm(script, host, kLimit, kDepth);
        vm.initialize();
        std::optional<Value> id;
        EXPECT_EQ(error_of([&] { id = vm.call_entry("main", {c.argument}); }), c.error) << i;
        if (!c.error.empty()) {
            continue;
        }
        // A cancelled schedule isn't an error. The script receives 0xFFFFFFFF instead of an ID,
        // and nothing is queued.
        EXPECT_EQ(std::get<std::uint32_t>(*id), c.cancelled ? 0xFFFFFFFFu : 1u) << i;
        EXPECT_EQ(vm.scheduler().pending().size(), c.cancelled ? 0u : 1u) << i;
        // The delay is zero, so advancing by 0 ms is enough to run the call. The next checks
        // compare what it delivered with what main was given.
        vm.scheduler().advance(0);
        ASSERT_EQ(host.call_arguments.size(), c.cancelled ? 0u : 1u) << i;
        if (!c.cancelled) {
            EXPECT_EQ(find_value({host.call_arguments[0][0]}, c.argument), 0u) << i;
        }
    }
}

TEST(ScriptVm, DeferredObjectsByIdAndByClone) {
    // Mode 1: the argument travels as its ID and is looked up again when the
    // call runs; 0xFFFFFFFF comes back as the word 0.
    {
        DeferredFixture f(100);
        TestHost host;
        host.deferred_mode = [](std::uint32_t) { return 1; };
        host.object_id = [](const Value& v) {
            return is_null_object(v) ? 0xFFFFFFFFu : std::get<RuntimeObjectHandle>(v).id;
        };
        // The hook puts 77 in the third field, while the test sends 1. Receiving 77 proves that
        // the object was looked up when the call ran and that the handle itself was not carried
        // along.
        host.lookup = [](std::uint32_t id) { return Value{RuntimeObjectHandle{0, id, 77}}; };
        host.natives["game::Keep"] = [](const std::vector<Value>&) -> std::optional<Value> {
            return {};
        };
        const Script script = parse_script_image(f.s.image());
        Vm vm(script, host, kLimit, kDepth);
        vm.initialize();
        vm.call_entry("main", {Value{RuntimeObjectHandle{0, 9, 1}}});
        // The default handle is null, so its ID becomes 0xFFFFFFFF and it arrives as the word 0,
        // without a lookup.
        vm.call_entry("main", {Value{RuntimeObjectHandle{}}});
        EXPECT_EQ(vm.scheduler().advance(0), 2u);
        ASSERT_EQ(host.call_arguments.size(), 2u);
        EXPECT_TRUE(std::get<RuntimeObjectHandle>(host.call_arguments[0][0]) ==
                    (RuntimeObjectHandle{0, 9, 77}));
        EXPECT_EQ(std::get<std::uint32_t>(host.call_arguments[1][0]), 0u);
    }
    // Mode 2: the clone's owner lives exactly as long as the scheduled call.
    {
        DeferredFixture f(100);
        TestHost host;
        host.deferred_mode = [](std::uint32_t) { return 2; };
        // A weak pointer watches the owner without keeping it alive. The hook's own shared pointer
        // ends with the hook, so the owner survives only as long as the scheduled call holds it.
        std::weak_ptr<void> owner_seen;
        host.clone = [&](const Value&) {
            auto owner = std::make_shared<int>(5);
            owner_seen = owner;
            return Host::ScheduledObject{Value{ObjectHandle{7, 1}}, owner};
        };
        host.natives["game::Keep"] = [&](const std::vector<Value>& a) -> std::optional<Value> {
            // The owner must still be alive while the call runs; releasing it just before would
            // leave the clone without its storage. The kind 7 shows that the clone arrives and not
            // the original of kind 5.
            EXPECT_FALSE(owner_seen.expired());
            EXPECT_EQ(std::get<ObjectHandle>(a[0]).kind, 7u);
            return {};
        };
        const Script script = parse_script_image(f.s.image());
        Vm vm(script, host, kLimit, kDepth);
        vm.initialize();
        vm.call_entry("main", {Value{ObjectHandle{5, 5}}});
        EXPECT_FALSE(owner_seen.expired());
        vm.scheduler().advance(0);
        EXPECT_TRUE(owner_seen.expired());
        EXPECT_EQ(host.calls.size(), 1u);

        const auto id =
            std::get<std::uint32_t>(*vm.call_entry("main", {Value{ObjectHandle{5, 5}}}));
        vm.scheduler().unschedule_id(id);
        EXPECT_TRUE(owner_seen.expired());  // released when unscheduled

        // Without an owner nothing would keep the clone alive until the call, so the schedule is
        // refused at once.
        host.clone = [](const Value&) {
            return Host::ScheduledObject{Value{std::uint32_t{0}}, nullptr};
        };
        EXPECT_EQ(error_of([&] {
                      vm.call_entry("main", {Value{ObjectHandle{5, 5}}});
                  }),
                  "main at word 14: Deferred clone has no owner");
    }
    // Object types need a host that knows how to defer them.
    {
        DeferredFixture f(100);
        TestHost host;
        // The host has no deferred_mode hook here, and an object type is then refused rather than
        // passed on unchanged.
        EXPECT_EQ(run_main(f.s, host, {Value{ObjectHandle{5, 5}}}).error,
                  "main at word 14: Deferred object argument type is unsupported");
    }
}

TEST(ScriptVm, ScheduleRefusals) {
    // Varies one part of a schedule at a time; the call with count 1, function 0 and no handler is
    // the one that must succeed.
    auto schedule_error = [](std::int32_t count, std::int32_t function, bool handler) {
        ScriptBuilder s;
        const std::uint32_t target = s.function("target", {kTypeInt}, kTypeNone);
        s.enter(0).ret(1);
        if (handler) {
            // Dispatch entries are normally -1. Any function that has one set expects a receiver
            // or a group, which a deferred call doesn't supply.
            s.script().functions[target].dispatch[2] = 4;
        }
        s.function("main", {}, kTypeInt);
        s.enter(0).push_int(1).push_int(count).push_int(function).push_float(1.0f);
        s.op(ScriptOp::schedule).ret(0);
        return run_main(s).error;
    };
    EXPECT_EQ(schedule_error(1, 0, false), "");
    // The script has two functions, target at 0 and main at 1, so 5 is past the table. -1 has to
    // be caught as well and must not wrap into an index.
    EXPECT_EQ(schedule_error(1, 5, false), "main at word 11: Schedule function index out of range");
    EXPECT_EQ(schedule_error(1, -1, false),
              "main at word 11: Schedule function index out of range");
    EXPECT_EQ(schedule_error(1, 0, true),
              "main at word 11: Deferred receiver/group dispatch metadata is unsupported");
    EXPECT_EQ(schedule_error(2, 0, false), "main at word 11: Schedule argument count mismatch");

    // More arguments than the stack holds.
    ScriptBuilder s;
    s.function("target", {kTypeInt, kTypeInt, kTypeInt}, kTypeNone);
    s.enter(0).ret(3);
    s.function("main", {}, kTypeInt);
    // The count agrees with target's three parameters, but only one value lies below it. The
    // machine has to compare the count with the stack too, or it would pop past the bottom.
    s.enter(0).push_int(1).push_int(3).push_int(0).push_float(1.0f).op(ScriptOp::schedule).ret(0);
    EXPECT_EQ(run_main(s).error, "main at word 11: Schedule argument count mismatch");
}

TEST(ScriptVm, CancelledSchedulePopsEveryArgument) {
    ScriptBuilder s;
    const std::uint32_t target = s.function("target", {kTypeText, kTypeInt}, kTypeNone);
    s.enter(0).ret(2);
    s.function("main", {}, kTypeInt);
    // Stack: 9 (arg 1), 0 (arg 0: the null text cancels), then count,
    // function and delay. After the schedule only its result is left.
    s.enter(0).push_int(9).push_int(0).push_int(2).push_int(static_cast<std::int32_t>(target));
    s.push_float(1.0f).op(ScriptOp::schedule).ret(0);
    // The null text at argument 0 cancels before argument 1 is needed, yet the 9 must still be
    // popped. If it stayed, main would fail with an unbalanced stack at return.
    EXPECT_EQ(word_of(run_main(s)), 0xFFFFFFFFu);
}

TEST(ScriptVm, ScheduledCallOfAFailedMachineIsRefused) {
    // The initializer schedules target() and then fails.
    ScriptBuilder s;
    const std::uint32_t target = s.function("target", {}, kTypeNone);
    s.enter(0).ret(0);
    // The first drop removes the ID that schedule returned and the second finds the stack empty,
    // at word 8. By then target is already queued.
    s.variable(
        "x", kTypeInt, 0,
        {instruction_word(ScriptOp::push_int), 0, instruction_word(ScriptOp::push_int), target,
         instruction_word(ScriptOp::push_float), 0, instruction_word(ScriptOp::schedule),
         instruction_word(ScriptOp::drop), instruction_word(ScriptOp::drop)});
    const Script script = parse_script_image(s.image());
    TestHost host;
    Vm vm(script, host, kLimit, kDepth);
    EXPECT_EQ(error_of([&] { vm.initialize(); }),
              "<initializer:x> at word 8: Operand stack underflow");
    // The queued call outlives the failed initialization, so the check has to be made when it is
    // due. Its error also marks the scheduler as failed.
    EXPECT_EQ(error_of([&] { vm.scheduler().advance(0); }), "Scheduled VM is not initialized");
    EXPECT_TRUE(vm.scheduler().failed());
}

TEST(ScriptVm, AnEndlessZeroDelayChainFailsTheScheduler) {
    ScriptBuilder s;
    s.function("again", {}, kTypeNone);
    // The function queues itself, index 0, with no arguments and no delay. The new call is due
    // within the same advance, so without a budget on callbacks that advance would never return.
    s.enter(0)
        .push_int(0)
        .push_int(0)
        .push_float(0.0f)
        .op(ScriptOp::schedule)
        .op(ScriptOp::drop)
        .ret(0);
    const Script script = parse_script_image(s.image());
    TestHost host;
    Vm vm(script, host, kLimit, kDepth);
    vm.initialize();
    vm.call_entry("again", {});
    EXPECT_EQ(error_of([&] { vm.scheduler().advance(0); }),
              "Script scheduler callback budget reached");
    EXPECT_TRUE(vm.scheduler().failed());
    // The failed state lasts: the machine still runs the entry, but its schedule instruction at
    // word 7 is refused.
    EXPECT_EQ(error_of([&] { vm.call_entry("again", {}); }),
              "again at word 7: Script scheduler previously failed");
}

}  // namespace
}  // namespace tovik
