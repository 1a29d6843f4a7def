/*
 * Runs a table of movie aspects through movie_picture_batches and checks the single sprite batch
 * that comes back. The quad's size and the recorded aspect vary with the input, while the flags,
 * slot, colours and texels must stay the same for every row.
 */
#include "frontend_movie_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace frontend_movie_draw_test {

TEST(MoviePictureBatches, OneSpriteSizedByTheAspect) {
    struct Case {
        float aspect;
        bool bars;
        float half_width, half_height, recorded;
    };
    // A wide picture keeps the half width 320 and shrinks in height: 298.66669 / (16/9) gives 168.
    // A narrow one keeps the half height 224 and shrinks in width, to 240 at aspect 1.0. From
    // 1.3233334 to 1.3433334, and at 0 or below, it fills 320 by 224. Only the wide rows record
    // their aspect.
    const Case cases[] = {
        {16.0f / 9.0f, false, 320.0f, 168.0f, 16.0f / 9.0f},
        {1.35f, true, 320.0f, 298.66669f / 1.35f, 1.35f},
        {1.0f, false, 240.0f, 224.0f, 0.0f},
        {4.0f / 3.0f, false, 320.0f, 224.0f, 0.0f},
        {1.3433334f, false, 320.0f, 224.0f, 0.0f},  // the thresholds themselves fill the screen
        {1.3233334f, false, 320.0f, 224.0f, 0.0f},
        {0.0f, false, 320.0f, 224.0f, 0.0f},
        {-2.0f, true, 320.0f, 224.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const tovik::GuiDrawList list = tovik::movie_picture_batches(c.aspect, c.bars);
        ASSERT_EQ(list.batches.size(), 1U) << c.aspect;
        const tovik::GuiBatch& b = list.batches[0];
        EXPECT_EQ(b.flags, 5U);
        EXPECT_EQ(b.slot, 0xFFFFU);
        EXPECT_EQ(b.flush, 0x370550U);
        EXPECT_EQ(b.matrix, tovik::kGuiIdentity);
        EXPECT_EQ(b.strips, std::vector<std::int32_t>{2});
        EXPECT_TRUE(b.picture);
        EXPECT_TRUE(b.picture_follows_movies);
        EXPECT_EQ(b.picture_bars, c.bars);
        EXPECT_FLOAT_EQ(b.picture_aspect, c.recorded) << c.aspect;
        ASSERT_EQ(b.vertices.size(), 2U);
        // The sprite is two opposite corners: vertex 0 at (-half_width, +half_height), vertex 1 at
        // (+half_width, -half_height).
        const float sign[2] = {-1.0f, 1.0f};
        for (std::size_t i = 0; i < 2; ++i) {
            const tovik::GuiVertex& v = b.vertices[i];
            EXPECT_FLOAT_EQ(v.x, sign[i] * c.half_width) << c.aspect;
            EXPECT_FLOAT_EQ(v.y, -sign[i] * c.half_height) << c.aspect;
            const float texel = 2048.0f + static_cast<float>(i);
            EXPECT_EQ((std::vector<float>{v.z, v.w, v.s, v.t}), (std::vector<float>{0.0f, 1.0f, texel, texel}));
            EXPECT_EQ((std::vector<std::int32_t>{v.r, v.g, v.b, v.a}), (std::vector<std::int32_t>{128, 128, 128, 128}));
            EXPECT_EQ(v.extra_word, std::bit_cast<std::uint32_t>(1.0f));
        }
    }
}

}  // namespace frontend_movie_draw_test
