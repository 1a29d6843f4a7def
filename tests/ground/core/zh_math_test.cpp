/*
 * Holds the console math functions to exact results, because a value that is merely close counts
 * as a failure here. Tables of named cases carry deferred calls, which run through error_of so
 * that a refusal comes back as text, with an empty text for a normal return. Single results are
 * compared as float bit patterns, wide ranges of arguments as digests, and refusals by their full
 * message. The argument reduction under the trigonometric functions is also called directly, with
 * its quadrant number, remainder and input checks tested apart from sine, cosine and tangent. The
 * tests share only constants and small helpers, so they can run in any order.
 */
#include "zh_math.h"
#include "zh_math_bits.h"
#include "zh_math_digest.h"
#include "zh_math_two_over_pi.h"

#include "control_bits_threads.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::zh_math {
namespace {

using bit_views::bits;
using bit_views::from_bits;

// Infinity and NaN serve here only as arguments that must be refused; no case expects either as a
// result.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Bits of the largest finite float, which powf returns where it saturates instead of giving
// infinity. It is kept as bits because it is mostly an expected value; cases that need it as an
// argument pass it through from_bits. With the sign bit set it becomes 0xFF7FFFFF, the result
// expected of powf(-0, -3).
constexpr std::uint32_t kPlusMax = 0x7F7FFFFFu;

using digest::ResultDigest;
using test::error_of;

struct BitCase {
    const char* what;
    // Deferred so that the call runs inside error_of, where a refusal can be reported under the
    // case's name, and not while the table is being built.
    std::function<float()> compute;
    // A bit pattern and not a float, since float comparison would take +0 and -0 as equal and many
    // cases differ only in that sign.
    std::uint32_t expected;
};

// Takes a half-open pointer range so that tables of different lengths can share it. It must return
// void, because ASSERT_EQ leaves the function with a plain return.
void expect_bits(const BitCase* begin, const BitCase* end) {
    for (const BitCase* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        float result = 0.0f;
        // A refusal ends the whole table here, since result would still hold its initial 0.0f and
        // could pass by chance where +0 is expected. A wrong value on the next line only marks the
        // test as failed, and the remaining cases still run.
        ASSERT_EQ(error_of([&] { result = c->compute(); }), "");
        // Googletest prints the two integers in decimal, so the message repeats the result in hex,
        // the form in which the tables are written.
        EXPECT_EQ(bits(result), c->expected) << std::hex << "got 0x" << bits(result);
    }
}

TEST(ZhMath, ReductionTableHoldsTheDigitsOfTwoOverPi) {
    // The first seven base-256 digits carry 2/pi to double precision.
    double sum = 0.0;
    // Horner's scheme from the last digit to the first: each pass adds a digit and moves the sum
    // one base-256 place down, so digit i ends up weighted by 256^-(i+1). Division by 256 is
    // exact, and the six lower digits need at most 48 bits, so only the addition of digit 0 has to
    // round to a double's 53 bits.
    for (int i = 6; i >= 0; --i) {
        sum = (sum + detail::two_over_pi[i]) / 256.0;
    }
    // Exact equality is meant. The leading digits show the build-up: 162/256 is 0.6328125, adding
    // 249/65536 gives about 0.636612, and adding 131/2^24 gives about 0.6366197.
    EXPECT_EQ(sum, 0.63661977236758134308);
    // The leading digits are also checked one by one, so that a failure points to the table entry
    // and not just to the sum.
    EXPECT_EQ(detail::two_over_pi[0], 0xA2);
    EXPECT_EQ(detail::two_over_pi[1], 0xF9);
    EXPECT_EQ(detail::two_over_pi[2], 0x83);
    EXPECT_EQ(detail::two_over_pi[3], 0x6E);
}

TEST(ZhMath, SpecialValuesComeOutBitForBit) {
    // Several neighbours look inconsistent but are pinned as they are. acosf(0) ends in DA while
    // asinf(1) ends in DB, though both stand for pi/2. powf(2, -126) gives +0 while scalbnf(1,
    // -126) gives 0x00800000, so the two functions put their lower limit in different places.
    // Signs of powf follow the parity of a whole exponent: -201 is odd and underflows to -0, while
    // 1e10 is even and turns -1 into +1.
    const BitCase cases[] = {
        // Inverse cosine and sine at their special points.
        {"acosf(-1) is pi as the console holds it", [] { return acosf(-1.0f); }, 0x40490FDAu},
        {"acosf(1)", [] { return acosf(1.0f); }, 0x00000000u},
        {"acosf(0)", [] { return acosf(0.0f); }, 0x3FC90FDAu},
        {"acosf(-0)", [] { return acosf(-0.0f); }, 0x3FC90FDAu},
        {"acosf of bits 0x23000000", [] { return acosf(from_bits(0x23000000u)); }, 0x3FC90FDAu},
        {"acosf of -(bits 0x23000000)", [] { return acosf(from_bits(0xA3000000u)); }, 0x3FC90FDAu},
        {"acosf of a denormal", [] { return acosf(from_bits(0x00000123u)); }, 0x3FC90FDAu},
        {"asinf(1) is pio2_hi + pio2_lo", [] { return asinf(1.0f); }, 0x3FC90FDBu},
        {"asinf(-1)", [] { return asinf(-1.0f); }, 0xBFC90FDBu},
        {"asinf of bits 0x31FFFFFF is x", [] { return asinf(from_bits(0x31FFFFFFu)); }, 0x31FFFFFFu},
        {"asinf of a negative denormal is x", [] { return asinf(from_bits(0x80000042u)); }, 0x80000042u},
        // Arctangents.
        {"atan2f(+0, -3) is pi", [] { return atan2f(0.0f, -3.0f); }, 0x40490FDAu},
        {"atan2f(-0, -3) is -pi", [] { return atan2f(-0.0f, -3.0f); }, 0xC0490FDAu},
        {"atan2f(+0, 3) is +0", [] { return atan2f(0.0f, 3.0f); }, 0x00000000u},
        {"atan2f(-0, 3) is -0", [] { return atan2f(-0.0f, 3.0f); }, 0x80000000u},
        {"atan2f(5, +0) is pi/2", [] { return atan2f(5.0f, 0.0f); }, 0x3FC90FDAu},
        {"atan2f(-5, -0) is -pi/2", [] { return atan2f(-5.0f, -0.0f); }, 0xBFC90FDAu},
        {"atan2f(5, denormal) counts x as zero", [] { return atan2f(5.0f, from_bits(0x00000001u)); }, 0x3FC90FDAu},
        {"atan2f(denormal, -3) counts y as zero", [] { return atan2f(from_bits(0x00000005u), -3.0f); }, 0x40490FDAu},
        {"atan2f(1e30, 1e-30): ratio beyond 2^60", [] { return atan2f(1e30f, 1e-30f); }, 0x3FC90FDAu},
        {"atan2f(1e-30, -1e30): ratio below -2^60", [] { return atan2f(1e-30f, -1e30f); }, 0x40490FDBu},
        {"atanf(+2^34) is atanhi[3] + atanlo[3]", [] { return atanf(0x1.0p34f); }, 0x3FC90FDBu},
        {"atanf(-2^34)", [] { return atanf(-0x1.0p34f); }, 0xBFC90FDBu},
        {"atanf of bits 0x30FFFFFF is x", [] { return atanf(from_bits(0x30FFFFFFu)); }, 0x30FFFFFFu},
        // Sine, cosine and tangent of tiny and zero arguments.
        {"sinf of a denormal is unchanged", [] { return sinf(from_bits(0x00000007u)); }, 0x00000007u},
        {"sinf(-0)", [] { return sinf(-0.0f); }, 0x80000000u},
        {"cosf of a denormal is 1", [] { return cosf(from_bits(0x80000007u)); }, 0x3F800000u},
        {"cosf(0)", [] { return cosf(0.0f); }, 0x3F800000u},
        {"tanf of a denormal is unchanged", [] { return tanf(from_bits(0x00000009u)); }, 0x00000009u},
        {"tanf(-0)", [] { return tanf(-0.0f); }, 0x80000000u},
        // Powers.
        {"powf(0, 0)", [] { return powf(0.0f, 0.0f); }, 0x3F800000u},
        {"powf(-7.5, -0)", [] { return powf(-7.5f, -0.0f); }, 0x3F800000u},
        {"powf(3, denormal y) counts y as zero", [] { return powf(3.0f, from_bits(0x00000001u)); }, 0x3F800000u},
        {"powf(FLT_MAX, 0)", [] { return powf(from_bits(kPlusMax), 0.0f); }, 0x3F800000u},
        {"powf(-8, 0.5) saturates", [] { return powf(-8.0f, 0.5f); }, kPlusMax},
        {"powf(-1, 0.5) saturates", [] { return powf(-1.0f, 0.5f); }, kPlusMax},
        {"powf(-3, 1.5) saturates", [] { return powf(-3.0f, 1.5f); }, kPlusMax},
        {"powf(0, -1) saturates", [] { return powf(0.0f, -1.0f); }, kPlusMax},
        {"powf(-0, -3) is -FLT_MAX", [] { return powf(-0.0f, -3.0f); }, 0xFF7FFFFFu},
        {"powf(-0, 3) is -0", [] { return powf(-0.0f, 3.0f); }, 0x80000000u},
        {"powf(-0, 0.5) is +0", [] { return powf(-0.0f, 0.5f); }, 0x00000000u},
        {"powf(0, 0.5) is +0", [] { return powf(0.0f, 0.5f); }, 0x00000000u},
        {"powf(-1, 3) is -1", [] { return powf(-1.0f, 3.0f); }, 0xBF800000u},
        {"powf(-1, 1e10) is 1", [] { return powf(-1.0f, 1e10f); }, 0x3F800000u},
        {"powf(4, -1) by division", [] { return powf(4.0f, -1.0f); }, 0x3E800000u},
        {"powf(-2.5, 1) is x", [] { return powf(-2.5f, 1.0f); }, 0xC0200000u},
        {"powf(-3, 2) is x * x", [] { return powf(-3.0f, 2.0f); }, 0x41100000u},
        {"powf(1e-30, 2) flushes the square", [] { return powf(1e-30f, 2.0f); }, 0x00000000u},
        {"powf(2, 0.5) is the square root", [] { return powf(2.0f, 0.5f); }, 0x3FB504F3u},
        {"powf(2, -200) underflows to +0", [] { return powf(2.0f, -200.0f); }, 0x00000000u},
        {"powf(-2, -201) underflows to -0", [] { return powf(-2.0f, -201.0f); }, 0x80000000u},
        {"powf(2, 10)", [] { return powf(2.0f, 10.0f); }, 0x44800000u},
        {"powf(2, -126) is below the console's range", [] { return powf(2.0f, -126.0f); }, 0x00000000u},
        {"powf(2, -125)", [] { return powf(2.0f, -125.0f); }, 0x01000000u},
        {"powf(2, 127)", [] { return powf(2.0f, 127.0f); }, 0x7F000000u},
        {"powf(-2, 127)", [] { return powf(-2.0f, 127.0f); }, 0xFF000000u},
        {"powf(0.5, 1e9) underflows", [] { return powf(0.5f, 1e9f); }, 0x00000000u},
        {"powf(0.5, -1e9) saturates", [] { return powf(0.5f, -1e9f); }, kPlusMax},
        {"powf(3, 1e9) saturates", [] { return powf(3.0f, 1e9f); }, kPlusMax},
        {"powf(3, -1e9) underflows", [] { return powf(3.0f, -1e9f); }, 0x00000000u},
        // Scaling by powers of two.
        {"scalbnf(1, 127)", [] { return scalbnf(1.0f, 127); }, 0x7F000000u},
        {"scalbnf(1, -126)", [] { return scalbnf(1.0f, -126); }, 0x00800000u},
        {"scalbnf(1, -127) is +0", [] { return scalbnf(1.0f, -127); }, 0x00000000u},
        {"scalbnf(-1, -200) is -0", [] { return scalbnf(-1.0f, -200); }, 0x80000000u},
        {"scalbnf(-1.5, 3) keeps sign and mantissa", [] { return scalbnf(-1.5f, 3); }, 0xC1400000u},
        {"scalbnf of a denormal is unchanged", [] { return scalbnf(from_bits(0x00000003u), 100); }, 0x00000003u},
        {"scalbnf(-0, 5)", [] { return scalbnf(-0.0f, 5); }, 0x80000000u},
        {"scalbnf(1, most negative n)", [] { return scalbnf(1.0f, std::numeric_limits<std::int32_t>::min()); }, 0x00000000u},
    };
    expect_bits(std::begin(cases), std::end(cases));
}

// Equal angles reached by different routes need not agree in the last bit: asinf(0.6) is pinned at
// 0x3F24BC7E and acosf(0.8) one unit lower, at 0x3F24BC7D. Replacing one routine by an identity
// over another would therefore fail here. Some entries can be checked by hand, such as powf(-1.5,
// 3), which is exactly -3.375, or 0xC0580000.
TEST(ZhMath, OrdinaryArgumentsGiveThePinnedConsoleResults) {
    // One argument per path of each routine, pinned so that a change of
    // operation order or of a constant shows. Those marked "console" come out
    // differently with the textbook constants (one unit higher) or with a
    // corrected power logarithm: they prove the console's own are in use.
    const BitCase cases[] = {
        {"sinf(0.5) direct", [] { return sinf(0.5f); }, 0x3EF57744u},
        {"cosf(0.2) below 0.3", [] { return cosf(0.2f); }, 0x3F7AE5A5u},
        {"cosf(0.7) with qx", [] { return cosf(0.7f); }, 0x3F43CCB2u},
        {"sinf(2) one quadrant", [] { return sinf(2.0f); }, 0x3F68C7B7u},
        {"sinf(100) medium", [] { return sinf(100.0f); }, 0xBF01A12Eu},
        {"cosf(-250.5) console", [] { return cosf(-250.5f); }, 0x3F2D41A8u},
        {"sinf(pi) console", [] { return sinf(3.14159274f); }, 0xB3BBBE2Eu},
        {"sinf(1e30) large", [] { return sinf(1.0e30f); }, 0xBF4A89B0u},
        {"cosf(3e8) large", [] { return cosf(3.0e8f); }, 0x3F65F18Fu},
        {"tanf(0.5)", [] { return tanf(0.5f); }, 0x3F0BDA7Bu},
        {"tanf(-0.7) folded", [] { return tanf(-0.7f); }, 0xBF57A036u},
        {"tanf(2) odd quadrant", [] { return tanf(2.0f); }, 0xC00BD7B1u},
        {"tanf(1.5707963) console", [] { return tanf(1.5707963f); }, 0x4B4A1C79u},
        {"asinf(0.3)", [] { return asinf(0.3f); }, 0x3E9C00ADu},
        {"asinf(0.6)", [] { return asinf(0.6f); }, 0x3F24BC7Eu},
        {"asinf(-0.99) beyond 0.975", [] { return asinf(-0.99f); }, 0xBFB6F1E4u},
        {"acosf(0.3)", [] { return acosf(0.3f); }, 0x3FA20FAFu},
        {"acosf(0.8)", [] { return acosf(0.8f); }, 0x3F24BC7Du},
        {"acosf(-0.8)", [] { return acosf(-0.8f); }, 0x401FE0BCu},
        {"atanf(0.3)", [] { return atanf(0.3f); }, 0x3E9539D4u},
        {"atanf(0.5)", [] { return atanf(0.5f); }, 0x3EED6338u},
        {"atanf(-2) console", [] { return atanf(-2.0f); }, 0xBF8DB70Cu},
        {"atanf(10)", [] { return atanf(10.0f); }, 0x3FBC4DE9u},
        {"atan2f(-3, -4)", [] { return atan2f(-3.0f, -4.0f); }, 0xC01FE0BCu},
        {"atan2f(2, -1)", [] { return atan2f(2.0f, -1.0f); }, 0x40023454u},
        {"powf(1.7, 3.3)", [] { return powf(1.7f, 3.3f); }, 0x40B85854u},
        {"powf(10, -2.5)", [] { return powf(10.0f, -2.5f); }, 0x3B4F3E37u},
        {"powf(-1.5, 3)", [] { return powf(-1.5f, 3.0f); }, 0xC0580000u},
        {"powf(0.9, 100) console", [] { return powf(0.9f, 100.0f); }, 0x37DED002u},
        {"powf(1.248299, 100) console", [] { return powf(1.248299f, 100.0f); }, 0x4F7F5A7Cu},
        {"powf(1.0000001, 1e8) near one console", [] { return powf(1.0000001f, 1.0e8f); }, 0x4812DB44u},
        {"powf(0.0094075128, 7.3) log series", [] { return powf(from_bits(0x3C1A21F8u), 7.3f); }, 0x26E7C79Fu},
    };
    expect_bits(std::begin(cases), std::end(cases));
}

// Arguments where polynomial terms and reduction constants all matter:
// every 16381st float pattern between -64 and 64 and every 262139th beyond.
std::vector<float> digest_arguments() {
    std::vector<float> out;
    // Steps through bit patterns, not values, so every binade below 64 gets the same density,
    // denormals included. 0x42800000 is 64.0f, where the stride widens, and the loop stops before
    // 0x7F800000, which is infinity. Both strides are odd, so the low mantissa bits keep changing.
    // With both signs this gives about 144,000 arguments, starting with +0 and -0. Changing a
    // stride or a limit changes the arguments, and the pinned digests with them.
    for (std::uint32_t b = 0; b < 0x7F800000u; b += b < 0x42800000u ? 16381u : 262139u) {
        out.push_back(from_bits(b));
        out.push_back(from_bits(b | 0x80000000u));
    }
    return out;
}

TEST(ZhMath, ResultsOverManyArgumentsMatchTheirPinnedDigests) {
    // A deliberate change of the console's behaviour updates these; any
    // other change (a constant one unit off, a reordered operation) is a
    // fault that would make two peers or a replay drift apart. The sine,
    // cosine and tangent digests last changed when the large-argument kernel
    // came to take the high chunk's rounding bit by the console's shift
    // (arguments in every eighth binade from 2^15 to 2^16 on changed) and
    // the reduction near -pi/2 to add its terms (a +0 tail).
    const std::vector<float> args = digest_arguments();
    struct Case {
        const char* function;
        // Takes one argument, so the two-argument functions are wrapped with the other argument
        // fixed. atan2f and powf appear once or more with each side varying.
        std::function<float(float)> f;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"sinf", [](float x) { return sinf(x); }, 0x40E52D3B1F87BDD5ull},
        {"cosf", [](float x) { return cosf(x); }, 0xAF6BD3AE9472A289ull},
        {"tanf", [](float x) { return tanf(x); }, 0x5A3439F00EE9FC15ull},
        {"asinf", [](float x) { return asinf(x); }, 0x9E97A645E7119D2Dull},
        {"acosf", [](float x) { return acosf(x); }, 0xCA0A8DC816C97C0Cull},
        {"atanf", [](float x) { return atanf(x); }, 0x5C7DAB34E24F66F9ull},
        {"atan2f(x, 0.75)", [](float x) { return atan2f(x, 0.75f); }, 0x94D5FFEC01B54AB5ull},
        {"atan2f(-1.25, x)", [](float x) { return atan2f(-1.25f, x); }, 0xEE194974AFB70249ull},
        {"powf(x, 2.5)", [](float x) { return powf(x, 2.5f); }, 0x554356C594222213ull},
        {"powf(1.3, x / 64)", [](float x) { return powf(1.3f, x / 64.0f); }, 0xF2AC5264667ECB86ull},
        {"powf(0.999, x)", [](float x) { return powf(0.999f, x); }, 0x61995D4708C1ABAFull},
    };
    for (const Case& c : cases) {
        // A fresh digest for each function keeps the cases independent of each other and of their
        // order in the table.
        ResultDigest digest;
        for (float x : args) {
            // The call is handed over as a callable, so it runs inside add and not before it. That
            // matters because the arguments include ones that are refused, such as anything beyond
            // 1 in magnitude for asinf, and this loop catches nothing itself.
            digest.add([&] { return c.f(x); });
        }
        // On a mismatch the new digest is printed in hex, ready to be compared with the table. It
        // tells that some result changed but not which one; the single cases above help to narrow
        // that down.
        EXPECT_EQ(digest.value(), c.digest) << c.function << std::hex << ": 0x" << digest.value();
    }
}

