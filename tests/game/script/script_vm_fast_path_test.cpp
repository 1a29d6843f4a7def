// The machine's fast paths held to the plain ones. It runs some pairs and
// longer runs of neighbouring instructions in one step (a local's address and
// its load, a pushed constant and the arithmetic that takes it, an integer
// comparison and the conditional jump on its result, a frame cell's
// arithmetic stored or compared): each must count, fail and branch exactly as
// its instructions do one by one. A warm machine reuses the
// frames of finished calls and the slots of its operand stack: nothing a
// finished call or a popped value left behind may show through.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

// Small script programs are assembled word by word with ScriptBuilder, parsed into a Script and
// run from main on a Vm, and the outcome is reduced to one comparable string: a returned word or
// text, nothing, or the error with its chain of words. Most of the tests go through run_pairs,
// which builds a new machine for the run; those that need an argument for main, another depth
// limit or several calls on one machine build their own. The limit helpers rerun a program under
// growing instruction limits and compare the stopping word and the count. Expected word numbers
// therefore depend on the exact instruction layout.
struct PairRun {
    // Empty both when the run failed and when main returned no value; error tells the two apart.
    std::optional<Value> result;
    std::string error;
    std::uint64_t executed = 0;
};

// Builds a script, a host and a machine for this run alone, so no frame or stack slot is carried
// over from an earlier run. The depth limit is fixed at 64 calls. Both initialize and the call sit
// inside error_of, so an error from either one ends up in the outcome.
PairRun run_pairs(ScriptBuilder& builder, std::uint64_t limit = 1000000) {
    const Script script = parse_script_image(builder.image());
    TestHost host;
    Vm vm(script, host, limit, 64);
    PairRun outcome;
    outcome.error = error_of([&] {
        vm.initialize();
        outcome.result = vm.call_entry("main", {});
    });
    // Read outside the error_of body, so a run that stopped with an error still reports how many
    // instructions it had counted.
    outcome.executed = vm.executed();
    return outcome;
}

// Turns a run into one string, so that a table of cases can hold values and failures in the same
// column. The error is looked at first, because a failed run has an empty result too and would
// otherwise read as "nothing".
std::string pair_result(const PairRun& r) {
    if (!r.error.empty()) {
        return "error: " + r.error;
    }
    if (!r.result) {
        return "nothing";
    }
    if (const auto* word = std::get_if<std::uint32_t>(&*r.result)) {
        // The word is printed unsigned, whatever type the script gives it: -1 reads "word
        // 4294967295", and a float reads as its bits, so 1.0f is "word 1065353216".
        return "word " + std::to_string(*word);
    }
    if (const auto* text = std::get_if<std::string>(&*r.result)) {
        return "text " + *text;
    }
    return "other";
}

// The program runs to `result` executing `count` instructions; every limit
// that stops it stops it with exactly that many counted and the error
// `where(limit)` + ": VM instruction limit reached", the chain of words of the
// next instruction, inside a pair or run or not.
void expect_every_limit_stops_where(ScriptBuilder (*program)(), std::size_t count,
                                    const std::string& result,
                                    const std::function<std::string(std::size_t)>& where) {
    // The run under the default limit comes first: it proves that count is the program's whole
    // length, which the loop below relies on to know that each smaller limit must stop it.
    ScriptBuilder s = program();
    const PairRun full = run_pairs(s);
    EXPECT_EQ(pair_result(full), result);
    EXPECT_EQ(full.executed, count);
    // A limit of n lets n instructions run, so where(n) has to name the instruction at index n of
    // the execution order. Limit 0 stops before the first one with nothing counted. Limit count is
    // left out, since the program finishes under it.
    for (std::size_t limit = 0; limit < count; ++limit) {
        ScriptBuilder b = program();
        const PairRun r = run_pairs(b, limit);
        EXPECT_EQ(r.error, where(limit) + ": VM instruction limit reached") << limit;
        EXPECT_EQ(r.executed, limit) << limit;
    }
}

// The same for a program whose instructions run in main at `words`, in order.
void expect_every_limit_stops_at_its_word(ScriptBuilder (*program)(),
                                          const std::vector<std::size_t>& words,
                                          const std::string& result) {
    // The limits tried are 0 to words.size() - 1, so the index stays inside the list. The order is
    // that of execution, not of position: a word in a loop appears once for each time it runs.
    expect_every_limit_stops_where(program, words.size(), result, [&](std::size_t limit) {
        return "main at word " + std::to_string(words[limit]);
    });
}

// A straight run through every kind of pair; word positions in comments.
ScriptBuilder every_pair_program() {
    // A pushed constant takes two words, the instruction and its value; the other instructions
    // here take one. That is why the positions skip 3, 8, 11 and so on. Adding or removing an
    // instruction moves the words after it and the list in the test below.
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    s.enter(1);                                               // 0
    s.local(0).push_int(7).op(ScriptOp::store);               // 1, 2, 4
    s.local(0).op(ScriptOp::load);                            // 5, 6: 7
    s.push_int(3).op(ScriptOp::add);                          // 7, 9: 10
    s.push_int(2).op(ScriptOp::sub);                          // 10, 12: 8
    s.push_int(8).push_int(8).op(ScriptOp::le);               // 13, 15, 17
    s.jump_if_false("skipped");                               // 18
    s.push_float(0.5f).push_float(0.25f).op(ScriptOp::fadd);  // 19, 21, 23: 0.75
    s.push_float(2.0f).op(ScriptOp::fsub);                    // 24, 26: -1.25
    s.push_float(4.0f).op(ScriptOp::fmul);                    // 27, 29: -5
    // The 8 left by the integer part has waited under the float work; -5.0 becomes the integer -5
    // and 8 + -5 gives 3. Had the jump at 18 been taken, the result would be 99.
    s.op(ScriptOp::float_to_int).op(ScriptOp::add).ret(1);    // 30, 31, 32: 3
    s.label("skipped").push_int(99).ret(1);
    return s;
}

TEST(ScriptVmPairs, EveryInstructionOfAPairCountsAgainstTheLimit) {
    const std::vector<std::size_t> words = {0,  1,  2,  4,  5,  6,  7,  9,  10, 12, 13, 15,
                                            17, 18, 19, 21, 23, 24, 26, 27, 29, 30, 31, 32};
    expect_every_limit_stops_at_its_word(every_pair_program, words, "word 3");
}

