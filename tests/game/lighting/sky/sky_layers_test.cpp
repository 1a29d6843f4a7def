/*
 * Follows a sky from its packed section bytes to the per-frame transform and fade. Records are
 * read, grouped into skies of layers and turned into drift states, which are then advanced and
 * drawn frame by frame; with TOVIK_HAVE_SKY_CASES the result is compared with a stored run. A
 * drift state carries its phase, angle and last heading from one frame to the next, so frames must
 * run in order. Smaller tests build records, layers and boxes by hand to reach the limits and the
 * error texts.
 */
#include "sky_layers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "error_text.h"
#include "sky_cases.h"

namespace tovik {
namespace sky_layers_test {

using test::error_of;

// The tables store floats as bit patterns, so results can be compared exactly, with no rounding
// from decimal text.
float from(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

// One SKY record: name, zero byte, padding to four, three floats, box flag.
void put_record(std::vector<std::uint8_t>& out, std::int32_t group, std::int32_t tag,
                const std::string& name, float dx, float dy, float spin, std::uint8_t box,
                bool pad_tail = true) {
    // Writes the low byte first: 3 becomes 03 00 00 00.
    const auto put32 = [&](std::uint32_t v) {
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    put32(static_cast<std::uint32_t>(group));
    put32(static_cast<std::uint32_t>(tag));
    for (char c : name) out.push_back(static_cast<std::uint8_t>(c));
    // The padding after this byte is counted from the start of the buffer, so a record has to
    // begin at a multiple of four. Its fill is nonzero, so a reader that took padding for a float
    // would get a wrong value.
    out.push_back(0);
    while (out.size() % 4) out.push_back(0xEE);
    put32(std::bit_cast<std::uint32_t>(dx));
    put32(std::bit_cast<std::uint32_t>(dy));
    put32(std::bit_cast<std::uint32_t>(spin));
    out.push_back(box);
    // Three zeros after the one-byte flag bring the record back to a multiple of four, ready for
    // another. A last record can go without them.
    if (pad_tail) out.insert(out.end(), 3, 0);
}

SkyLayer layer(std::uint32_t flags, float dx = 0.0f, float dy = 0.0f, float spin = 0.0f) {
    return {"l", {dx, dy, 0, 0}, {0, 0, spin, 0}, flags};
}

#ifdef TOVIK_HAVE_SKY_CASES

TEST(SkyLayers, ThousandFramesMatchTheNumpyModel) {
    const std::span<const std::uint8_t> bytes(test::kSkySection, test::kSkySectionSize);
    const std::vector<SkyRecord> records =
        read_sky_section(bytes, test::kSkySectionSize, test::kSkyRecordCount);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2], (SkyRecord{1, 9, "moon", 4.5f, 1.5f, 0.8f, 0}));
    const std::vector<Sky> skies = build_sky_layers(records);
    ASSERT_EQ(skies.size(), 3u);
    // The key is the group in the high half and a tag in the low half: group 1 and tag 3 give
    // 0x00010003. Group 1 comes back in the third sky, after group 2, so a group that returns
    // later is not merged into its first sky.
    EXPECT_EQ(skies[0].key, 0x00010003u);
    EXPECT_EQ(skies[1].key, 0x00020001u);
    EXPECT_EQ(skies[2].key, 0x00010004u);
    ASSERT_EQ(skies[0].layers.size(), 4u);
    EXPECT_EQ(skies[0].layers[0].flags, 0x11u);
    EXPECT_EQ(skies[0].layers[1].flags, 0x05u);
    EXPECT_EQ(skies[0].layers[2].flags, 0x0Du);

    std::vector<SkyModelBox> boxes(4);
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t k = 0; k < 8; ++k) boxes[i][k] = from(test::kSkyBoxes[i][k]);
    std::vector<particle::SkyLayerDrift> states = draw_sky_layers(skies[0].layers, boxes);
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states[1].wrap_limit, from(test::kSkyExtent));
    int wraps = 0;
    for (std::size_t f = 0; f < test::kSkyFrameCount; ++f) {
        const test::SkyCaseFrame& c = test::kSkyFrames[f];
        SCOPED_TRACE("frame " + std::to_string(f));
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE("layer " + std::to_string(i));
            const test::SkyCaseLayer& want = c.layers[i];
            particle::SkyLayerDrift& s = states[i];
            // The phase grows until it wraps, so a value lower than the one before the step counts
            // as one wrap.
            const float before = s.phase;
            particle::advance_sky_layer(s);
            if (s.phase < before) ++wraps;
            // Drawing follows the advance, because the stored translation belongs to the advanced
            // phase. The call also updates the state: s.drift[2], read below, is the angle it
            // leaves behind.
            const SkyLayerFrame got = sky_layer_frame(s, {from(c.camera[0]), from(c.camera[1])});
            ASSERT_EQ(s.phase, from(want.offset));
            for (std::size_t k = 0; k < 3; ++k) {
                ASSERT_EQ(got.transform[3][k], from(want.translation[k]));
            }
            EXPECT_EQ(got.transform[3][3], 1.0f);
            ASSERT_EQ(got.colour_offset[3], from(want.alpha_offset));
            EXPECT_EQ(got.fade, i == 0 ? 0 : 1);
            ASSERT_NEAR(s.drift[2], from(want.z_angle), 1e-4f);
            const float z = s.drift[2];
            // The transform uses row vectors, with the translation in row 3, so the sine is
            // positive in the first row: a quarter turn takes x to +y.
            const float turn[2][2] = {{std::cos(z), std::sin(z)}, {-std::sin(z), std::cos(z)}};
            for (std::size_t r = 0; r < 2; ++r)
                for (std::size_t k = 0; k < 2; ++k)
                    ASSERT_NEAR(got.transform[r][k], turn[r][k], 1e-5f);
            EXPECT_NEAR(got.transform[2][2], 1.0f, 1e-6f);
            const std::array<float, 4> faded =
                fade_sky_colour({0.9f, 0.5f, 0.25f, 1.0f}, got.colour_offset);
            for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(faded[k], from(want.faded[k]));
        }
    }
    EXPECT_GE(wraps, 3);  // the clouds cross the box several times
}

