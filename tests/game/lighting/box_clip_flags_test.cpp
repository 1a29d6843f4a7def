/*
 * Checks clip_box_flags, which returns a clip code in the low word and the bits of a depth in the
 * high word, and the wx_ operations that carry the vector unit's number rules. Random boxes and
 * listed edge cases are compared with results made beforehand by a numpy model, and are compiled
 * only where TOVIK_HAVE_BOX_CLIP_CASES is defined. The remaining tests take their expectations
 * from the wx_ operations or from simple matrices. Values are mostly compared as bit patterns,
 * because the sign of a zero and the exact form of exponent 255 matter.
 */
#include "box_clip_flags.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <stdexcept>

#include "box_clip_cases.h"
#include "error_text.h"
#include "fp_control.h"

namespace tovik {
namespace box_clip_flags_test {

using test::error_of;

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}
float from(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

TEST(BoxClipFlags, OperationsFollowTheVectorUnitRules) {
    EXPECT_EQ(wx_add(0x7F800000u, 0), 0x7F800000u);
    // Doubling 0x7F800000 ends at the largest pattern of its sign, not at infinity as IEEE
    // arithmetic would.
    EXPECT_EQ(wx_mul(0x7F800000u, bits(2.0f)), 0x7FFFFFFFu);
    EXPECT_EQ(wx_mul(0xFF800000u, bits(2.0f)), 0xFFFFFFFFu);
    // The difference, about 1e-39, lies below the smallest normal of about 1.18e-38 and becomes
    // zero. The multiply below does the same to a denormal input and keeps its sign.
    EXPECT_EQ(wx_add(bits(1.5e-38f), bits(-1.4e-38f)), 0u);
    EXPECT_EQ(wx_mul(0x80000005u, bits(1.0f)), 0x80000000u);
    EXPECT_EQ(wx_sub(bits(3.0f), bits(5.0f)), bits(-2.0f));
    EXPECT_EQ(wx_max(bits(1.0f), bits(-2.0f)), bits(1.0f));
    EXPECT_EQ(error_of([] { wx_max(0u, 0x80000000u); }),
              "003c8990: VMAX of +0 and -0 (not ported)");
    EXPECT_EQ(error_of([] { wx_float_from_double(std::nan("")); }),
              "003c8990: WX0 NaN result (not ported)");
    EXPECT_EQ(wx_float_from_double(-0.0), 0x80000000u);
    // 1.5 times 2^128 is beyond an IEEE float but is kept: the exponent field becomes 255 and the
    // half sets the top mantissa bit, which gives 0x7FC00000.
    EXPECT_EQ(wx_float_from_double(0x1.8p128), 0x7FC00000u);
    // The vector is multiplied as a row, so the translation stands in the last four entries: 1 +
    // 10, 2 + 20, 3 + 30.
    const WxVector v =
        wx_transform_vector({bits(1.0f), 0, 0, 0, 0, bits(1.0f), 0, 0, 0, 0, bits(1.0f), 0,
                             bits(10.0f), bits(20.0f), bits(30.0f), bits(1.0f)},
                            {bits(1.0f), bits(2.0f), bits(3.0f), bits(1.0f)});
    EXPECT_EQ(v, (WxVector{bits(11.0f), bits(22.0f), bits(33.0f), bits(1.0f)}));
}

#ifdef TOVIK_HAVE_BOX_CLIP_CASES

// The result depends on the index alone, with no running state, so any input of any case can be
// computed by itself.
std::uint64_t splitmix(std::uint64_t i) {
    std::uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The generator's input patterns: mostly values in [-4, 4), one in 64 a
// special pattern (signed zeros, denormals, exponent 255, the largest float).
std::uint32_t box_clip_input(std::uint64_t k, std::uint64_t slot) {
    static constexpr std::uint32_t kSpecials[8] = {0x00000000u, 0x80000000u, 0x00000001u,
                                                   0x80400000u, 0x7F800000u, 0xFF812345u,
                                                   0x7F7FFFFFu, 0x3F800000u};
    // Each case owns 64 indexes, more than its 40 inputs need, so no two cases draw on the same
    // one.
    const std::uint64_t u = splitmix(k * 64 + slot);
    if ((u & 0xFF) < 4) return kSpecials[(u >> 8) & 7];
    // The top 24 bits become an integer from -2^23 to 2^23 - 1, which a float holds exactly. Top
    // bits of 0 give -4.0 and 2^23 gives 0.0.
    const float ordinary =
        static_cast<float>(static_cast<std::int64_t>(u >> 40) - (1 << 23)) * 0x1.0p-21f;
    return bits(ordinary);
}

// Turns the two known refusals into fixed result codes, so they enter the digest and the counts
// like ordinary results. Any other exception is passed on and fails the test.
std::uint64_t outcome(const ConsoleMatrix& clip, float threshold, const std::array<float, 3>& lo,
                      const std::array<float, 3>& hi, const ClipObject& object) {
    try {
        return clip_box_flags(clip, threshold, lo, hi, object);
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        if (text == "003c8990: VMAX of +0 and -0 (not ported)") return test::kBoxClipVmaxError;
        if (text == "003c8990: WX0 NaN result (not ported)") return test::kBoxClipNanError;
        throw;
    }
}

void check_random_boxes() {
    std::uint64_t digest = 0;
    std::map<std::uint64_t, std::size_t> counts;
    for (std::uint64_t k = 0; k < 100000; ++k) {
        ConsoleMatrix clip{};
        ClipObject object;
        for (int s = 0; s < 16; ++s) clip[s] = from(box_clip_input(k, s));
        for (int s = 0; s < 16; ++s) object.transform[s] = from(box_clip_input(k, 16 + s));
        std::array<float, 3> lo{}, hi{};
        // Nothing orders the two corners, so a minimum may exceed its maximum.
        for (int s = 0; s < 3; ++s) {
            lo[s] = from(box_clip_input(k, 32 + s));
            hi[s] = from(box_clip_input(k, 35 + s));
        }
        const float threshold = from(box_clip_input(k, 38));
        object.has_transform = (splitmix(k * 64 + 39) & 1) != 0;
        const std::uint64_t r = outcome(clip, threshold, lo, hi, object);
        // Both factors are odd, so a change in any single result changes the sum, and the weight
        // 2k + 1 ties each result to its case.
        digest += r * (2 * k + 1) * 0x9E3779B97F4A7C15ull;
        const bool error = r == test::kBoxClipVmaxError || r == test::kBoxClipNanError;
        // The high word of an ordinary result is a depth that varies from box to box, so only the
        // low word is counted; an error code is kept whole.
        ++counts[error ? r : (r & 0xFFFFFFFFu)];
    }
    EXPECT_EQ(digest, test::kBoxClipDigest);
    // Every clip code comes up, so the digest pins each path.
    ASSERT_EQ(counts.size(), test::kBoxClipCountCount);
    for (std::size_t i = 0; i < test::kBoxClipCountCount; ++i) {
        // A listed code that never came up reads as 0 here and fails as a wrong count.
        EXPECT_EQ(counts[test::kBoxClipCounts[i].code], test::kBoxClipCounts[i].count)
            << std::hex << test::kBoxClipCounts[i].code;
    }
}

TEST(BoxClipFlags, RandomBoxesAgreeWithTheNumpyModel) {
    check_random_boxes();
}

// The number rules flush by themselves: the game thread's control bits
// change nothing.
TEST(BoxClipFlags, RandomBoxesAgreeUnderFlushToZero) {
    ScopedFpControl guard(current_fp_control() | kFlushToZero | kDenormalsAreZero);
    // The digest and counts are the same as in the plain run, so a single result that shifts with
    // the control bits fails.
    check_random_boxes();
}

TEST(BoxClipFlags, EdgeCasesAgreeWithTheNumpyModel) {
    for (std::size_t i = 0; i < test::kBoxClipEdgeCount; ++i) {
        const test::BoxClipEdge& c = test::kBoxClipEdges[i];
        ConsoleMatrix clip{};
        ClipObject object;
        for (int s = 0; s < 16; ++s) {
            clip[s] = from(c.clip[s]);
            object.transform[s] = from(c.transform[s]);
        }
        object.has_transform = c.has_transform;
        const std::array<float, 3> lo = {from(c.minimum[0]), from(c.minimum[1]),
                                         from(c.minimum[2])};
        const std::array<float, 3> hi = {from(c.maximum[0]), from(c.maximum[1]),
                                         from(c.maximum[2])};
        EXPECT_EQ(outcome(clip, from(c.threshold), lo, hi, object), c.result) << c.what;
    }
}

#endif

// Boxes whose corner products fall about the smallest normal, from factors
// near 2^-63 a few units of the last place either way: the depth word (the
// negated largest corner z) follows the unit's own operations corner by
// corner, with and without the game thread's flush-to-zero bits.
TEST(BoxClipFlags, ProductsAboutTheSmallestNormalFollowTheUnitsOperations) {
    // Adding to the bit pattern of a positive float steps to its neighbours. Below 2^-63 these
    // steps are half as large as above it.
    const auto nudged = [](float v, int ulps) {
        return from(static_cast<std::uint32_t>(static_cast<std::int64_t>(bits(v)) + ulps));
    };
    // Two factors of this size multiply to about 2^-126, the smallest normal float, so the nudges
    // put products on both sides of the flush limit.
    const float base = std::ldexp(1.0f, -63);
    const std::uint32_t one = bits(1.0f);
    for (const bool flush : {false, true}) {
        ScopedFpControl guard(flush ? current_fp_control() | kFlushToZero | kDenormalsAreZero
                                    : current_fp_control());
        for (int da = -6; da <= 6; da += 3) {
            for (int db = -40; db <= 40; db += 4) {
                SCOPED_TRACE(testing::Message() << "flush " << flush << " da " << da << " db " << db);
                const float a = nudged(base, da);
                const float lo = nudged(base, db);
                const float hi = nudged(lo, 1);
                // Only z takes the tiny column; row 3's z is a plain 0.
                const ConsoleMatrix clip = {1, 0, a, 1, 0, 1, nudged(a, 1), 1, 0, 0, nudged(a, 2), 1, 0, 0, 0, 1};
                const std::array<float, 3> minimum = {lo, lo, lo};
                const std::array<float, 3> maximum = {hi, hi, hi};
                std::uint32_t e[4];
                for (int r = 0; r < 4; ++r) e[r] = wx_add(bits(clip[4 * r + 2]), 0);
                const std::uint32_t bound[2][3] = {{bits(lo), bits(lo), bits(lo)}, {bits(hi), bits(hi), bits(hi)}};
                const int corners[7][3] = {{1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {1, 0, 0}, {1, 0, 1}, {1, 1, 0}};
                // Each partial sum is rounded and flushed by itself, so the order of the additions
                // is part of the expected result. The minimum corner adds rows 3, 1, 2, 0, the
                // other seven add 0, 1, 2, 3.
                std::uint32_t largest = wx_add(wx_add(wx_add(wx_mul(e[3], one), wx_mul(e[1], bound[0][1])),
                                                      wx_mul(e[2], bound[0][2])),
                                               wx_mul(e[0], bound[0][0]));
                for (const auto& c : corners) {
                    const std::uint32_t z = wx_add(wx_add(wx_add(wx_mul(e[0], bound[c[0]][0]), wx_mul(e[1], bound[c[1]][1])),
                                                          wx_mul(e[2], bound[c[2]][2])),
                                                   wx_mul(e[3], one));
                    largest = wx_max(largest, z);
                }
                const std::uint64_t flags = clip_box_flags(clip, 0.0f, minimum, maximum, ClipObject{});
                EXPECT_EQ(flags >> 32, wx_mul(bits(-1.0f), largest));
            }
        }
    }
}

TEST(BoxClipFlags, CodesOfPlainBoxes) {
    // w = z and z' = z - 1: the near plane at z = 0.5.
    const ConsoleMatrix perspective = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    const ClipObject none;
    const std::uint64_t inside =
        clip_box_flags(perspective, 0.0f, {-0.5f, -0.5f, 2.0f}, {0.5f, 0.5f, 3.0f}, none);
    EXPECT_EQ(inside & 0xFFFFFFFFu, kClipInside + kClipBeyondThreshold);
    EXPECT_EQ(inside >> 32, bits(-2.0f));  // the negated largest clip z
    // Between z = 2 and 3 the left side runs from x = -2 to -3, so a box from -9 to -8 lies wholly
    // beyond it.
    EXPECT_EQ(
        clip_box_flags(perspective, 0.0f, {-9.0f, -0.5f, 2.0f}, {-8.0f, 0.5f, 3.0f}, none) & 0xFFu,
        kClipOutside);
    // With the identity w is 1 and the near plane lies at z = -1, which this box crosses on its
    // way from -3 to 0.5.
    EXPECT_EQ(
        clip_box_flags(kConsoleIdentity, 0.0f, {-0.5f, -0.5f, -3.0f}, {0.5f, 0.5f, 0.5f}, none) &
            0xFFu,
        kClipNear + kClipBeyondThreshold);
}

}  // namespace box_clip_flags_test
}  // namespace tovik