// The expected word is that of the instruction at fault, which may be the first or a later one of
// a pair. A bad address is reported at the address instruction, not at its load; a bad operand is
// reported at the arithmetic or the comparison, not at the push before it.
TEST(ScriptVmPairs, APairFailsAtTheWordOfTheInstructionThatFails) {
    const std::string numeric = "Expected a numeric script word";
    const std::string exceptional = "Exceptional VQ3 floating-point semantics are unsupported";
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> body;  // after enter, at word 1
        std::string error;
    };
    // push_string takes a single word, its string index being packed into the instruction, so what
    // follows it starts at word 2. A constant pushed there fills words 2 and 3 and the operation
    // lands on word 4.
    auto text = [](ScriptBuilder& s) { s.op(ScriptOp::push_string, s.string("a")); };
    const std::vector<Case> cases = {
        {"add of a constant to text",
         [&](ScriptBuilder& s) {
             text(s);
             s.push_int(1).op(ScriptOp::add);
         },
         "main at word 4: " + numeric},
        {"sub of a constant from nothing",
         [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::sub); },
         "main at word 3: Operand stack underflow"},
        {"fadd to infinity's bits",
         [](ScriptBuilder& s) { s.push_int(0x7F800000).push_float(1.0f).op(ScriptOp::fadd); },
         "main at word 5: " + exceptional},
        {"fadd to a subnormal",
         [](ScriptBuilder& s) { s.push_int(1).push_float(1.0f).op(ScriptOp::fadd); },
         "main at word 5: " + exceptional},
        {"fadd of a NaN constant",
         [](ScriptBuilder& s) { s.push_float(1.0f).push_int(0x7FC00000).op(ScriptOp::fadd); },
         "main at word 5: " + exceptional},
        {"fmul past the largest float",
         [](ScriptBuilder& s) { s.push_float(3.0e38f).push_float(10.0f).op(ScriptOp::fmul); },
         "main at word 5: " + exceptional},
        {"fsub into the subnormals",
         [](ScriptBuilder& s) {
             // The two operands are normal floats, but they differ by 2^-149, the smallest
             // subnormal. The subtraction is exact, so it is the size of the result, not a
             // rounding, that makes it exceptional.
             s.push_float(0x1.000002p-126f).push_float(0x1.0p-126f).op(ScriptOp::fsub);
         },
         "main at word 5: " + exceptional},
        {"fadd of a constant to text",
         [&](ScriptBuilder& s) {
             text(s);
             s.push_float(1.0f).op(ScriptOp::fadd);
         },
         "main at word 4: " + numeric},
        {"comparison of text",
         [&](ScriptBuilder& s) {
             text(s);
             s.push_int(1).op(ScriptOp::lt).jump_if_false("end");
         },
         "main at word 4: " + numeric},
        {"comparison of one value",
         [](ScriptBuilder& s) { s.push_int(1).op(ScriptOp::ge).jump_if_false("end"); },
         "main at word 3: Operand stack underflow"},
        {"load of a local outside the frame",
         [](ScriptBuilder& s) { s.local(2).op(ScriptOp::load); },
         "main at word 1: Local address outside frame"},
        {"load of an argument outside the frame",
         [](ScriptBuilder& s) { s.arg(1).op(ScriptOp::load_float); },
         "main at word 1: Argument address outside frame"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        s.function("main", {}, kTypeInt);
        s.enter(1);
        c.body(s);
        // The shared tail gives the jumps to "end" a target and keeps main complete. No case is
        // expected to reach it, because its error comes earlier; if one did, the error would be
        // empty and the comparison would fail.
        s.label("end").push_int(0).ret(1);
        EXPECT_EQ(run_pairs(s).error, c.error) << c.what;
    }
}

// Besides plain values, these cases jump into the middle of a pair. The second instruction must
// then run alone on what is already on the stack, without the first one that stands before it in
// the code.
TEST(ScriptVmPairs, PairsGiveTheValuesOfTheirInstructions) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> build;  // declares main
        std::string result;
    };
    const std::vector<Case> cases = {
        {"text local through a load",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeText);
             s.enter(1).local(0).op(ScriptOp::push_string, s.string("hello"));
             s.op(ScriptOp::store).local(0).op(ScriptOp::load).ret(1);
         },
         "text hello"},
        {"argument through a load, a constant added",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(0).push_int(41).call(1).ret(0);
             s.function("helper", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).ret(1);
         },
         "word 42"},
        {"branch to the load of a pair",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(1).local(0).push_int(42).op(ScriptOp::store);
             // The jump skips the second address and lands on the load, which must take the
             // address pushed before the jump.
             s.local(0).jump("load").local(0).label("load").op(ScriptOp::load).ret(1);
         },
         "word 42"},
        {"branch to the add of a pair",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             // The stack holds 5 and 6 when the jump lands on the add, so the sum is 11. Running
             // the pair from its start would push 100 as well and give 106.
             s.enter(0).push_int(5).push_int(6).jump("add");
             s.push_int(100).label("add").op(ScriptOp::add).ret(0);
         },
         "word 11"},
        {"branch to the conditional jump of a pair",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(0).push_int(0).jump("test");
             // The 0 pushed before the jump is the condition here. The comparison 1 < 2 is
             // skipped; if it ran, its true result would lead to the first return and give 1
             // instead of 2.
             s.push_int(1).push_int(2).op(ScriptOp::lt).label("test").jump_if_false("no");
             s.push_int(1).ret(0);
             s.label("no").push_int(2).ret(0);
         },
         "word 2"},
        {"backward conditional jump of a pair",
         [](ScriptBuilder& s) {
             // i = 0; do i = i + 1 while !(i >= 3): the pair's jump goes back.
             s.function("main", {}, kTypeInt);
             s.enter(1).local(0).push_int(0).op(ScriptOp::store);
             s.label("top").local(0).local(0).op(ScriptOp::load).push_int(1);
             s.op(ScriptOp::add).op(ScriptOp::store);
             s.local(0).op(ScriptOp::load).push_int(3).op(ScriptOp::ge).jump_if_false("top");
             s.local(0).op(ScriptOp::load).ret(1);
         },
         "word 3"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        c.build(s);
        EXPECT_EQ(pair_result(run_pairs(s)), c.result) << c.what;
    }
}

