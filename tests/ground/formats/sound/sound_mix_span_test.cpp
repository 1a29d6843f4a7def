// The mixer's vector kernels against their one-frame loops and a float model
// written from the rule: interpolation at awkward positions and steps, every
// run length around the lane width, and the rounding of the output.
#include "sound_mix_span.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tovik::audio {
namespace {

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The interpolated, weighed frame `position` of `s` added onto left and right.
void model_frame(MixLayout layout, const std::vector<std::int16_t>& s, std::uint64_t position,
                 const float* g, float& left, float& right) {
    const std::uint32_t ch = layout == MixLayout::mono ? 1 : 2;
    const std::uint64_t k = position >> 32;
    const float f = static_cast<float>(position & 0xFFFFFFFFu) / 4294967296.0f;
    auto at = [&](std::uint64_t frame, std::uint32_t c) {
        return static_cast<float>(s[frame * ch + c]);
    };
    const float c0 = at(k, 0) + (at(k + 1, 0) - at(k, 0)) * f;
    const float c1 = ch == 2 ? at(k, 1) + (at(k + 1, 1) - at(k, 1)) * f : 0.0f;
    left += c0 * g[0] + c1 * g[2];
    right += c0 * g[1] + c1 * g[3];
}

TEST(SoundMixSpan, LanesMatchThePlainLoopAndTheModel) {
    std::mt19937 rng(4242);
    struct Layout {
        MixLayout layout;
        std::uint32_t channels;
    };
    const Layout layouts[] = {
        {MixLayout::mono, 1}, {MixLayout::stereo, 2}, {MixLayout::stereo_straight, 2}};
    const std::uint64_t steps[] = {1,
                                   0x12345,
                                   (std::uint64_t{22050} << 32) / 48000,
                                   (std::uint64_t{44100} << 32) / 48000,
                                   std::uint64_t{1} << 32,
                                   (std::uint64_t{96000} << 32) / 48000,
                                   (std::uint64_t{3} << 32) + 0xFFFFFFFFu};
    // Fractions round to 24 bits: 0x01000001, 0x80000080 and 0x80000180 are
    // ties, and from 0xFFFFFF80 on a fraction rounds up to 1.
    const std::uint64_t starts[] = {
        0,           0x01000001u, 0x80000080u, 0x80000180u,
        0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFFFFu, (std::uint64_t{5} << 32) + 0x7FFFFFC0u};
    const std::uint64_t runs[] = {0, 1, 3, 4, 5, 7, 8, 13, 64};
    std::uniform_real_distribution<float> gain(-2.0f, 2.0f);
    for (const Layout& l : layouts) {
        for (std::uint64_t step : steps) {
            for (std::uint64_t start : starts) {
                for (std::uint64_t run : runs) {
                    // Straight stereo has no cross gains by its definition.
                    float g[4] = {gain(rng), gain(rng), gain(rng), gain(rng)};
                    if (l.layout == MixLayout::stereo_straight) g[1] = g[2] = 0.0f;
                    if (l.layout == MixLayout::mono) g[2] = g[3] = 0.0f;
                    // Exactly the frames the run may read, so reads past them show.
                    const std::uint64_t last = run == 0 ? 0 : (start + (run - 1) * step) >> 32;
                    std::vector<std::int16_t> s((last + 2) * l.channels);
                    for (auto& v : s) v = static_cast<std::int16_t>(rng());
                    s.front() = -32768;
                    s.back() = 32767;
                    // Rows already holding sums, two spare frames that must stay.
                    std::vector<float> rows(2 * (run + 2));
                    for (auto& v : rows) v = static_cast<float>(static_cast<std::int16_t>(rng()));
                    auto lanes = rows, plain = rows, model = rows;
                    mix_span(l.layout, s.data(), start, step, run, g, lanes.data(),
                             lanes.data() + run + 2);
                    mix_span_plain(l.layout, s.data(), start, step, run, g, plain.data(),
                                   plain.data() + run + 2);
                    for (std::uint64_t j = 0; j < run; ++j)
                        model_frame(l.layout, s, start + j * step, g, model[j], model[run + 2 + j]);
                    const std::string where = "layout " + std::to_string(l.channels) + " step " +
                                              std::to_string(step) + " start " +
                                              std::to_string(start) + " run " + std::to_string(run);
                    ASSERT_TRUE(same_bits(lanes, plain)) << where;
                    ASSERT_EQ(plain, model) << where;
                }
            }
        }
    }
}

// Between samples 0 and 1 at gain 1 the sum is the fraction itself: sweep it
// over the whole frame at steps that meet every rounding case of the low bits.
TEST(SoundMixSpan, FractionsAreThePositionRoundedOnce) {
    const std::int16_t s[] = {0, 1};
    const float g[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    for (std::uint64_t step : {std::uint64_t{65537}, std::uint64_t{65535}, std::uint64_t{4099}}) {
        for (std::uint64_t start : {std::uint64_t{0}, std::uint64_t{127}, std::uint64_t{40000}}) {
            const std::uint64_t run = (0x100000000u - start - 1) / step + 1;
            std::vector<float> left(run, 0.0f), right(run, 0.0f);
            mix_span(MixLayout::mono, s, start, step, run, g, left.data(), right.data());
            for (std::uint64_t j = 0; j < run; ++j) {
                const auto p = static_cast<std::uint32_t>(start + j * step);
                ASSERT_EQ(left[j], static_cast<float>(p) * 0x1p-32f) << step << " " << p;
            }
        }
    }
}

TEST(SoundMixSpan, RoundsHalvesAwayFromZeroAndClamps) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float sum;
        std::int16_t sample;
    };
    const Case cases[] = {
        {0.0f, 0},           {-0.0f, 0},          {0.49999997f, 0},  {0.5f, 1},
        {-0.5f, -1},         {1.5f, 2},           {-1.5f, -2},       {2.4999998f, 2},
        {-2.5f, -3},         {32766.5f, 32767},   {32767.4f, 32767}, {40000.0f, 32767},
        {-32767.5f, -32768}, {-32768.4f, -32768}, {-1e30f, -32768},  {inf, 32767},
        {-inf, -32768},      {nan, -32768},       {-123.25f, -123},  {77.75f, 78}};
    const std::size_t n = std::size(cases);
    // Every count and offset, so each case meets both the lanes and the tail.
    for (std::size_t count = 1; count <= n; ++count) {
        for (std::size_t offset = 0; offset < n; ++offset) {
            std::vector<float> left(count), right(count);
            std::vector<std::int16_t> want(2 * count);
            for (std::size_t i = 0; i < count; ++i) {
                const Case& a = cases[(offset + i) % n];
                const Case& b = cases[(offset + 3 * i + 1) % n];
                left[i] = a.sum;
                right[i] = b.sum;
                want[2 * i] = a.sample;
                want[2 * i + 1] = b.sample;
            }
            std::vector<std::int16_t> lanes(2 * count + 2, 7), plain(2 * count + 2, 7);
            store_rounded(left.data(), right.data(), count, lanes.data());
            store_rounded_plain(left.data(), right.data(), count, plain.data());
            want.insert(want.end(), {7, 7});
            ASSERT_EQ(lanes, want) << count << " " << offset;
            ASSERT_EQ(plain, want) << count << " " << offset;
        }
    }
}

}  // namespace
}  // namespace tovik::audio
