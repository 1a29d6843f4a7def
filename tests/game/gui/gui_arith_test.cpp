/*
 * Pins the GUI's float arithmetic where it departs from IEEE behaviour: denormals flushed to zero,
 * division by zero giving the largest float, and saturating conversion to integers. Results are
 * mostly compared as bit patterns against tables, and the remainder function is also run over a
 * long pseudo-random sequence whose digest a Python model supplies. Inputs the functions refuse
 * are checked by exact error text. A last test covers string and level-name helpers.
 */
#include "gui_arith.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "error_text.h"

namespace tovik::test {
#ifdef TOVIK_HAVE_FMOD_MODEL
// A build that sets TOVIK_HAVE_FMOD_MODEL must link a source that defines these. The extern is
// needed because a namespace-scope const otherwise has internal linkage.
extern const std::uint64_t kFmodModelSeed;
extern const std::uint32_t kFmodModelCount;
extern const std::uint64_t kFmodModelDigest;
extern const std::uint32_t kFmodModelFirst[8];
#endif
}  // namespace tovik::test

namespace {

using namespace tovik::gui;
using tovik::test::error_of;

// Comparing bits tells 0 from -0, which == treats as equal, and allows no rounding difference.
std::uint32_t bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

float from_bits(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

constexpr float kMax = std::numeric_limits<float>::max();
const float kDenormal = from_bits(0x000AE7C0u);  // about 1e-39

TEST(GuiArith, FlushesOperandsAndResults) {
    struct Case {
        const char* what;
        float result;
        std::uint32_t expected;
    };
    // Flushing keeps the sign: 2^-126 - 1.5 * 2^-126 is -2^-127, too small for a normal float, so
    // -0 is expected. Division by zero takes its sign from both operands when the dividend is
    // nonzero, but -0 / 0 expects the positive maximum.
    const Case cases[] = {
        {"denormal + 0", gui_add(kDenormal, 0.0f), 0x00000000u},
        {"-denormal + -0", gui_add(-kDenormal, -0.0f), 0x80000000u},
        {"1 - 1", gui_sub(1.0f, 1.0f), 0x00000000u},
        {"2^-100 * 2^-30 flushed", gui_mul(std::ldexp(1.0f, -100), std::ldexp(1.0f, -30)), 0u},
        {"3 * denormal", gui_mul(3.0f, kDenormal), 0u},
        {"1.5 + 2.25", gui_add(1.5f, 2.25f), bits(3.75f)},
        {"2^-126 - 1.5 * 2^-126 flushed", gui_sub(std::ldexp(1.0f, -126), std::ldexp(1.5f, -126)),
         0x80000000u},
        {"1 / 0", gui_div(1.0f, 0.0f), bits(kMax)},
        {"-1 / 0", gui_div(-1.0f, 0.0f), bits(-kMax)},
        {"1 / -0", gui_div(1.0f, -0.0f), bits(-kMax)},
        {"-1 / -0", gui_div(-1.0f, -0.0f), bits(kMax)},
        {"0 / 0", gui_div(0.0f, 0.0f), bits(kMax)},
        {"-0 / 0", gui_div(-0.0f, 0.0f), bits(kMax)},
        {"1 / denormal", gui_div(1.0f, kDenormal), bits(kMax)},
        {"denormal / 2", gui_div(kDenormal, 2.0f), 0u},
        {"2^-120 / 2^10 flushed", gui_div(std::ldexp(1.0f, -120), 1024.0f), 0u},
        {"7 / 2", gui_div(7.0f, 2.0f), bits(3.5f)},
    };
    for (const Case& c : cases) EXPECT_EQ(bits(c.result), c.expected) << c.what;
    EXPECT_TRUE(std::isnan(gui_div(1.0f, std::numeric_limits<float>::quiet_NaN())));
}

TEST(GuiArith, FmodExamplesAndEdges) {
    struct Case {
        float a, b;
        std::uint32_t expected;
    };
    // The remainder takes the dividend's sign, even when it is zero: -6 by 3 gives -0. Unlike the
    // operations above, nothing is flushed: 0x00C00001 and 0x00800001 share an exponent, so their
    // difference is 0x00400000, a denormal, and it must survive.
    const Case cases[] = {
        {7.5f, 2.0f, bits(1.5f)},
        {-7.5f, 2.0f, bits(-1.5f)},
        {7.5f, -2.0f, bits(1.5f)},
        {1.0f, 3.0f, bits(1.0f)},
        {2.0f, 2.0f, 0x00000000u},
        {-2.0f, 2.0f, 0x80000000u},
        {-6.0f, 3.0f, 0x80000000u},
        {300.0f, 3.0f, 0u},
        {kDenormal, 1.0f, bits(kDenormal)},  // below the divisor: unchanged
        {1.0f, std::numeric_limits<float>::infinity(), bits(1.0f)},
        // A remainder below the smallest normal comes back as a denormal.
        {from_bits(0x00C00001u), from_bits(0x00800001u), 0x00400000u},
        {kMax, 1.0f, 0u},
        {kMax, 3.0f, bits(std::fmod(kMax, 3.0f))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bits(gui_fmod(c.a, c.b)), c.expected) << c.a << " fmod " << c.b;

    // An infinite dividend gives NaN, while the infinite divisor in the table returns the dividend
    // unchanged.
    EXPECT_TRUE(std::isnan(gui_fmod(std::numeric_limits<float>::infinity(), 2.0f)));
    EXPECT_TRUE(std::isnan(gui_fmod(std::numeric_limits<float>::quiet_NaN(), 2.0f)));
    EXPECT_TRUE(std::isnan(gui_fmod(1.0f, std::numeric_limits<float>::quiet_NaN())));

    const std::string refused = "gui runtime: unhosted fmodf by a zero or denormal (0011dc1c)";
    EXPECT_EQ(error_of([] { gui_fmod(2.0f, 0.0f); }), refused);
    EXPECT_EQ(error_of([] { gui_fmod(2.0f, -0.0f); }), refused);
    // This is the negative denormal of largest magnitude, so the refusal covers the range right up
    // to the smallest normal.
    EXPECT_EQ(error_of([] { gui_fmod(2.0f, from_bits(0x807FFFFFu)); }), refused);
}

#ifdef TOVIK_HAVE_FMOD_MODEL
TEST(GuiArith, FmodMatchesPythonOnAMillionPairs) {
    using namespace tovik::test;
    std::uint64_t state = kFmodModelSeed;
    std::uint64_t digest = 0;
    std::uint32_t index = 0;
    while (index < kFmodModelCount) {
        // One SplitMix64 step per pass; the low half becomes the dividend and the high half the
        // divisor. The sequence has to match the model's exactly, or the digests cannot agree.
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const auto a_bits = static_cast<std::uint32_t>(z);
        const auto b_bits = static_cast<std::uint32_t>(z >> 32);
        const std::uint32_t mb = b_bits & 0x7FFFFFFFu;
        // Skips infinite or NaN dividends and divisors that are zero, denormal, infinite or NaN; a
        // zero or denormal divisor would throw. Skipped pairs do not advance index, so the count
        // covers accepted pairs.
        if ((a_bits & 0x7F800000u) == 0x7F800000u || mb <= 0x007FFFFFu || mb >= 0x7F800000u)
            continue;
        const std::uint32_t result = bits(gui_fmod(from_bits(a_bits), from_bits(b_bits)));
        // The digest alone cannot show where a mismatch lies, so the first eight results are also
        // compared one by one.
        if (index < 8) {
            EXPECT_EQ(result, kFmodModelFirst[index]) << "pair " << index;
        }
        // Mixing in the index makes the order count, since a plain sum would not notice two
        // swapped results. Overflow wraps modulo 2^64, as unsigned arithmetic defines.
        digest += (result ^ (static_cast<std::uint64_t>(index) * 0x9E3779B9ull)) * 0x100000001B3ull;
        ++index;
    }
    EXPECT_EQ(digest, kFmodModelDigest);
}
#endif

TEST(GuiArith, ConversionSaturatesTruncatesAndRefusesNaN) {
    struct Case {
        float x;
        std::int32_t expected;
    };
    // 2147483520 is the largest float below 2^31 and converts exactly; 2^31 itself already
    // saturates. The minimum is written as -2147483647 - 1 because 2147483648 does not fit in a
    // 32-bit int.
    const Case cases[] = {
        {2147483648.0f, 2147483647},
        {1e30f, 2147483647},
        {std::numeric_limits<float>::infinity(), 2147483647},
        {-2147483648.0f, -2147483647 - 1},
        {-1e30f, -2147483647 - 1},
        {2147483520.0f, 2147483520},
        {-3.7f, -3},
        {3.7f, 3},
        {-0.5f, 0},
        {kDenormal, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(gui_cvt_w_s(c.x, 1), c.expected) << c.x;
    // The second argument does not affect the converted value; it identifies the call in the NaN
    // message.
    EXPECT_EQ(error_of([] { gui_cvt_w_s(std::numeric_limits<float>::quiet_NaN(), 4609468); }),
              "cvt.w.s of NaN at 4609468");
}

TEST(GuiArith, SmallUtilities) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after the embedded NUL; a plain literal converted to a string
    // would already end there and prove nothing.
    EXPECT_EQ(string_before_nul("MINSK\0junk"s), "MINSK");
    EXPECT_EQ(string_before_nul("MINSK"), "MINSK");
    EXPECT_EQ(string_before_nul("\0abc"s), "");
    EXPECT_EQ(error_of([] { throw_font_string_width(); }),
              "gui runtime: unhosted font string width (0036aa50)");

    struct Level {
        const char* name;
        bool online;
        bool locked;
    };
    // The two lookups treat case differently: "toronto1" is not online playable although
    // "TORONTO1" is, while "italy" and "KyrgStan" do count as locked. Names must match in full, so
    // "TORONTO" and "ITALY " with a trailing space match neither.
    const Level levels[] = {
        {"TORONTO1", true, false}, {"toronto1", false, false}, {"TRAINING", false, false},
        {"UKRAINE", true, false},  {"YEMEN1", false, false},   {"YEMEN2", true, false},
        {"ITALY", false, true},    {"italy", false, true},     {"KyrgStan", false, true},
        {"CHECHNYA", false, true}, {"mntnegr1", false, true},  {"TORONTO", false, false},
        {"", false, false},        {"ITALY ", false, false},
    };
    for (const Level& level : levels) {
        EXPECT_EQ(level_online_playable(level.name), level.online) << level.name;
        EXPECT_EQ(level_locked_loadout(level.name), level.locked) << level.name;
    }
    // Half of these 18 names must be playable. The total catches an entry added or dropped, but
    // not one swapped for another.
    int online = 0;
    for (const char* name : {"TORONTO1", "TORONTO2", "TORONTO3", "ITALY", "BELARUS1", "BELARUS2",
                             "KYRGSTAN", "YEMEN1", "YEMEN2", "MINSK", "CHECHNYA", "LORELEI",
                             "TOKYO", "MYANMAR", "ZURICH", "MNTNEGR1", "UKRAINE", "TRAINING"})
        online += level_online_playable(name) ? 1 : 0;
    EXPECT_EQ(online, 9);
}

}  // namespace