// The edges make sums and differences wrap and put the operands of a comparison as far apart as
// they can be. A comparison made from the sign of a wrapped difference would go wrong here: the
// minimum minus 1 wraps to 2147483647, which is positive, although the minimum is less than 1.
TEST(ScriptVmPairs, IntegerPairsOverTheEdgesOfTheRange) {
    const std::vector<std::int32_t> edges = {std::numeric_limits<std::int32_t>::min(), -1, 0, 1,
                                             std::numeric_limits<std::int32_t>::max()};
    for (const std::int32_t a : edges) {
        for (const std::int32_t b : edges) {
            for (const ScriptOp op : {ScriptOp::gt, ScriptOp::ge, ScriptOp::lt, ScriptOp::le}) {
                const bool expected = op == ScriptOp::gt   ? a > b
                                      : op == ScriptOp::ge ? a >= b
                                      : op == ScriptOp::lt ? a < b
                                                           : a <= b;
                // Paired with the jump, and alone with its result returned.
                ScriptBuilder paired;
                // With the jump next to it the comparison's result is used up at once and shows
                // only in which return is reached. In the second program the result itself is
                // returned, so it must be exactly the word 1 or 0.
                paired.function("main", {}, kTypeInt);
                paired.enter(0).push_int(a).push_int(b).op(op).jump_if_false("no");
                paired.push_int(1).ret(0).label("no").push_int(0).ret(0);
                ScriptBuilder alone;
                alone.function("main", {}, kTypeInt);
                alone.enter(0).push_int(a).push_int(b).op(op).ret(0);
                const std::string want = expected ? "word 1" : "word 0";
                EXPECT_EQ(pair_result(run_pairs(paired)), want)
                    << a << " " << static_cast<int>(op) << " " << b;
                EXPECT_EQ(pair_result(run_pairs(alone)), want)
                    << a << " " << static_cast<int>(op) << " " << b;
            }
            for (const ScriptOp op : {ScriptOp::add, ScriptOp::sub}) {
                // Unsigned arithmetic wraps modulo 2^32, while signed overflow is undefined in C++
                // and could not serve as a reference. Minimum plus -1 is 0x80000000 + 0xFFFFFFFF,
                // which wraps to 2147483647.
                const auto ua = static_cast<std::uint32_t>(a);
                const auto ub = static_cast<std::uint32_t>(b);
                ScriptBuilder s;
                s.function("main", {}, kTypeInt);
                s.enter(0).push_int(a).push_int(b).op(op).ret(0);
                EXPECT_EQ(pair_result(run_pairs(s)),
                          "word " + std::to_string(op == ScriptOp::add ? ua + ub : ua - ub))
                    << a << " " << static_cast<int>(op) << " " << b;
            }
        }
    }
}

// The float result of a op b as the machine must give it, or "exceptional":
// the single-precision rounding of the exact result, which must be zero or
// normal. Computed with the thread's default controls.
std::string reference_pair_float(ScriptOp op, float a, float b) {
    // The product of two floats needs at most 48 significant bits and fits a double's 53, so it is
    // exact. A sum may already be rounded as a double, but 53 bits are at least twice 24 plus 2,
    // enough for the second rounding to give the same float as rounding once.
    const double x = a;
    const double y = b;
    const double exact = op == ScriptOp::fadd ? x + y : op == ScriptOp::fsub ? x - y : x * y;
    const auto rounded = static_cast<float>(exact);
    // The test is on the rounded float, not on the double. 2^-126 times 2^-126 is 2^-252, which
    // rounds to zero and is an ordinary result, while 2^-126 times 0.5 stays a subnormal and is
    // exceptional.
    if (!std::isfinite(rounded) || std::fpclassify(rounded) == FP_SUBNORMAL) {
        return "exceptional";
    }
    return "word " + std::to_string(std::bit_cast<std::uint32_t>(rounded));
}

// Only the floating-point error at the expected word becomes "exceptional". The same error at
// another word, or any other error, keeps its full text and so cannot match the reference by
// accident.
std::string pair_float_outcome(const PairRun& r, std::size_t word) {
    if (r.error == "main at word " + std::to_string(word) +
                       ": Exceptional VQ3 floating-point semantics are unsupported") {
        return "exceptional";
    }
    return pair_result(r);
}

// Random operands from the whole range and from near the ends of the normal
// range, where results overflow or fall into the subnormals.
std::vector<std::uint32_t> random_pair_float_words(std::mt19937& rng, std::size_t count) {
    // The fixed words come first: both zeros, 1.0, the smallest normal float with either sign and
    // the largest float. Random draws would hardly ever hit these.
    std::vector<std::uint32_t> words = {0,
                                        0x80000000u,
                                        float_bits(1.0f),
                                        float_bits(0x1.0p-126f),
                                        float_bits(-0x1.0p-126f),
                                        float_bits(0x1.fffffep127f)};
    std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
    // Exponents run from 1 to 254. Field 0 (zeros and subnormals) and field 255 (infinities and
    // NaNs) are left out, so the drawn operands are normal floats and an exceptional outcome comes
    // from the result, not from an operand.
    std::uniform_int_distribution<std::uint32_t> any_exponent(1, 254);
    // Small exponents make products fall below the normal range and differences of close values
    // land in the subnormals; the large ones below make products overflow. With field 230 on both
    // sides each factor is at least 2^103, so the product is at least 2^206, far past the largest
    // float.
    std::uniform_int_distribution<std::uint32_t> low_exponent(1, 24);
    std::uniform_int_distribution<std::uint32_t> high_exponent(230, 254);
    std::uniform_int_distribution<std::uint32_t> choice(0, 2);
    // The fixed words count towards the size, so a count of six or less gives just those six.
    while (words.size() < count) {
        const std::uint32_t kind = choice(rng);
        const std::uint32_t exponent = kind == 0   ? any_exponent(rng)
                                       : kind == 1 ? low_exponent(rng)
                                                   : high_exponent(rng);
        // The word is put together from sign bit 31, exponent bits 23 to 30 and the 23 mantissa
        // bits below. Sign 0, exponent 127 and mantissa 0 would give 0x3F800000, which is 1.0f.
        const std::uint32_t sign = (rng() & 1u) << 31;
        words.push_back(sign | (exponent << 23) | mantissa(rng));
    }
    return words;
}

void check_random_pair_floats() {
    // The seed is fixed, so a failure comes back on the next run. The generator's sequence is set
    // by the C++ standard but the distributions' algorithms are not, so another standard library
    // may draw other words.
    std::mt19937 rng(20261217);
    const std::vector<std::uint32_t> a_words = random_pair_float_words(rng, 300);
    const std::vector<std::uint32_t> b_words = random_pair_float_words(rng, 300);
    for (std::size_t i = 0; i < a_words.size(); ++i) {
        // The operands travel as integers with the float's bits, because push_int takes a signed
        // value. The cast keeps the bits: 0x80000000 becomes the minimum integer and is still
        // negative zero to the machine.
        const auto a = static_cast<std::int32_t>(a_words[i]);
        // 7 and 300 share no factor, so each word of the second list is used exactly once. The
        // step also keeps the fixed words apart: only index 0 pairs two of them, zero with zero,
        // while the first list's indices 1 to 5 meet the words at 7 to 35.
        const auto b = static_cast<std::int32_t>(b_words[(i * 7) % b_words.size()]);
        for (const ScriptOp op : {ScriptOp::fadd, ScriptOp::fsub, ScriptOp::fmul}) {
            std::string want;
            {
                // The reference is taken without the caller's controls.
                const ScopedFpControl plain(current_fp_control() &
                                            ~std::uint64_t{kFlushToZero | kDenormalsAreZero});
                want = reference_pair_float(op, std::bit_cast<float>(a), std::bit_cast<float>(b));
            }
            // The constant and the operation paired (op at word 5).
            ScriptBuilder paired;
            paired.function("main", {}, kTypeInt);
            paired.enter(0).push_int(a).push_int(b).op(op).ret(0);
            // The second operand loaded from a local, so the operation runs
            // alone (op at word 9).
            ScriptBuilder alone;
            alone.function("main", {}, kTypeInt);
            alone.enter(1).local(0).push_int(b).op(ScriptOp::store);
            alone.push_int(a).local(0).op(ScriptOp::load).op(op).ret(1);
            EXPECT_EQ(pair_float_outcome(run_pairs(paired), 5), want)
                << static_cast<int>(op) << " " << a_words[i] << " " << b;
            EXPECT_EQ(pair_float_outcome(run_pairs(alone), 9), want)
                << static_cast<int>(op) << " " << a_words[i] << " " << b;
        }
    }
}