// The sine's and cosine's direct range, where arguments from 2^-12 up take
// plain steps instead of flushed ones: one argument in 61 of each sign from
// 2^-13 (below where the plain steps start) to pi/4, on the game thread's
// flush-to-zero and denormals-are-zero bits too, against digests pinned from
// the flushed steps alone.
TEST(ZhMath, TheDirectRangeGivesTheFlushedStepsResults) {
    // A callable and not a stored result, because the floating-point control bits belong to the
    // thread: the whole computation has to be repeated on the thread whose bits are being tested.
    const auto digests = [] {
        ResultDigest s, c;
        // 0x39000000 is 2^-13, and 0x3F490FD8 is the last argument the reduction test lists as
        // direct, so no quadrant other than 0 is involved. The stride of 61 gives about 1.7
        // million magnitudes, each taken with both signs.
        for (std::uint32_t b = 0x39000000u; b <= 0x3F490FD8u; b += 61u) {
            for (const std::uint32_t sign : {0u, 0x80000000u}) {
                const float x = std::bit_cast<float>(b | sign);
                s.add([&] { return sinf(x); });
                c.add([&] { return cosf(x); });
            }
        }
        // Sine first, then cosine, matching the order of the pinned pair.
        return std::array<std::uint64_t, 2>{s.value(), c.value()};
    };
    const std::array<std::uint64_t, 2> pinned = {0x8D1D78831A79D7D1ull, 0xB517DAEC7D606F7Dull};
    // First on the test's own thread, with whatever control bits it already has.
    const auto ours = digests();
    EXPECT_EQ(ours, pinned) << std::hex << "0x" << ours[0] << " 0x" << ours[1];
    // Starts as zeros, so the comparison below fails if the callback never fills it in.
    std::array<std::uint64_t, 2> on_game_thread{};
    // The callback writes through a reference to a local that is read on the next line, so
    // on_thread must not return before the callback has finished.
    test::on_thread(test::kGameThread, [&] { on_game_thread = digests(); });
    // The same pinned pair applies on both threads: flushing denormals must not change one bit of
    // a result in this range.
    EXPECT_EQ(on_game_thread, pinned);
}

