// The checked single-precision arithmetic: which values pass as they are,
// which flush to a signed zero and which raise the family's message.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

#include "checked_arithmetic.h"

namespace tovik {
namespace {

constexpr const char* kMessage = "Test family arithmetic";

// The bits of the checked value, or nothing when the check raised.
std::optional<std::uint32_t> checked_bits(float v, bool flush) {
    const CheckedArithmetic check{kMessage, flush};
    try {
        return std::bit_cast<std::uint32_t>(check(v));
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), kMessage);
        return std::nullopt;
    }
}

TEST(CheckedArithmetic, EachKindOfValuePassesFlushesOrRaises) {
    using limits = std::numeric_limits<float>;
    struct Case {
        const char* what;
        float value;
        std::optional<std::uint32_t> kept;     // without flushing
        std::optional<std::uint32_t> flushed;  // with flushing
    };
    const float subnormal = limits::denorm_min() * 3.0f;
    const Case cases[] = {
        {"one", 1.0f, 0x3F800000u, 0x3F800000u},
        {"minus the largest", -limits::max(), 0xFF7FFFFFu, 0xFF7FFFFFu},
        {"the smallest normal", limits::min(), 0x00800000u, 0x00800000u},
        {"zero", 0.0f, 0x00000000u, 0x00000000u},
        {"minus zero", -0.0f, 0x80000000u, 0x80000000u},
        {"a subnormal", subnormal, std::nullopt, 0x00000000u},
        {"a negative subnormal", -subnormal, std::nullopt, 0x80000000u},
        {"infinity", limits::infinity(), std::nullopt, std::nullopt},
        {"minus infinity", -limits::infinity(), std::nullopt, std::nullopt},
        {"NaN", limits::quiet_NaN(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checked_bits(c.value, false), c.kept) << c.what;
        EXPECT_EQ(checked_bits(c.value, true), c.flushed) << c.what << " (flushing)";
    }
}

TEST(CheckedArithmetic, OperationsCheckOperandsAndResults) {
    const CheckedArithmetic check{kMessage, true};
    const float big = std::numeric_limits<float>::max();
    EXPECT_EQ(check.mul(3.0f, 0.5f), 1.5f);
    EXPECT_THROW(check.mul(big, 2.0f), std::runtime_error);          // the result overflows
    EXPECT_THROW(check.add(std::numeric_limits<float>::infinity(), -1.0f), std::runtime_error);
    // A subnormal product flushes to a zero of its sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(check.mul(-1e-30f, 1e-10f)), 0x80000000u);
    EXPECT_THROW(check.div(1.0f, 0.0f), std::runtime_error);
}

// A value of each kind the lane forms must tell apart: zeros, the bounds of
// the range they take whole (2^-51 and just under 2^62) and just past them,
// ordinary values, the smallest normal, subnormals, the largest, infinities
// and NaNs, of both signs; and random bit patterns.
float value_of_some_kind(std::mt19937& random) {
    using limits = std::numeric_limits<float>;
    const float kinds[] = {0.0f,
                           std::ldexp(1.0f, -51),
                           std::nextafter(std::ldexp(1.0f, -51), 0.0f),
                           std::nextafter(std::ldexp(1.0f, 62), 0.0f),
                           std::ldexp(1.0f, 62),
                           1.0f,
                           0.75f,
                           1e-20f,
                           3e15f,
                           limits::min(),
                           limits::denorm_min() * 7.0f,
                           limits::max(),
                           limits::infinity(),
                           limits::quiet_NaN()};
    const std::uint32_t pick = random() % 24;
    float value;
    if (pick < std::size(kinds)) {
        value = kinds[pick];
    } else if (pick < 20) {
        // Ordinary magnitudes of every exponent the lanes take.
        value = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random),
                           static_cast<int>(random() % 113) - 51);
    } else {
        value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    }
    return random() % 2 ? -value : value;
}

// The bits of each lane, or nothing when the operation raised.
template <typename Operation>
std::optional<std::array<std::uint32_t, 4>> lane_bits(const Operation& operation) {
    try {
        const Float4 r = operation();
        return std::array<std::uint32_t, 4>{
            std::bit_cast<std::uint32_t>(r[0]), std::bit_cast<std::uint32_t>(r[1]),
            std::bit_cast<std::uint32_t>(r[2]), std::bit_cast<std::uint32_t>(r[3])};
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), kMessage);
        return std::nullopt;
    }
}

// The vector sum, difference and scale give the bits of their four checked
// steps, or raise where a step does, with and without flushing, over 200,000
// pairs of every kind of value (the lanes take only operands whose every
// step the checks would pass unchanged).
TEST(CheckedArithmetic, VectorFormsMatchTheirCheckedStepsOverEveryKindOfValue) {
    std::mt19937 random(252);
    for (bool flush : {false, true}) {
        const CheckedArithmetic check{kMessage, flush};
        for (int n = 0; n < 100000; ++n) {
            Float4 a, b;
            for (int i = 0; i < 4; ++i) {
                a[i] = value_of_some_kind(random);
                b[i] = value_of_some_kind(random);
            }
            // Most rows with all lanes ordinary, as the frame's are.
            // Most rows with all lanes ordinary, as the frame's are, some
            // cancelling to exact zeros.
            if (n % 2 == 0) {
                const auto ordinary = [&random] {
                    const float m = std::ldexp(std::uniform_real_distribution<float>(1.0f, 2.0f)(random),
                                               static_cast<int>(random() % 113) - 51);
                    return random() % 2 ? -m : m;
                };
                for (int i = 0; i < 4; ++i) {
                    a[i] = ordinary();
                    const std::uint32_t pick = random() % 8;
                    b[i] = pick == 0 ? 0.0f : pick == 1 ? a[i] : pick == 2 ? -a[i] : ordinary();
                }
            }
            const float s = b[n % 4];
            EXPECT_EQ(lane_bits([&] { return check.add(a, b); }), lane_bits([&] {
                          return Float4{check.add(a[0], b[0]), check.add(a[1], b[1]),
                                        check.add(a[2], b[2]), check.add(a[3], b[3])};
                      }));
            EXPECT_EQ(lane_bits([&] { return check.sub(a, b); }), lane_bits([&] {
                          return Float4{check.sub(a[0], b[0]), check.sub(a[1], b[1]),
                                        check.sub(a[2], b[2]), check.sub(a[3], b[3])};
                      }));
            EXPECT_EQ(lane_bits([&] { return check.scale(a, s); }), lane_bits([&] {
                          return Float4{check.mul(a[0], s), check.mul(a[1], s),
                                        check.mul(a[2], s), check.mul(a[3], s)};
                      }));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace
}  // namespace tovik