TEST(ScriptVmPairs, RandomFloatPairsMatchTheSingleInstructions) {
    check_random_pair_floats();
}

TEST(ScriptVmPairs, RandomFloatPairsMatchUnderFlushToZero) {
    // Sets both flushing bits for the whole check, the machine's runs included. The expected
    // outcomes are the same as in the test above: a subnormal result must still be refused, not
    // quietly flushed to zero.
    const ScopedFpControl game_thread(current_fp_control() | kFlushToZero | kDenormalsAreZero);
    check_random_pair_floats();
}

// Longer runs: a frame cell's arithmetic with another cell or a constant,
// pushed, stored through a frame address pushed before it, or compared for a
// conditional jump; a constant's arithmetic stored through the address below.
// A straight program through each of them, with none of its jumps taken.
ScriptBuilder every_run_program() {
    // Results wait on the operand stack while later runs work above them: the 56 made early stays
    // there through the comparisons and the float work until the last additions. A run that left a
    // value too many, or took one, would therefore show in the final sum or at the return.
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    s.enter(3);
    s.local(0).push_int(5).op(ScriptOp::store);  // a = 5
    s.local(1).push_int(7).op(ScriptOp::store);  // b = 7
    // c = a + 3; c = c * b
    s.local(2).local(0).op(ScriptOp::load).push_int(3).op(ScriptOp::add).op(ScriptOp::store);
    s.local(2).local(2).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::mul);
    s.op(ScriptOp::store);
    // c - a, b - 2, added: 51 + 5
    s.local(2).op(ScriptOp::load).local(0).op(ScriptOp::load).op(ScriptOp::sub);
    // c is 56, so c - a is 51 and b - 2 is 5; their sum 56 is what stays on the stack.
    s.local(1).op(ScriptOp::load).push_int(2).op(ScriptOp::sub).op(ScriptOp::add);
    // a < b, a >= 5, a <= b, b > a: none jumps
    s.local(0).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::lt);
    s.jump_if_false("skipped");
    // a is exactly 5 here, so this comparison holds only through its equal case.
    s.local(0).op(ScriptOp::load).push_int(5).op(ScriptOp::ge).jump_if_false("skipped");
    s.local(0).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::le);
    s.jump_if_false("skipped");
    s.local(1).op(ScriptOp::load).local(0).op(ScriptOp::load).op(ScriptOp::gt);
    s.jump_if_false("skipped");
    // b = 4 + 10 through the address below the sum
    s.local(1).push_int(4).push_int(10).op(ScriptOp::add).op(ScriptOp::store);
    // a = 0.5; a = a * 4.0; a - 1.0 pushed; a + a pushed; a = a - 1.0
    s.local(0).push_float(0.5f).op(ScriptOp::store_float);
    // The cell is both the operand and the target: 0.5 * 4.0 is stored back as 2.0. The address
    // pushed first must survive below the product until the store takes it.
    s.local(0).local(0).op(ScriptOp::load_float).push_float(4.0f).op(ScriptOp::fmul);
    s.op(ScriptOp::store_float);
    s.local(0).op(ScriptOp::load_float).push_float(1.0f).op(ScriptOp::fsub);
    s.local(0).op(ScriptOp::load_float).local(0).op(ScriptOp::load_float).op(ScriptOp::fadd);
    s.op(ScriptOp::fadd).op(ScriptOp::float_to_int);  // 1 + 4 -> 5
    // This reads the 2.0 stored above and leaves 1.0 in the cell, so the two lines before it have
    // to come first: they still need 2.0.
    s.local(0).local(0).op(ScriptOp::load_float).push_float(1.0f).op(ScriptOp::fsub);
    s.op(ScriptOp::store_float);
    // 56 + 5 + b (14) + a (1.0 as an integer)
    s.op(ScriptOp::add).local(1).op(ScriptOp::load).op(ScriptOp::add);
    // The sum ends as 56 + 5 = 61, then 61 + 14 = 75, then 75 + 1 = 76, the result the limit test
    // expects. ret(3) matches the three locals of enter(3).
    s.local(0).op(ScriptOp::load_float).op(ScriptOp::float_to_int).op(ScriptOp::add).ret(3);
    // Reached only by a jump that should not be taken, where the 99 shows it.
    s.label("skipped").push_int(99).ret(3);
    return s;
}

// The words of the instructions up to the first return, in order.
std::vector<std::size_t> straight_words(ScriptBuilder& s) {
    // Lists words in code order, which equals execution order only for a program that starts at
    // word 0, takes no jump and makes no call. A program with a loop or a call needs its order
    // written out by hand, as in the tests further down.
    const Script script = parse_script_image(s.image());
    const InstructionStarts starts = decode_instructions(script.code);
    std::vector<std::size_t> words;
    for (std::size_t pc = 0; pc < script.code.size(); ++pc) {
        // The words holding pushed constants are passed over. This also protects the test for ret
        // below, since a constant's low 16 bits could happen to equal that opcode.
        if (starts.is_start(pc)) {
            words.push_back(pc);
            if ((script.code[pc] & 0xFFFFu) == static_cast<std::uint32_t>(ScriptOp::ret)) {
                break;
            }
        }
    }
    return words;
}


