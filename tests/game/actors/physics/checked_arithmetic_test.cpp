// The checked single-precision arithmetic: which values pass as they are,
// which flush to a signed zero and which raise the family's message.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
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

}  // namespace
}  // namespace tovik
