/*
 * Checks three parts of object damage: turning a health value into a damage state, reading the
 * bounds from a WXM header, and carrying the centre of those bounds through an object's transform.
 * The header test builds its bytes with a local helper, and the transform test writes its bounds
 * directly. Arithmetic that leaves the finite or integer range raises an error.
 */
#include "object_damage.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "ni_fixtures.h"

namespace tovik::object_damage_test {

using test::error_of;

constexpr auto bits = test::float_bits;

std::vector<std::uint8_t> wxm_header(std::size_t size, const ZhVector& min, const ZhVector& max,
                                     std::uint8_t w_flag) {
    // The filler is not zero, so a read from an offset that was not written gives a conspicuous
    // value.
    std::vector<std::uint8_t> bytes(size, 0xCD);
    auto put = [&](std::size_t offset, float v) {
        const std::uint32_t b = bits(v);
        // Writes the float low byte first and drops bytes past the end, so short headers can be
        // built too.
        for (int i = 0; i < 4; ++i)
            if (offset + i < size) bytes[offset + i] = static_cast<std::uint8_t>(b >> (8 * i));
    };
    for (std::size_t i = 0; i < 4; ++i) {
        put(0x30 + 4 * i, min[i]);
        put(0x40 + 4 * i, max[i]);
    }
    if (size > 0x64) bytes[0x64] = w_flag;
    return bytes;
}

TEST(ObjectDamage, DamageStateTruncatesTowardZero) {
    struct Case {
        float health;
        std::uint8_t state;
    };
    // The health is cut to an integer first: 0.9 and -0.5 both become 0 and give state 3, while 1
    // and -1 stay nonzero and give 0.
    const Case cases[] = {{0.9f, 3},
                          {-0.5f, 3},
                          {1.0f, 0},
                          {-1.0f, 0},
                          {std::numeric_limits<float>::denorm_min(), 3}};
    for (const Case& c : cases) EXPECT_EQ(object_damage_state(c.health), c.state) << c.health;
    EXPECT_EQ(error_of([] { object_damage_state(std::numeric_limits<float>::quiet_NaN()); }),
              "Object damage: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { zh_damage_float_to_int(2147483648.0f); }),
              "Object damage: value outside the integer range");
    // The float next to -2^31 on the side of zero, as floats are 128 apart there; it converts
    // exactly.
    EXPECT_EQ(zh_damage_float_to_int(-2147483520.0f), -2147483520);
    // Flushing a denormal keeps its sign, so the result is -0.
    EXPECT_EQ(bits(object_flush(-std::numeric_limits<float>::denorm_min())), 0x80000000u);
}

TEST(ObjectDamage, WxmHeaderOf104BytesIsReadAnd103Refused) {
    const ZhVector min{-1, -2, -3, 0}, max{4, 5, 6, 0};
    const WxmBounds clear = read_wxm_header(wxm_header(104, min, max, 0));
    EXPECT_TRUE(clear.valid);
    // With the flag byte at 0 the stored w of 0 is replaced by 1; with 1 it is kept as stored.
    EXPECT_EQ(clear.min, (ZhVector{-1, -2, -3, 1}));
    EXPECT_EQ(clear.max, (ZhVector{4, 5, 6, 1}));
    const WxmBounds kept = read_wxm_header(wxm_header(200, min, max, 1));
    EXPECT_EQ(kept.min, min);
    EXPECT_EQ(kept.max, max);
    EXPECT_EQ(error_of([&] { read_wxm_header(wxm_header(103, min, max, 0)); }),
              "Object damage: a WXM file shorter than its header");
}

TEST(ObjectDamage, BoundsCentreGoesThroughTheTransform) {
    const ZhMatrix turn = object_transform({10, 20, 30}, {0, 1, 0, -1, 0, 0, 0, 0, 1});
    EXPECT_EQ(turn[3], (ZhVector{10, 20, 30, 1}));
    EXPECT_EQ(turn[0], (ZhVector{0, 1, 0, 0}));
    const WxmBounds box{{-1, -2, -3, 1}, {3, 2, 5, 1}, true};
    // Centre (1, 0, 1, 1): x maps onto y.
    EXPECT_EQ(transform_wxm_bounds(turn, box), (ZhVector{10, 21, 31, 1}));
    EXPECT_EQ(wxm_bounds_of(turn, box), (ZhVector{10, 21, 31, 1}));
    // Missing or invalid bounds fall back to the object's position, and a missing transform gives
    // the origin whatever the box.
    EXPECT_EQ(transform_wxm_bounds(turn, std::nullopt), turn[3]);
    EXPECT_EQ(transform_wxm_bounds(turn, WxmBounds{}), turn[3]);
    EXPECT_EQ(transform_wxm_bounds(std::nullopt, box), (ZhVector{0, 0, 0, 1}));
    // The centre of 3e38 would fit a float, but the sum of the two corners, 6e38, does not.
    const WxmBounds huge{{3e38f, 0, 0, 1}, {3e38f, 0, 0, 1}, true};
    EXPECT_EQ(error_of([&] { transform_wxm_bounds(turn, huge); }),
              "Object damage: nonfinite WX arithmetic");
}

}  // namespace tovik::object_damage_test