// A run of up to six instructions must still fail at the one instruction to blame and produce what
// the separate steps would. Here the cases vary what can go wrong in each position: the address
// below, the operand cells, the arithmetic and the store.
TEST(ScriptVmRuns, ARunGivesWhatItsInstructionsGiveOneByOne) {
    const std::string numeric = "Expected a numeric script word";
    const std::string exceptional = "Exceptional VQ3 floating-point semantics are unsupported";
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> body;  // main() -> int after enter(2), at word 1
        std::string outcome;
    };
    // Puts text in a cell that the arithmetic then reads or overwrites. When it comes first it
    // fills words 1 to 3, so the code after it starts at word 4.
    auto text_in = [](ScriptBuilder& s, int local) {
        s.local(local).op(ScriptOp::push_string, s.string("t")).op(ScriptOp::store);  // 3 words
    };
    const std::vector<Case> cases = {
        {"a stored sum of text and a constant fails at the sum",
         [&](ScriptBuilder& s) {
             text_in(s, 0);  // words 1 to 3
             s.local(1).local(0).op(ScriptOp::load).push_int(1).op(ScriptOp::add);  // add at 9
             s.op(ScriptOp::store).local(1).op(ScriptOp::load).ret(2);
         },
         "error: main at word 9: " + numeric},
        {"a sum stored over text replaces the text",
         [&](ScriptBuilder& s) {
             text_in(s, 1);
             s.local(0).push_int(2).op(ScriptOp::store);
             // The target cell holds text when the store comes, and 2 + 2 must replace it
             // entirely: the load afterwards gives the word 4.
             s.local(1).local(0).op(ScriptOp::load).local(0).op(ScriptOp::load);
             s.op(ScriptOp::add).op(ScriptOp::store).local(1).op(ScriptOp::load).ret(2);
         },
         "word 4"},
        {"a pushed product of a cell outside the frame fails at its address",
         [](ScriptBuilder& s) {
             s.local(0).op(ScriptOp::load).local(5).op(ScriptOp::load);  // local(5) at 3
             s.op(ScriptOp::mul).ret(2);
         },
         "error: main at word 3: Local address outside frame"},
        {"a stored sum through an address outside the frame fails at that address",
         [](ScriptBuilder& s) {
             // The bad address is pushed first, so it fails before the sum is made, even though it
             // is needed only by the store at the end.
             s.local(4).local(0).op(ScriptOp::load).push_int(1).op(ScriptOp::add);
             s.op(ScriptOp::store).push_int(0).ret(2);
         },
         "error: main at word 1: Local address outside frame"},
        {"a comparison of text with a cell fails at the comparison",
         [&](ScriptBuilder& s) {
             text_in(s, 0);
             s.local(0).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::lt);  // lt at 8
             s.jump_if_false("end").push_int(1).ret(2);
         },
         "error: main at word 8: " + numeric},
        {"a comparison of a cell and a constant that jumps",
         [](ScriptBuilder& s) {
             // A local starts at zero and 0 > 0 is false, so the jump goes to the shared tail,
             // which returns 0. Falling through would return 1.
             s.local(0).op(ScriptOp::load).push_int(0).op(ScriptOp::gt).jump_if_false("end");
             s.push_int(1).ret(2);
         },
         "word 0"},
        {"a float product past the largest float fails at the product",
         [](ScriptBuilder& s) {
             s.local(0).push_float(3.0e38f).op(ScriptOp::store_float);  // words 1 to 4
             s.local(0).op(ScriptOp::load_float).push_float(10.0f).op(ScriptOp::fmul);  // fmul at 9
             s.op(ScriptOp::float_to_int).ret(2);
         },
         "error: main at word 9: " + exceptional},
        {"a float difference of a cell with itself is zero",
         [](ScriptBuilder& s) {
             s.local(0).push_float(2.5f).op(ScriptOp::store_float);
             // The cell is read twice and 2.5 - 2.5 must give positive zero, whose bits are the
             // word 0. Negative zero would read as 2147483648.
             s.local(1).local(0).op(ScriptOp::load_float).local(0).op(ScriptOp::load_float);
             s.op(ScriptOp::fsub).op(ScriptOp::store_float);
             s.local(1).op(ScriptOp::load_float).ret(2);
         },
         "word 0"},
        {"a float cell holding infinity's bits fails at the sum",
         [](ScriptBuilder& s) {
             // The integer store and load carry the bits of infinity without complaint; it is the
             // fadd at word 9 that refuses them.
             s.local(0).push_int(0x7F800000).op(ScriptOp::store);  // words 1 to 4
             s.local(0).op(ScriptOp::load).local(0).op(ScriptOp::load).op(ScriptOp::fadd);  // at 9
             s.ret(2);
         },
         "error: main at word 9: " + exceptional},
        {"a constant's sum stored through a value that is no address",
         [](ScriptBuilder& s) {
             // The addition itself is valid and gives 5. Only the store then finds the plain word
             // 1 where an address should be, so the error belongs to word 8 and not to the add.
             s.push_int(1).push_int(2).push_int(3).op(ScriptOp::add);  // add at 7
             s.op(ScriptOp::store).push_int(0).ret(2);                 // store at 8
         },
         "error: main at word 8: Store requires an address"},
        {"a constant's sum of text stored through an address",
         [](ScriptBuilder& s) {
             s.local(0).op(ScriptOp::push_string, s.string("t")).push_int(3);
             s.op(ScriptOp::add).op(ScriptOp::store).push_int(0).ret(2);  // add at 5
         },
         "error: main at word 5: " + numeric},
        {"a branch to the arithmetic of a stored run",
         [](ScriptBuilder& s) {
             s.local(0).push_int(40).op(ScriptOp::store);
             // The stack holds the target address, 40 and 2 when the jump lands on the add. The
             // add and the store must finish the work from there, leaving 42 in the cell, without
             // the skipped 100.
             s.local(0).local(0).op(ScriptOp::load).push_int(2).jump("sum");
             s.push_int(100).label("sum").op(ScriptOp::add).op(ScriptOp::store);
             s.local(0).op(ScriptOp::load).ret(2);
         },
         "word 42"},
        {"a branch to the comparison of a run",
         [](ScriptBuilder& s) {
             // The comparison takes the pushed 3 and 4, not the cell and the 9 that stand before
             // it in the code. 3 > 4 is false, so the jump leads to the tail and 0.
             s.push_int(3).push_int(4).jump("test");
             s.local(0).op(ScriptOp::load).push_int(9);
             s.label("test").op(ScriptOp::gt).jump_if_false("end");
             s.push_int(1).ret(2);
         },
         "word 0"},
        {"a constant's sum stored through a frame address",
         [](ScriptBuilder& s) {
             s.local(1).push_int(6).push_int(7).op(ScriptOp::add).op(ScriptOp::store);
             s.local(1).op(ScriptOp::load).ret(2);
         },
         "word 13"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        s.function("main", {}, kTypeInt);
        s.enter(2);
        c.body(s);
        // Cases whose jump is taken land here and return 0, while those that fall through return 1
        // of their own. ret(2) matches the enter(2) above.
        s.label("end").push_int(0).ret(2);
        EXPECT_EQ(pair_result(run_pairs(s)), c.outcome) << c.what;
    }
}