TEST(ZhMath, Atan2WithUnitDivisorIsAtan) {
    // Both zeros are listed because the sign of zero must survive, and the magnitudes run from
    // 1e-30 to 6e37, with -3e20 well past the 2^34 from which atanf gives a constant. Infinity is
    // left out, since each function refuses it under its own name.
    const float ys[] = {0.0f, -0.0f, 1e-30f, 0.3f, -0.44f, 0.7f, -1.0f, 1.2f, 2.4f, -2.5f, 1e5f, -3e20f, 6e37f};
    for (float y : ys) {
        // Compared as bits, so that a result of +0 for an argument of -0 would fail.
        EXPECT_EQ(bits(atan2f(y, 1.0f)), bits(atanf(y))) << y;
    }
}

TEST(ZhMath, RefusesWhatTheConsoleCouldNotProduce) {
    struct Case {
        const char* what;
        // Results are discarded, as only the refusal counts.
        std::function<void()> action;
        // The full text is compared, so it is part of the tested behaviour, and rewording a
        // message in the library means changing it here too.
        const char* message;
    };
    // The messages also fix the order of the checks. powf(inf, 0) and powf(denormal, 0) are
    // refused although a zero exponent otherwise gives 1, so x is examined before that shortcut.
    // atan2f(inf, 1) must name atan2f and not atanf, so its check comes before the hand-over for a
    // unit divisor. Overflow in powf is told apart by where it is found: 1e30 squared, 2 to the
    // 200th and 2 to the 128th give three different messages, while huge exponents such as 3 to
    // the 1e9th saturate without a refusal.
    const Case cases[] = {
        {"acosf(1.0000001)", [] { acosf(1.0000001f); }, "acosf outside [-1, 1]"},
        {"acosf(-1.0000001)", [] { acosf(-1.0000001f); }, "acosf outside [-1, 1]"},
        {"acosf(+inf)", [] { acosf(kInf); }, "acosf outside [-1, 1]"},
        {"acosf(NaN)", [] { acosf(kNan); }, "acosf outside [-1, 1]"},
        {"asinf(1.0000001)", [] { asinf(1.0000001f); }, "asinf outside [-1, 1] (0011d46c)"},
        {"asinf(-inf)", [] { asinf(-kInf); }, "asinf outside [-1, 1] (0011d46c)"},
        {"atanf(inf)", [] { atanf(kInf); }, "atanf of a nonfinite value"},
        {"atanf(NaN)", [] { atanf(kNan); }, "atanf of a nonfinite value"},
        {"atan2f(NaN, 1)", [] { atan2f(kNan, 1.0f); }, "atan2f of a nonfinite value"},
        {"atan2f(1, -inf)", [] { atan2f(1.0f, -kInf); }, "atan2f of a nonfinite value"},
        {"atan2f(inf, 1) despite the unit divisor", [] { atan2f(kInf, 1.0f); }, "atan2f of a nonfinite value"},
        {"cosf(inf)", [] { cosf(kInf); }, "cosf of a nonfinite value"},
        {"sinf(-inf)", [] { sinf(-kInf); }, "sinf of a nonfinite value"},
        {"sinf(NaN)", [] { sinf(kNan); }, "sinf of a nonfinite value"},
        {"tanf(inf)", [] { tanf(kInf); }, "tanf of a nonfinite value"},
        {"tanf(-NaN)", [] { tanf(-kNan); }, "tanf of a nonfinite value"},
        {"rem_pio2f names its caller", [] { rem_pio2f(kInf, "cosf"); }, "cosf of a nonfinite value"},
        {"powf(inf, 0)", [] { powf(kInf, 0.0f); }, "powf 0011e170 of a nonfinite value"},
        {"powf(1, NaN)", [] { powf(1.0f, kNan); }, "powf 0011e170 of a nonfinite value"},
        {"powf(denormal, 0)", [] { powf(from_bits(0x00000001u), 0.0f); },
         "powf 0011e170 of a subnormal x (ZH and interpreter disagree)"},
        {"powf(-denormal, 2)", [] { powf(from_bits(0x807FFFFFu), 2.0f); },
         "powf 0011e170 of a subnormal x (ZH and interpreter disagree)"},
        {"powf(1e30, 2)", [] { powf(1e30f, 2.0f); }, "powf 0011e170 overflow (x * x at 0011e264)"},
        {"powf(2, 200)", [] { powf(2.0f, 200.0f); }, "powf 0011e170 overflow (sn * huge * huge at 0011e6f8)"},
        {"powf(-2, 201)", [] { powf(-2.0f, 201.0f); }, "powf 0011e170 overflow (sn * huge * huge at 0011e6f8)"},
        {"powf(2, 128)", [] { powf(2.0f, 128.0f); }, "powf 0011e170 overflow (exponent 255 at 0011e900)"},
        {"powf(FLT_MAX, 1.5)", [] { powf(from_bits(kPlusMax), 1.5f); },
         "powf 0011e170 overflow (sn * huge * huge at 0011e6f8)"},
        {"scalbnf(1, 128)", [] { scalbnf(1.0f, 128); }, "scalbnf 00121860 overflow"},
        {"scalbnf(-1e38, 2)", [] { scalbnf(-1e38f, 2); }, "scalbnf 00121860 overflow"},
        {"scalbnf(1, most positive n)", [] { scalbnf(1.0f, std::numeric_limits<std::int32_t>::max()); },
         "scalbnf 00121860 overflow"},
    };
    for (const Case& c : cases) {
        // A call that returns normally yields an empty text and so fails against its message.
        // EXPECT_EQ lets the remaining cases run.
        EXPECT_EQ(error_of(c.action), c.message) << c.what;
    }
}

