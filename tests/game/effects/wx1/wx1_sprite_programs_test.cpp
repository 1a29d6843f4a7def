/*
 * Checks the programs that turn lists of positions and colours into sprite packets, the box
 * visibility test and a few helpers for renderer constants. Where the generated table exists,
 * whole outputs are compared with it word by word. The other tests use an identity view, so that
 * texture corners and visibility flags can be worked out by hand. Position and colour lists have
 * to be equally long, and an output vector passed in is emptied even when the call is then
 * refused.
 */
#include "wx1_sprite_programs.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "error_text.h"
#include "wx1_cases.h"

namespace tovik::particle {
namespace wx1_sprite_programs_test {

using test::error_of;

std::uint32_t bits(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Reads exactly N quadwords with no length to check against, so N has to match the source: 7 for
// the sprite constants, 9 for heat haze, 4 for a matrix.
template <std::size_t N>
std::array<Wx1Quad, N> quads(const test::Wx1Words* words) {
    std::array<Wx1Quad, N> out{};
    for (std::size_t k = 0; k < N; ++k) out[k] = words[k];
    return out;
}

std::vector<Wx1Quad> list(const test::Wx1Words* words, std::size_t count) {
    return std::vector<Wx1Quad>(words, words + count);
}

#ifdef TOVIK_HAVE_WX1_CASES

TEST(Wx1SpritePrograms, AgreeWithTheNumpyTranscription) {
    for (std::size_t k = 0; k < test::kWx1SpriteCaseCount; ++k) {
        const test::Wx1SpriteCase& c = test::kWx1SpriteCases[k];
        const auto positions = list(c.positions, c.count);
        const auto colours = list(c.colours, c.count);
        std::vector<Wx1Quad> output = {Wx1Quad{1, 2, 3, 4}};  // cleared first
        if (c.program == 0x1cc8) {
            run_heat_haze_microprogram(output, positions, colours, quads<9>(c.constants),
                                       test::kWx1HeatHazeTags);
        } else {
            output =
                sprite_microprogram_batch(c.program, positions, colours, quads<7>(c.constants));
        }
        // Stops here on a wrong size, since the loop below would otherwise read past the end of
        // the expected quadwords.
        ASSERT_EQ(output.size(), c.output_count) << c.name;
        for (std::size_t q = 0; q < output.size(); ++q) {
            EXPECT_EQ(output[q], c.output[q]) << c.name << " quadword " << q;
        }
    }
}

TEST(Wx1SpritePrograms, BoxVisibilityAgreesWithTheNumpyTranscription) {
    int seen[4] = {};
    for (std::size_t k = 0; k < test::kWx1BoxCaseCount; ++k) {
        const test::Wx1BoxCase& c = test::kWx1BoxCases[k];
        const int result = test_box_visibility(c.corners[0], c.corners[1], quads<4>(c.matrix));
        EXPECT_EQ(result, c.result) << "box " << k;
        // Counts how often each of the results 0 to 3 appears. The check after the loop fails if
        // the table leaves one out, so agreement cannot come from one-sided cases.
        ++seen[result];
    }
    for (int r = 0; r < 4; ++r) EXPECT_GT(seen[r], 0) << r;
}

#endif

TEST(Wx1SpritePrograms, RefusesWrongProgramsAndUnequalListsBeforeWriting) {
    const std::vector<Wx1Quad> one(1), two(2);
    std::vector<Wx1Quad> output = {Wx1Quad{1, 2, 3, 4}};
    EXPECT_EQ(error_of([&] { run_sprite_microprogram(output, 0x600, one, one, {}); }),
              "WX1 particle program: a sprite program other than 0x5e0 / 0x8a0 at pair 0c0 "
              "(not modelled)");
    // The marker quadword is gone although the call was refused: a caller cannot count on its old
    // contents after an error.
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(error_of([&] { sprite_microprogram_batch(0x5e0, one, two, {}); }),
              "WX1 sprite program: position/colour counts differ");
    EXPECT_EQ(error_of([&] { run_heat_haze_microprogram(output, two, one, {}, {}); }),
              "WX1 heat-haze program: position/colour counts differ");
    EXPECT_TRUE(output.empty());
    // An empty list gives an empty output and no end tag.
    run_heat_haze_microprogram(output, {}, {}, {}, {});
    EXPECT_TRUE(output.empty());
}

TEST(Wx1SpritePrograms, TextureCornersOfThePlainAndRotatingPrograms) {
    // The identity view: every sprite's w is 1, so q = 1.
    SpriteConstants constants{};
    for (int r = 0; r < 4; ++r) constants[r][r] = bits(1.0f);
    constants[4] = {bits(1.0f), bits(1.0f), bits(1.0f), bits(1.0f)};
    // Five sprites, because the corners of the rotating program repeat after four: the fifth shows
    // the pattern starting again.
    const std::vector<Wx1Quad> positions(5, Wx1Quad{0, 0, 0, bits(1.0f)});
    const std::vector<Wx1Quad> colours(5, Wx1Quad{9, 8, 7, 6});
    const auto plain = sprite_microprogram_batch(0x5e0, positions, colours, constants);
    // Six quadwords a sprite, three for each of its two corners: texture coordinates, colour, then
    // position with the visibility flag in its last word.
    ASSERT_EQ(plain.size(), 30u);
    const std::uint32_t one = bits(1.0f);
    EXPECT_EQ(plain[0], (Wx1Quad{0, 0, one, 0}));
    EXPECT_EQ(plain[3], (Wx1Quad{one, one, one, 0}));
    EXPECT_EQ(plain[1], (Wx1Quad{9, 8, 7, 6}));
    EXPECT_EQ(plain[2][3], kSpriteShown);

    const auto rotating = sprite_microprogram_batch(0x8a0, positions, colours, constants);
    // Each row holds the texture coordinates of the first corner and then the second, which is
    // always the opposite one. Sprite 1 runs from (1, 0) to (0, 1), for instance.
    const std::uint32_t expected[5][4] = {
        {one, one, 0, 0}, {one, 0, 0, one}, {0, 0, one, one}, {0, one, one, 0}, {one, one, 0, 0}};
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(rotating[6 * s], (Wx1Quad{expected[s][0], expected[s][1], one, 0})) << s;
        EXPECT_EQ(rotating[6 * s + 3], (Wx1Quad{expected[s][2], expected[s][3], one, 0})) << s;
    }
}

TEST(Wx1SpritePrograms, HeatHazeFlagsFollowTheTwoSpritesBefore) {
    HeatHazeConstants constants{};
    for (int r = 0; r < 4; ++r) constants[r][r] = bits(1.0f);
    const std::uint32_t w = bits(1.0f);
    // Inside, outside, inside, inside, inside.
    const std::vector<Wx1Quad> positions = {
        {0, 0, 0, w}, {bits(5.0f), 0, 0, w}, {0, 0, 0, w}, {0, 0, 0, w}, {0, 0, 0, w}};
    const std::vector<Wx1Quad> colours(5);
    std::vector<Wx1Quad> output;
    run_heat_haze_microprogram(output, positions, colours, constants, {0xA, 0xB, 0xC, 0xD});
    ASSERT_EQ(output.size(), 70u);
    // A sprite is shown only if it and the two before it are inside. Sprite 1 therefore hides 2
    // and 3 as well, and sprite 4 is the first to look back on two inside ones. Sprite 0 has none
    // before it and is shown.
    const std::uint32_t flags[5] = {kSpriteShown, kSpriteHidden, kSpriteHidden, kSpriteHidden,
                                    kSpriteShown};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(output[14 * s + 3][3], flags[s]) << s;
    EXPECT_EQ(output[0], (Wx1Quad{0xA, 0xB, 0x00412412u, 0}));
    EXPECT_EQ(output[7], (Wx1Quad{0xC, 0xD, 0x00412412u, 0}));
    // The last sprite's second tag, at 14 x 4 + 7 = 63. Its first word differs from the 0xC of the
    // other second tags because it ends the list.
    EXPECT_EQ(output[63], (Wx1Quad{0x00008001u, 0xD, 0x00412412u, 0}));
}

TEST(Wx1SpritePrograms, RendererConstants) {
    // Half the width and half the height, the height negated so that y is turned over.
    EXPECT_EQ(viewport_half_scale(640.0f, 448.0f),
              (std::array<float, 4>{320.0f, -224.0f, 1.0f, 1.0f}));
    // The last two values are 1 / (16 x 256) and 1 / (16 x 128), one sixteenth of a texel in each
    // direction.
    EXPECT_EQ(texel_scale_constant(256, 128),
              (std::array<float, 4>{0.5f, 0.5f, 1.0f / 4096.0f, 1.0f / 2048.0f}));
    std::array<float, 16> m{};
    m[0] = 3.0f;
    m[5] = 5.0f;
    m[10] = 7.0f;
    m[15] = 9.0f;
    // The expected x repeats the order of the arithmetic, reciprocal first and then product, since
    // that rounds twice where a division rounds once. For y, 1 / 0.5 x 5 = 10, and the last two
    // diagonal entries pass through.
    EXPECT_EQ(projection_diagonal_constant(m, 3.0f, 0.5f),
              (std::array<float, 4>{(1.0f / 3.0f) * 3.0f, 10.0f, 7.0f, 9.0f}));
}

}  // namespace wx1_sprite_programs_test
}  // namespace tovik::particle