TEST(ScriptVmRuns, ARunThatWouldPassTheStackLimitStopsAtTheInstructionThatPasses) {
    // Each turn leaves one value more: the local's address, its load, the
    // constant (which passes the limit at 65537 values) and the sum.
    ScriptBuilder s;
    // The jump goes back behind the enter, so the frame is entered once and only the operand stack
    // grows.
    s.function("main", {}, kTypeNone);
    s.enter(1).label("again").local(0).op(ScriptOp::load).push_int(1).op(ScriptOp::add);
    s.jump("again");
    const PairRun r = run_pairs(s, ~std::uint64_t{0});
    EXPECT_EQ(r.error, "main at word 3: Operand stack limit reached");
    // The count is the enter, 65535 whole turns of five instructions, then the address, the load
    // and the push that fails. The failing push is counted, unlike an instruction held back by the
    // instruction limit. After 65535 turns the address brings the stack to 65536 values, which is
    // still allowed; the constant would be the next.
    EXPECT_EQ(r.executed, 1u + 65535u * 5u + 3u);
}

TEST(ScriptVmRuns, AValueReturnedOnTheStackKeepsTheReturnRules) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> callee;  // f() -> int, from word 6
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"a value under the result", [](ScriptBuilder& s) { s.enter(0).push_int(1).push_int(2).ret(0); },
         "error: main at word 1: f at word 11: Unbalanced operand stack at return"},
        {"a cleanup one short", [](ScriptBuilder& s) { s.enter(1).push_int(1).ret(0); },
         "error: main at word 1: f at word 9: Return cleanup does not match frame size"},
        {"nothing to return", [](ScriptBuilder& s) { s.enter(0).ret(0); },
         "error: main at word 1: f at word 7: Operand stack underflow"},
        {"text returned through two calls",
         [](ScriptBuilder& s) { s.enter(0).op(ScriptOp::push_string, s.string("t")).ret(0); },
         "text t"},
        {"a word returned", [](ScriptBuilder& s) { s.enter(0).push_int(8).ret(0); }, "word 8"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        // The return type is chosen by the case's name: one that starts with "text" declares both
        // functions as returning text, the others as returning an integer. Renaming a case can
        // therefore change the program it builds.
        const bool text = std::string(c.what).starts_with("text");
        s.function("main", {}, text ? kTypeText : kTypeInt);
        // The push and drop after the call work on the slot just above the returned value, which
        // must still be there for main's own return. These instructions fill words 0 to 5, which
        // puts the callee at word 6.
        s.enter(0).call(1).push_int(0).op(ScriptOp::drop).ret(0);  // call at 1
        s.function("f", {}, text ? kTypeText : kTypeInt);
        c.callee(s);
        EXPECT_EQ(pair_result(run_pairs(s)), c.outcome) << c.what;
    }
}

TEST(ScriptVmReuse, CallsDeeperThanTheKeptFramesRunInFramesOfTheirOwn) {
    // down(n) = n == 0 ? 0 : down(n - 1) + 1, past the 64 frames a machine
    // keeps, twice, with a text local in each frame left for the next turn.
    ScriptBuilder s;
    s.function("main", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).call(1).op(ScriptOp::drop);
    s.arg(1).op(ScriptOp::load).call(1).ret(1);
    s.function("down", {kTypeInt}, kTypeInt);
    // Adding 0 to the fresh local checks that it is a number. If the text stored on the next line
    // by an earlier call were still in a reused frame, this add would fail with a numeric error.
    s.enter(1).local(0).op(ScriptOp::load).push_int(0).op(ScriptOp::add).op(ScriptOp::drop);
    s.local(0).op(ScriptOp::push_string, s.string("left")).op(ScriptOp::store);
    s.arg(1).op(ScriptOp::load).push_int(0).op(ScriptOp::eq);
    s.jump_if_false("more").push_int(0).ret(2);
    s.label("more").arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::sub);
    s.call(1).push_int(1).op(ScriptOp::add).ret(2);
    const Script script = parse_script_image(s.image());
    TestHost host;
    // The depth limit of 200 has to cover the deepest turn: main and the calls of down for 150 to
    // 0 make 152 frames.
    Vm vm(script, host, 1000000, 200);
    vm.initialize();
    // Depth 150 goes past the kept frames, 30 stays within them, and the second 150 goes past them
    // again after both kinds have been used. One machine serves the three calls, so leftovers of
    // one turn would meet the next.
    for (const std::uint32_t depth : {150u, 30u, 150u}) {
        const std::optional<Value> result = vm.call_entry("main", {Value{depth}});
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(std::get<std::uint32_t>(*result), depth);
        EXPECT_EQ(vm.call_depth(), 0u);
    }
}

TEST(ScriptVmReuse, FinishedCallsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> build;  // declares main first
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"a local starts at zero after a call that left text in it",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(0).call(1).op(ScriptOp::drop).call(1).ret(0);
             s.function("f", {}, kTypeInt);
             // The value loaded before the text is stored stays on the stack as the call's result.
             // The second call's result is thus the starting value of its local, which must be 0
             // although the first call left text in it.
             s.enter(1).local(0).op(ScriptOp::load);
             s.local(0).op(ScriptOp::push_string, s.string("left")).op(ScriptOp::store);
             s.ret(1);
         },
         "word 0"},
        {"a call without arguments after one with an argument",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             // The call of g gives its frame one argument. The call of h comes at the same depth
             // without any, so arg(1) must be refused there even though the 7 was in place a
             // moment before.
             s.enter(0).push_int(7).call(1).op(ScriptOp::drop).call(2).ret(0);
             s.function("g", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
             s.function("h", {}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).ret(0);  // arg(1) at word 12
         },
         "error: main at word 5: h at word 12: Argument address outside frame"},
        {"a call that never enters its frame after one that did",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             // The first callee enters a frame with one local; the second loads local(0) without
             // any enter. It has no locals of its own, so the address must fail instead of finding
             // the first callee's text.
             s.enter(0).call(1).call(2).ret(0);
             s.function("f", {}, kTypeNone);
             s.enter(1).local(0).op(ScriptOp::push_string, s.string("left"));
             s.op(ScriptOp::store).ret(1);
             s.function("k", {}, kTypeInt);
             s.local(0).op(ScriptOp::load).ret(0);  // local(0) at word 9
         },
         "error: main at word 2: k at word 9: Local address outside frame"},
        {"a frame entered twice in a reused frame is still refused",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeNone);
             s.enter(0).call(1).call(1).ret(0);
             s.function("f", {}, kTypeNone);
             s.enter(2).ret(2);
         },
         "nothing"},
        {"a word pushed where text was popped",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             // The number goes into the slot the dropped text had and must replace both its value
             // and its kind; the next case does the same the other way round.
             s.enter(0).op(ScriptOp::push_string, s.string("abc")).op(ScriptOp::drop);
             s.push_int(5).ret(0);
         },
         "word 5"},
        {"text pushed where a word was popped",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeText);
             s.enter(0).push_int(5).op(ScriptOp::drop);
             s.op(ScriptOp::push_string, s.string("abc")).ret(0);
         },
         "text abc"},
        {"text returned through a call and loaded from an argument",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeText);
             s.enter(0).op(ScriptOp::push_string, s.string("through")).call(1).ret(0);
             s.function("echo", {kTypeText}, kTypeText);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
         },
         "text through"},
        {"a deep recursion, then an ordinary call",
         [](ScriptBuilder& s) {
             // down(n) = n == 0 ? 0 : down(n - 1) + 1, from 60.
             s.function("main", {}, kTypeInt);
             // From 60 the recursion holds 61 frames of down and one of main, 62 in all, within
             // the 64 that run_pairs allows. The second call then works in frames the first one
             // used and must give 3.
             s.enter(0).push_int(60).call(1).op(ScriptOp::drop);
             s.push_int(3).call(1).ret(0);
             s.function("down", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).push_int(0).op(ScriptOp::eq);
             s.jump_if_false("more").push_int(0).ret(1);
             s.label("more").arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::sub);
             s.call(1).push_int(1).op(ScriptOp::add).ret(1);
         },
         "word 3"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        c.build(s);
        EXPECT_EQ(pair_result(run_pairs(s)), c.outcome) << c.what;
    }
}