TEST(ZhMath, ReductionSplitsAtItsBoundaries) {
    struct Case {
        const char* what;
        // Given as bits because neighbouring cases are one unit apart, which decimal literals
        // would hide.
        std::uint32_t x;
        // The signed quadrant count, negative for negative arguments. In the large range only its
        // value modulo 8 is returned, which is why 128 is expected there as 0.
        std::int32_t n;
    };
    // n around each change of method: direct, the +-1 quadrant near pi/2,
    // the medium range with its table of multiples, and the large kernel.
    const Case cases[] = {
        {"last direct argument", 0x3F490FD8u, 0},
        {"first reduced argument", 0x3F490FD9u, 1},
        {"pi/2", 0x3FC90FDBu, 1},
        {"-pi/2", 0xBFC90FDBu, -1},
        {"last of the one-quadrant range", 0x4016CBE3u, 1},
        {"first medium argument", 0x4016CBE4u, 2},
        {"pi", 0x40490FDBu, 2},
        {"-3pi/2", 0xC096CBE4u, -3},
        {"32 pi/2", 0x42490FDBu, 32},
        {"last medium argument", 0x43490F80u, 128},
        {"first large argument", 0x43490F81u, 128 & 7},
        {"-first large argument", 0xC3490F81u, -(128 & 7)},
    };
    for (const Case& c : cases) {
        // The name is only for the message of a refusal, and every argument here is finite.
        const RemPio2 r = rem_pio2f(from_bits(c.x), "sinf");
        // The first reduced argument shows why the bound below is a little above pi/4: about
        // 0.7853981 less pi/2 leaves about -0.7853983, just past pi/4 in magnitude.
        EXPECT_EQ(r.n, c.n) << c.what;
        // The remainder is within pi/4 (plus rounding) and y1 is its tail.
        EXPECT_LE(std::abs(r.y0), 0.7854f) << c.what;
        // The tail may be at most about one unit in the last place of y0. A larger one would mean
        // that y0 is not the remainder rounded to a float.
        EXPECT_LE(std::abs(r.y1), std::abs(r.y0) * 0x1.0p-23f) << c.what;
        // x = k * pi/2 + y0 + y1 with k congruent to n modulo 8 (the large
        // kernel only returns n AND 7).
        const double x = from_bits(c.x);
        // Recovers the full quadrant count in double. Since x is a double, y0 and y1 are
        // subtracted in double as well; adding them as floats first would lose the tail. For the
        // first large argument, just over 201.06, k comes out as 128.
        const double k = std::round((x - r.y0 - r.y1) / 1.5707963267948966);
        // With k = 128 and n = 0 the difference is 128, which leaves no rest modulo 8. A negative
        // multiple of 8 also leaves 0, so no sign handling is needed.
        EXPECT_EQ((static_cast<std::int64_t>(k) - r.n) % 8, 0) << c.what;
        // Needed besides the check on k, because std::round hides any error in the remainder
        // smaller than half a quadrant. Putting x together again from k, y0 and y1 exposes it.
        EXPECT_NEAR(k * 1.5707963267948966 + r.y0 + r.y1, x, 1e-6) << c.what;
    }
}