#endif  // TOVIK_HAVE_SKY_CASES

TEST(SkyLayers, RecordLayout) {
    struct Case {
        const char* name;
        std::size_t drift_at;
    };
    // Group and tag take 8 bytes, then the name and its zero byte are padded. "abc" ends at 12
    // with no padding, "abcd" ends at 13 and is padded to 16, and the empty name ends at 9 and is
    // padded to 12.
    for (const Case c : {Case{"abc", 12}, Case{"abcd", 16}, Case{"", 12}}) {
        std::vector<std::uint8_t> bytes;
        put_record(bytes, 3, 4, c.name, 1.5f, -2.0f, 0.25f, 1, false);
        // The 13 bytes are three floats and the box flag.
        EXPECT_EQ(bytes.size(), c.drift_at + 13) << c.name;
        const std::vector<SkyRecord> r = read_sky_section(bytes, bytes.size(), 1);
        EXPECT_EQ(r.at(0), (SkyRecord{3, 4, c.name, 1.5f, -2.0f, 0.25f, 1}));
        // The buffer is whole, but the stated section size cuts off the box flag, and that size is
        // what limits the read.
        EXPECT_EQ(error_of([&] { read_sky_section(bytes, bytes.size() - 1, 1); }),
                  "Skybox: SKY: record past the section end");
        EXPECT_EQ(error_of([&] { read_sky_section(bytes, bytes.size(), 2); }),
                  "Skybox: SKY: record past the section end");
    }
    EXPECT_TRUE(read_sky_section({}, 0, 0).empty());
    // Group and tag are complete, but the name runs to the end of the bytes without a zero.
    std::vector<std::uint8_t> unterminated{1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
    EXPECT_EQ(error_of([&] { read_sky_section(unterminated, unterminated.size(), 1); }),
              "Skybox: SKY: record past the section end");
}

TEST(SkyLayers, GroupingAndTheEightLayerLimit) {
    std::vector<SkyRecord> records(8, SkyRecord{5, 1, "x", 0, 0, 0, 0});
    // Eight records of one group make one sky even though the tags differ. The key takes the last
    // record's tag, 9, not the 1 of the first seven.
    records.back().tag = 9;
    const std::vector<Sky> skies = build_sky_layers(records);
    ASSERT_EQ(skies.size(), 1u);
    EXPECT_EQ(skies[0].layers.size(), 8u);
    EXPECT_EQ(skies[0].key, 0x00050009u);
    records.push_back(records.back());
    EXPECT_EQ(error_of([&] { build_sky_layers(records); }),
              "Skybox: 001c5e50: a sky of more than 8 layers overflows the constructor's stack");
}

TEST(SkyLayers, MotionStateErrorsAndEdges) {
    // A box holds its minimum corner in lanes 0 to 2 and its maximum in lanes 4 to 6.
    const SkyModelBox unit{-1, -1, -1, 0, 1, 1, 1, 0};
    const SkyModelBox wide{-3, -4, -12, 0, 3, 4, 12, 0};
    // Two box layers: the later one gives the extent, half of |(6, 8, 24)|.
    const std::vector<SkyLayer> two_boxes{layer(0x11), layer(0x05), layer(0x11)};
    const std::vector<SkyModelBox> boxes{unit, unit, wide};
    const std::vector<particle::SkyLayerDrift> s = draw_sky_layers(two_boxes, boxes);
    // The square root of 36 + 64 + 576 is 26, and half of that is 13. The unit box would have
    // given about 1.73.
    EXPECT_EQ(s[1].wrap_limit, 13.0f);
    // No drift: no direction, no speed, the translation stays at the origin.
    particle::SkyLayerDrift still = s[1];
    particle::advance_sky_layer(still);
    // A zero drift has no length to divide by, so the direction must come out as zeros and not as
    // NaN.
    EXPECT_EQ(still.coefficients, (particle::Quad{0, 0, 0, 0}));
    EXPECT_EQ(still.phase_rate, 0.0f);
    EXPECT_EQ(sky_layer_frame(still, {1, 0}).transform[3], (std::array<float, 4>{0, 0, 0, 1}));

    EXPECT_EQ(error_of([&] { draw_sky_layers(two_boxes, std::vector<SkyModelBox>{unit}); }),
              "Skybox: 003bbdc0: one model box per layer");
    const std::vector<SkyLayer> no_box{layer(0x05)};
    EXPECT_EQ(
        error_of([&] { draw_sky_layers(no_box, std::vector<SkyModelBox>{unit}); }),
        "Skybox: 003bbdc0: no layer flagged 0x10 (the ZH reads the box through a null layer)");
    const SkyModelBox flat{};
    const std::vector<SkyLayer> flat_sky{layer(0x11), layer(0x05)};
    std::vector<particle::SkyLayerDrift> zero =
        draw_sky_layers(flat_sky, std::vector<SkyModelBox>{flat, flat});
    // A flat box is accepted when the states are built; the error comes only when a fading layer
    // is drawn. Layer 0 does not fade, so it draws with the same zero extent.
    EXPECT_EQ(error_of([&] {
                  sky_layer_frame(zero[1], {1, 0});
              }),
              "Skybox: 003bc8a8: fade divided by a zero extent");
    EXPECT_EQ(sky_layer_frame(zero[0], {1, 0}).fade, 0);
    // 3e38 minus -3e38 is 6e38, past the largest float of about 3.4e38, so the extent becomes
    // infinite.
    const SkyModelBox huge{-3e38f, 0, 0, 0, 3e38f, 0, 0, 0};
    EXPECT_EQ(error_of([&] {
                  draw_sky_layers(flat_sky, std::vector<SkyModelBox>{huge, huge});
              }),
              "Skybox: nonfinite arithmetic");
}

TEST(SkyLayers, FadeAtTheEdge) {
    // Colours are scaled by 128 before the offset is added and scaled back afterwards: an alpha of
    // 1 gives 128 - 128 = 0. In the last check 0.50390625 * 128 = 64.5 rounds to 65, and 96 - 10.5
    // = 85.5 is cut to 85.
    const std::array<float, 4> edge{0, 0, 0, -128.0f};
    EXPECT_EQ(fade_sky_colour({0.25f, 0.5f, 1.0f, 1.0f}, edge),
              (std::array<float, 4>{0.25f, 0.5f, 1.0f, 0.0f}));
    EXPECT_EQ(error_of([&] {
                  // 0.5 * 128 - 128 = -64, so the alpha lane is negative and is refused, not
                  // clamped to zero.
                  fade_sky_colour({1, 1, 1, 0.5f}, edge);
              }),
              "Skybox: WX1 set 0 pair 0x1b2: a negative faded colour lane (the RQ keeps its low 8 "
              "bits)");
    // Halves round away from zero, the sum truncates toward zero.
    EXPECT_EQ(fade_sky_colour({0.50390625f, 0, 0, 0.75f}, {0, 0, 0, -10.5f}),
              (std::array<float, 4>{65.0f / 128, 0, 0, 85.0f / 128}));
}

TEST(SkyLayers, HeadingTurnsAcrossTheBackOfTheCircle) {
    struct Case {
        float from, to, turn;
    };
    // When the heading jumps over pi, the expected turn is only the part between 3 and pi: about
    // 0.1416, or -0.1416 the other way. An ordinary change from 0.5 to 1 counts in full.
    for (const Case c : {Case{3.0f, -3.0f, 3.1415927f - 3.0f}, Case{-3.0f, 3.0f, 3.0f - 3.1415927f},
                         Case{0.5f, 1.0f, 0.5f}}) {
        particle::SkyLayerDrift s;
        s.flags = 0x0D;
        // This layer fades, and a zero extent would raise the fade error before any angle could be
        // checked.
        s.wrap_limit = 1.0f;
        s.rates = {0, 0, 2.0f, 0};
        s.last_heading = c.from;
        const float before = s.drift[2];
        sky_layer_frame(s, {std::cos(c.to), std::sin(c.to)});
        // The rate of 2 doubles the turn: about 0.283, -0.283 and 1.
        EXPECT_NEAR(s.drift[2] - before, c.turn * 2.0f, 1e-5f) << c.from << " to " << c.to;
        EXPECT_NEAR(s.last_heading, c.to, 1e-6f);
    }
}

}  // namespace sky_layers_test
}  // namespace tovik