// A cell's address with the arithmetic on cells that gives its value, and
// with a constant's arithmetic and the store after it.
ScriptBuilder address_and_value_program() {
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    s.enter(2);
    // The values are b = 5, a = 5 * 3 + 1 = 16, then b = 16 + 16 = 32, and the result is 16 + 32 =
    // 48.
    s.local(1).push_int(5).op(ScriptOp::store);  // b = 5
    // a = b * 3 + 1
    s.local(0).local(1).op(ScriptOp::load).push_int(3).op(ScriptOp::mul);
    s.push_int(1).op(ScriptOp::add).op(ScriptOp::store);
    // b = a + a, with a constant pushed and dropped before the store
    s.local(1).local(0).op(ScriptOp::load).local(0).op(ScriptOp::load).op(ScriptOp::add);
    // The constant comes and goes above the sum, so the store still finds the sum on top and the
    // address under it. These two instructions change no value, but they count against the limit
    // like the others.
    s.push_int(0).op(ScriptOp::drop).op(ScriptOp::store);
    s.local(0).op(ScriptOp::load).local(1).op(ScriptOp::load).op(ScriptOp::add).ret(2);
    return s;
}

TEST(ScriptVmRuns, EveryInstructionOfARunCountsAgainstTheLimit) {
    struct Case {
        ScriptBuilder (*program)();
        const char* result;
    };
    // Every kind of run; an address with the value stored through it.
    for (const Case& c : {Case{every_run_program, "word 76"},
                          Case{address_and_value_program, "word 48"}}) {
        // This copy serves only to read off the instruction words; the helper builds its own
        // programs through the function pointer.
        ScriptBuilder program = c.program();
        expect_every_limit_stops_at_its_word(c.program, straight_words(program), c.result);
    }
}

TEST(ScriptVmRuns, ACallAndItsCalleesEntryCountAgainstTheLimit) {
    // The lambda captures nothing, which lets it convert to the plain function pointer the helper
    // takes.
    auto program = [] {
        ScriptBuilder s;
        s.function("main", {}, kTypeInt);
        s.enter(0).push_int(3).call(1).ret(0);  // 0, 1, 3, 4
        s.function("f", {kTypeInt}, kTypeInt);
        s.enter(1);                                                                // 5
        s.local(0).arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add);         // 6, 7, 8, 9, 11
        s.op(ScriptOp::store).local(0).op(ScriptOp::load).ret(2);                   // 12, 13, 14, 15
        return s;
    };
    struct Step {
        std::size_t word;
        bool in_callee;
    };
    // The steps follow execution: main up to the call at 3, the callee's words, then main's return
    // at 4. With a limit of 3 the call has already run, so the machine stops before f's enter at
    // word 5 and the error names both functions.
    const std::vector<Step> steps = {{0, false}, {1, false}, {3, false},  {5, true},  {6, true},
                                     {7, true},  {8, true},  {9, true},   {11, true}, {12, true},
                                     {13, true}, {14, true}, {15, true},  {4, false}};
    expect_every_limit_stops_where(program, steps.size(), "word 4", [&](std::size_t limit) {
        const std::string at = std::to_string(steps[limit].word);
        return steps[limit].in_callee ? "main at word 3: f at word " + at : "main at word " + at;
    });
}

// A cell's address and the run that makes a one-argument call's argument,
// the call and the store of its result through the address.
ScriptBuilder argument_run_program() {
    // The local is 0, so f is called with 2 and returns 2 * 3 = 6, which the store puts into the
    // local. The address for that store is pushed before the argument and has to stay on the stack
    // through the whole call.
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    s.enter(1);                                                           // 0
    s.local(0).local(0).op(ScriptOp::load).push_int(2).op(ScriptOp::add);  // 1, 2, 3, 4, 6
    s.call(1).op(ScriptOp::store);                                        // 7, 8
    s.local(0).op(ScriptOp::load).ret(1);                                 // 9, 10, 11
    s.function("f", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).push_int(3).op(ScriptOp::mul);   // 12, 13, 14, 15, 17
    s.ret(1);                                                             // 18
    return s;
}

TEST(ScriptVmRuns, ACallWhoseArgumentARunMadeCountsAgainstTheLimit) {
    struct Step {
        std::size_t word;
        bool in_callee;
    };
    // The store at word 8 comes after the callee's return at 18, so from there on the error must
    // name main alone again. The call at 7 is itself still a step of main.
    const std::vector<Step> steps = {{0, false},  {1, false},  {2, false},  {3, false},
                                     {4, false},  {6, false},  {7, false},  {12, true},
                                     {13, true},  {14, true},  {15, true},  {17, true},
                                     {18, true},  {8, false},  {9, false},  {10, false},
                                     {11, false}};
    expect_every_limit_stops_where(argument_run_program, steps.size(), "word 6",
                                   [&](std::size_t limit) {
                                       const std::string at = std::to_string(steps[limit].word);
                                       return steps[limit].in_callee
                                                  ? "main at word 7: f at word " + at
                                                  : "main at word " + at;
                                   });
}

