/*
 * Checks the bounds-checked little-endian readers on small byte arrays: correct values at
 * unaligned offsets, one shared error message for fields that do not fit, and the split between
 * raw and finite-only float reads. Spans only borrow their bytes, so each test keeps the backing
 * vector alive while it reads.
 */
#include "binary_reader.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik {
namespace {

using test::error_of;

// Nine bytes, so the last valid offset is 8; the final 0xff sets the top bit of a wide field that
// ends there.
const std::vector<std::uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xff};

TEST(BinaryReader, ReadsLittleEndianFieldsAtOffsets) {
    const ByteSpan in(kBytes);
    EXPECT_EQ(read_u8_at(in, 8), 0xffu);
    EXPECT_EQ(read_u16_at(in, 1), 0x0302u);
    EXPECT_EQ(read_u32_at(in, 0), 0x04030201u);
    EXPECT_EQ(read_u32_at(in, 5), 0xff080706u);
    EXPECT_EQ(read_u64_at(in, 1), 0xff08070605040302ull);
    // The same four bytes as the unsigned read above, now negative: -16251130.
    EXPECT_EQ(read_i32_at(in, 5), static_cast<std::int32_t>(0xff080706u));
    const auto tail = read_bytes_at(in, 7, 2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], 0x08);
    EXPECT_EQ(tail[1], 0xff);
    // An empty range may start exactly at the end, whereas one byte from there is refused in the
    // next test.
    EXPECT_TRUE(read_bytes_at(in, 9, 0).empty());
}

TEST(BinaryReader, RejectsEveryFieldThatDoesNotFit) {
    const ByteSpan in(kBytes);
    constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    // The wrapping rows defeat a check written as offset + size <= length: 2^64 - 2 plus 4 wraps
    // to 2, and 2 plus 2^64 - 2 wraps to 0, and both look as if they fit in nine bytes.
    const std::vector<Case> cases = {
        {"u8 at size", [&] { read_u8_at(in, 9); }},
        {"u16 straddling the end", [&] { read_u16_at(in, 8); }},
        {"u32 straddling the end", [&] { read_u32_at(in, 6); }},
        {"u64 straddling the end", [&] { read_u64_at(in, 2); }},
        {"f32 past the end", [&] { read_f32_at(in, 100); }},
        {"offset near the top would wrap", [&] { read_u32_at(in, kHuge - 1); }},
        {"byte range wrapping", [&] { read_bytes_at(in, 2, kHuge - 1); }},
        {"byte range past the end", [&] { read_bytes_at(in, 9, 1); }},
        {"empty input", [&] { read_u8_at(ByteSpan{}, 0); }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of(c.read), "Binary field outside input") << c.name;
    }
}

// Lowest byte first, so 0x3f800000 becomes 00 00 80 3f.
std::vector<std::uint8_t> float_bytes(std::uint32_t bits) {
    return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

TEST(BinaryReader, FiniteFloatsPassUnchangedAndOthersFail) {
    struct Case {
        std::uint32_t bits;
        bool finite;
    };
    const Case cases[] = {
        {0x00000000u, true},  {0x80000000u, true},  {0x00000001u, true},  // zeros, subnormal
        {0x807fffffu, true},  {0x7f7fffffu, true},  {0x3f800000u, true},
        {0x7f800000u, false}, {0xff800000u, false}, {0x7fc00000u, false},  // inf, NaN
        {0xffffffffu, false},
    };
    for (const auto& c : cases) {
        const auto bytes = float_bytes(c.bits);
        const ByteSpan in(bytes);
        // Compared as bits because NaN is unequal to itself and negative zero equals zero, so a
        // float comparison would fail on the first and miss a lost sign on the second.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read_f32_at(in, 0)), c.bits);
        if (c.finite) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(read_finite_f32_at(in, 0)), c.bits);
        } else {
            EXPECT_EQ(error_of([&] { read_finite_f32_at(in, 0); }), "Binary float is not finite")
                << std::hex << c.bits;
            // A caller's message replaces the default one entirely.
            EXPECT_EQ(error_of([&] { read_finite_f32_at(in, 0, "Own words"); }), "Own words");
        }
    }
}

}  // namespace
}  // namespace tovik