TEST(ZhMath, LargeArgumentKernelRefusesArgumentsOutsideItsTables) {
    // All chunk arrays have three elements, the most the kernel accepts. The case with nx = 4
    // therefore relies on the count being refused before any chunk is read, or the read would run
    // past the array.
    const float one_chunk[3] = {1.0f, 0.0f, 0.0f};
    // A zero product never yields the nonzero bits that would end the recomputation, so the kernel
    // has to stop at the limit of its frame and refuse.
    const float zero_chunk[3] = {0.0f, 0.0f, 0.0f};
    // The fault is in the second chunk, used with nx = 2, so checking only the first chunk would
    // not be enough.
    const float fractional_chunk[3] = {1.0f, 0.5f, 0.0f};
    // One above the largest base-256 digit.
    const float large_chunk[3] = {256.0f, 0.0f, 0.0f};
    // NaN compares false with everything, so a range check written as "below 0 or above 255" would
    // let it through.
    const float nan_chunk[3] = {kNan, 0.0f, 0.0f};
    struct Case {
        const char* what;
        const float* tx;
        // e0 is the exponent that scales the chunks, and nx is how many of them are used.
        std::int32_t e0, nx;
        const char* message;
    };
    // The last case expects an empty message and guards against checks that are too strict. A
    // chunk's top bit weighs 2^7, so with e0 = 120 it reaches 2^127, the largest exponent of a
    // finite float. The largest int32 is listed besides 1520 because adding anything to it before
    // the check would overflow.
    const Case cases[] = {
        {"no chunks", one_chunk, 10, 0, "__kernel_rem_pio2f 0011ff80: the argument must have 1 to 3 chunks"},
        {"four chunks", one_chunk, 10, 4, "__kernel_rem_pio2f 0011ff80: the argument must have 1 to 3 chunks"},
        {"exponent past the table", one_chunk, 1520, 1,
         "__kernel_rem_pio2f 0011ff80: two_over_pi index beyond 00499600 table"},
        {"largest exponent", one_chunk, std::numeric_limits<std::int32_t>::max(), 1,
         "__kernel_rem_pio2f 0011ff80: two_over_pi index beyond 00499600 table"},
        {"negative exponent", one_chunk, -1, 1, "__kernel_rem_pio2f 0011ff80: the exponent must not be negative"},
        {"fractional chunk", fractional_chunk, 10, 2,
         "__kernel_rem_pio2f 0011ff80: the argument's chunks must be whole numbers from 0 to 255"},
        {"chunk above 255", large_chunk, 10, 1,
         "__kernel_rem_pio2f 0011ff80: the argument's chunks must be whole numbers from 0 to 255"},
        {"NaN chunk", nan_chunk, 10, 1,
         "__kernel_rem_pio2f 0011ff80: the argument's chunks must be whole numbers from 0 to 255"},
        {"a zero argument never stops recomputing", zero_chunk, 10, 1,
         "__kernel_rem_pio2f 0011ff80: recompute beyond its 20-entry frame"},
        {"largest exponent a float can have", one_chunk, 120, 1, ""},
    };
    for (const Case& c : cases) {
        // The remainder is ignored here; its values are covered by the reduction test and by the
        // digests.
        EXPECT_EQ(error_of([&] { kernel_rem_pio2f(c.tx, c.e0, c.nx); }), c.message) << c.what;
    }
}

}  // namespace
}  // namespace tovik::zh_math