// Making the argument and the call in one step must not skip the depth check, the argument count
// or the replacement of what the frame's last call received. The cases with two calls use
// functions at the same depth, so the second meets what the first left.
TEST(ScriptVmRuns, ACallWhoseArgumentARunMadeKeepsTheCallRules) {
    struct Case {
        const char* what;
        std::function<void(ScriptBuilder&)> build;  // declares main first
        std::uint64_t depth_limit;
        std::string outcome;
    };
    const std::vector<Case> cases = {
        {"the call past the depth limit fails at the call",
         [](ScriptBuilder& s) {
             // main alone uses up the depth limit of 1. The argument is made without error, and
             // the failure belongs to the call at word 7 and not to the callee.
             s.function("main", {}, kTypeInt);
             s.enter(1).local(0).local(0).op(ScriptOp::load).push_int(2).op(ScriptOp::add);
             s.call(1).op(ScriptOp::store).local(0).op(ScriptOp::load).ret(1);  // call at word 7
             s.function("f", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
         },
         1, "error: main at word 7: VM call-depth limit reached"},
        {"a word argument where the frame's last call had text",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             // echo receives text first and its result is dropped. g is then called with 4, so its
             // argument must be that number and not the text, and 4 + 1 gives 5.
             s.enter(1).op(ScriptOp::push_string, s.string("abc")).call(1).op(ScriptOp::drop);
             s.local(0).local(0).op(ScriptOp::load).push_int(4).op(ScriptOp::add);
             s.call(2).op(ScriptOp::store).local(0).op(ScriptOp::load).ret(1);
             s.function("echo", {kTypeText}, kTypeText);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
             s.function("g", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).ret(1);
         },
         64, "word 5"},
        {"text where the frame's last call had a word argument",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeText);
             // The same change the other way round: g takes a word first, then echo must receive
             // and return the text unchanged.
             s.enter(1).local(0).local(0).op(ScriptOp::load).push_int(4).op(ScriptOp::add);
             s.call(2).op(ScriptOp::store);
             s.op(ScriptOp::push_string, s.string("abc")).call(1).ret(1);
             s.function("echo", {kTypeText}, kTypeText);
             s.enter(0).arg(1).op(ScriptOp::load).ret(1);
             s.function("g", {kTypeInt}, kTypeInt);
             s.enter(0).arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).ret(1);
         },
         64, "text abc"},
        {"a callee that reads past its one argument",
         [](ScriptBuilder& s) {
             s.function("main", {}, kTypeInt);
             s.enter(1).local(0).local(0).op(ScriptOp::load).push_int(2).op(ScriptOp::add);
             s.call(1).op(ScriptOp::store).local(0).op(ScriptOp::load).ret(1);
             s.function("f", {kTypeInt}, kTypeInt);
             s.enter(0).arg(2).op(ScriptOp::load).ret(1);  // arg(2) at word 13
         },
         64, "error: main at word 7: f at word 13: Argument address outside frame"},
    };
    for (const Case& c : cases) {
        ScriptBuilder s;
        c.build(s);
        const Script script = parse_script_image(s.image());
        TestHost host;
        // The machine is built here because the depth limit differs by case, and because
        // call_depth has to be read after the run, which run_pairs does not report.
        Vm vm(script, host, 1000000, c.depth_limit);
        PairRun r;
        r.error = error_of([&] {
            vm.initialize();
            r.result = vm.call_entry("main", {});
        });
        EXPECT_EQ(pair_result(r), c.outcome) << c.what;
        // This holds for the failing cases too: an error must not leave main or its callee on the
        // call stack.
        EXPECT_EQ(vm.call_depth(), 0u) << c.what;
    }
}

// A counted loop: its back jump runs with the compared jump at its target.
ScriptBuilder counted_loop_program() {
    ScriptBuilder s;
    s.function("main", {}, kTypeInt);
    // The local counts 0, 1, 2. The test at the top runs three times and the body twice, and the
    // third test, 2 < 2, leaves the loop with 2 as the result.
    s.enter(1);                                                              // 0
    s.local(0).push_int(0).op(ScriptOp::store);                              // 1, 2, 4
    s.label("top").local(0).op(ScriptOp::load).push_int(2).op(ScriptOp::lt);  // 5, 6, 7, 9
    s.jump_if_false("done");                                                 // 10
    s.local(0).local(0).op(ScriptOp::load).push_int(1).op(ScriptOp::add);    // 11, 12, 13, 14, 16
    s.op(ScriptOp::store).jump("top");                                       // 17, 18
    s.label("done").local(0).op(ScriptOp::load).ret(1);                      // 19, 20, 21
    return s;
}

TEST(ScriptVmRuns, ALoopsBackJumpAndItsTestCountAgainstTheLimit) {
    const std::vector<std::size_t> test = {5, 6, 7, 9, 10};
    const std::vector<std::size_t> step = {11, 12, 13, 14, 16, 17, 18};
    // The order is the 4 words of the start, two turns of 5 + 7 words, the last test and the 3
    // words after the loop: 36 instructions. A limit of 15 stops before the back jump at 18, and a
    // limit of 16 right after it, at word 5.
    std::vector<std::size_t> words = {0, 1, 2, 4};
    for (int turn = 0; turn < 2; ++turn) {
        words.insert(words.end(), test.begin(), test.end());
        words.insert(words.end(), step.begin(), step.end());
    }
    words.insert(words.end(), test.begin(), test.end());
    words.insert(words.end(), {19, 20, 21});
    expect_every_limit_stops_at_its_word(counted_loop_program, words, "word 2");
}

TEST(ScriptVmReuse, AFailureInsideNestedCallsLeavesTheMachineAsBefore) {
    // main(x) = f(x), f(a) = g(a), g(b) = b + 1, or a drop from an empty
    // stack when b is 0: each failure names every call on the way down and
    // leaves no frame, argument or stack slot for the next call.
    ScriptBuilder s;
    s.function("main", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).call(1).ret(1);  // call at word 3
    s.function("f", {kTypeInt}, kTypeInt);
    s.enter(0).arg(1).op(ScriptOp::load).call(2).ret(1);  // call at word 8
    s.function("g", {kTypeInt}, kTypeInt);
    // 0 counts as false and leads to "bad", where the stack is empty once the jump has taken its
    // condition. The drop then underflows, three calls deep.
    s.enter(0).arg(1).op(ScriptOp::load).jump_if_false("bad");
    s.arg(1).op(ScriptOp::load).push_int(1).op(ScriptOp::add).ret(1);
    s.label("bad").op(ScriptOp::drop).ret(1);  // drop at word 20
    const Script script = parse_script_image(s.image());
    TestHost host;
    Vm vm(script, host, 1000000, 64);
    vm.initialize();
    const std::string failure = "main at word 3: f at word 8: g at word 20: Operand stack underflow";
    // Failures and successes alternate on one machine, so a success follows each failure and the
    // second failure follows a success. A slot left behind by a failed call could keep the drop
    // from underflowing the next time or unbalance a later return.
    for (const std::uint32_t x : {0u, 4u, 0u, 9u}) {
        std::optional<Value> result;
        // The result is declared anew in each turn, so a value from an earlier call cannot pass
        // for this one's.
        const std::string error = error_of([&] { result = vm.call_entry("main", {Value{x}}); });
        if (x == 0) {
            EXPECT_EQ(error, failure);
        } else {
            EXPECT_EQ(error, "");
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(std::get<std::uint32_t>(*result), x + 1);
        }
        EXPECT_EQ(vm.call_depth(), 0u);
    }
}

}  // namespace
}  // namespace tovik
