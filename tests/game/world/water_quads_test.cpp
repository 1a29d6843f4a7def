/*
 * Checks how ripples and a splash turn into quads: the drawing calls add records to the caller's
 * vector and note the texture page of each layer in a map the caller also passes in. Two builders
 * supply ripples and a slot with round numbers, so the expected corners can be worked out by hand.
 * The tests cover fading, growth, page choice, a refused variant and the limits of the alpha
 * value.
 */
#include <gtest/gtest.h>

#include <limits>

#include "error_text.h"
#include "water_draw_records.h"
#include "water_effects.h"

namespace water_quads_test {

using tovik::WaterDrawRecord;
using tovik::WaterEffect;
using tovik::WaterEffectRecord;
using tovik::WaterRipple;
using tovik::test::error_of;

WaterRipple ripple(float life, std::int32_t variant = 0, std::int32_t frame = 0) {
    WaterRipple r;
    r.point = {10, 20, 1, 1};
    // The offsets are one unit each way, so a drawn corner is the point plus or minus the radius:
    // corner 3 is (1, 1), and a radius of 2 puts it at (12, 22).
    r.corners = {{{-1, -1, 0, 0}, {-1, 1, 0, 0}, {1, -1, 0, 0}, {1, 1, 0, 0}}};
    r.life = life;
    r.sinking = 0.5f;
    r.variant = variant;
    r.frame = frame;
    return r;
}

WaterEffectRecord slot_with(std::initializer_list<WaterRipple> ripples) {
    WaterEffectRecord slot;
    slot.ripple_id = 4;
    // Three frames make 0, 1 and 2 the pages in range.
    slot.ripple_frames = 3;
    slot.ripple_start_radius = 2.0f;
    slot.ripple_growth = 6.0f;
    slot.ripples.assign(ripples.begin(), ripples.end());
    return slot;
}

TEST(WaterRippleQuads, FadedRipplesDrawNothing) {
    struct Case {
        float life;
        std::int32_t variant;
        bool drawn;
    };
    // Each pair brackets the life at which a ripple stops being drawn. The limit depends on the
    // variant: variant 0 still draws at 0.05, variant 3 no longer does at 0.06.
    const Case cases[] = {{0.04f, 0, false}, {0.05f, 0, true}, {0.06f, 3, false}, {0.07f, 3, true}};
    for (const auto& c : cases) {
        std::vector<WaterDrawRecord> quads;
        tovik::WaterTextureFrames pages;
        WaterEffect::ripple_quads(slot_with({ripple(c.life, c.variant)}), pages, quads);
        EXPECT_EQ(quads.size(), c.drawn ? 1u : 0u) << c.life << " variant " << c.variant;
    }
}

TEST(WaterRippleQuads, SizeGrowsAsLifeRunsOutAndPagesFollowTheFirstInRange) {
    std::vector<WaterDrawRecord> quads;
    tovik::WaterTextureFrames pages;
    WaterEffect::ripple_quads(
        slot_with({ripple(1.2f, 0, 7), ripple(0.6f, 2, 2), ripple(0.3f, 3, 1)}), pages, quads);
    ASSERT_EQ(quads.size(), 3u);
    // A new ripple has its base size; halfway it has grown by half the growth.
    EXPECT_EQ(quads[0].corners[3].position, (std::array<float, 4>{12, 22, 1, 1}));
    // Life 0.6 is half of 1.2, so the radius is 2 + 6 x 0.5 = 5 and the corner lands at 10 + 5, 20
    // + 5.
    EXPECT_EQ(quads[1].corners[3].position, (std::array<float, 4>{15, 25, 1, 1}));
    // Page 7 is out of range and draws with the layer's page 0; page 2 takes
    // the layer, and the later page 1 changes it again.
    EXPECT_EQ(quads[0].frame, 0);
    EXPECT_EQ(quads[1].frame, 2);
    EXPECT_EQ(quads[2].frame, 1);
    EXPECT_EQ(pages.at(4), 1u);
    EXPECT_EQ(quads[1].alpha_blend, 0x8000000048u);
    EXPECT_EQ(quads[2].alpha_blend, 0x8000000042u);
    // Corners 1 and 3 carry the full alpha, 0 and 2 the faded one.
    EXPECT_EQ(quads[0].corners[1].colour[3], 25);
    EXPECT_EQ(quads[0].corners[0].colour[3], 12);

    quads.clear();
    // The good ripple goes first so that the throw comes after one quad is already stored; a
    // caller that catches the error still holds that quad.
    EXPECT_EQ(error_of([&] {
                  WaterEffect::ripple_quads(slot_with({ripple(1, 0), ripple(1, 4)}), pages, quads);
              }),
              "002b3264: ripple variant 4 indexes past the 004bc1b0 alpha table");
    EXPECT_EQ(quads.size(), 1u);  // what came before the failure stays
}

TEST(WaterRippleQuads, SplashAndVertex) {
    WaterEffectRecord slot;
    slot.splash_timer = 5.0f;
    slot.splash_start_radius = 3.0f;
    slot.splash_growth = 10.0f;
    slot.splash_centre = {1, 2, 3, 0};
    slot.splash_id = 9;
    std::vector<WaterDrawRecord> quads;
    tovik::WaterTextureFrames pages;
    WaterEffect::splash_quad(slot, pages, quads);
    ASSERT_EQ(quads.size(), 1u);
    // The timer is at its start, so the radius is still 3 and corner 1 is (1 - 3, 2 + 3). The w
    // written is 1 although the centre holds 0.
    EXPECT_EQ(quads[0].corners[1].position, (std::array<float, 4>{-2, 5, 3, 1}));
    EXPECT_EQ(quads[0].alpha_blend, 0x8000000044u);
    EXPECT_EQ(pages.count(9), 1u);
    slot.splash_timer = 0.05f;  // 0.14 x 0.05 is below 1/128
    // 0.007 is less than 0.0078, so nothing is added, and the quad of the first call is still
    // there.
    WaterEffect::splash_quad(slot, pages, quads);
    EXPECT_EQ(quads.size(), 1u);

    // An alpha far outside the int32 range has to clamp to the nearest end; a plain C++ cast of
    // such a float is undefined.
    const auto v = tovik::ripple_vertex({1, 2, 3, 4}, 1e30f, 2);
    EXPECT_EQ(v.colour, (std::array<std::int32_t, 4>{128, 128, 128,
                                                     std::numeric_limits<std::int32_t>::max()}));
    EXPECT_EQ(v.texture, (std::array<float, 3>{2049, 2049, 1}));
    EXPECT_EQ(tovik::ripple_vertex({}, -1e30f, 0).colour[3],
              std::numeric_limits<std::int32_t>::min());
}

}  // namespace water_quads_test
