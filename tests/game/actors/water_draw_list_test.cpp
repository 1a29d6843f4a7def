#include "water_draw_list.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "water_effects.h"

namespace water_draw_list_test {
using namespace tovik;

// The play session's sink with the built-in style: ring texture 40, ripple
// texture 39, one ripple frame.
struct Sink final : WaterEffectSink {
    std::uint8_t frames = 1;
    WaterEffectStyle style() const override { return {40, 39, frames}; }
    void deliver(const WaterEffectRequest&) override {}
    void splash(std::int32_t, const WaterVector&, const WaterVector&) override {}
};

// A set with `count` effects started at x = 10 * slot; the test edits the
// records the set owns (their storage is not const).
struct Water {
    std::uint64_t random = 5;
    std::unique_ptr<WaterEffectSet> set = make_water_effect_set(&random);
    Sink sink;
    WaterTextureFrames frames;

    explicit Water(int count, std::uint8_t ripple_frames = 1) {
        sink.frames = ripple_frames;
        for (int i = 0; i < count; ++i)
            set->start_at(1.0f, 0.0f, {10.0f * static_cast<float>(i), 0, 0, 1}, sink);
    }
    WaterEffectRecord& slot(std::size_t i) { return const_cast<WaterEffectRecord&>(*set->slot(i)); }
    static WaterRipple ripple(float life, std::int32_t variant, std::int32_t frame = 0) {
        WaterRipple r;
        r.point = {1, 2, 3, 1};
        r.corners = {{{-1, -1, 0, 0}, {-1, 1, 0, 0}, {1, -1, 0, 0}, {1, 1, 0, 0}}};
        r.life = life;
        r.sinking = 0.5f;
        r.frame = frame;
        r.variant = variant;
        return r;
    }
    std::vector<WaterDrawRecord> gather() { return gather_water_draw_records(*set, frames); }
};

TEST(WaterDrawList, RingFirstThenRipplesInListOrderBySlot) {
    EXPECT_TRUE(Water(0).gather().empty());

    Water water(2);
    // Slot 0: no ring (timer 0), no ripples: nothing.
    water.slot(0).splash_timer = 0.0f;
    // Slot 1: a visible ring and three visible ripples of variants 0, 2, 3.
    WaterEffectRecord& s = water.slot(1);
    s.splash_timer = 5.0f;
    s.ripples = {Water::ripple(1.2f, 0), Water::ripple(0.6f, 2), Water::ripple(1.2f, 3)};
    const std::vector<WaterDrawRecord> list = water.gather();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].texture, 40u);
    EXPECT_EQ(list[0].alpha_blend, 0x8000000044u);
    // Timer 5: h is the start radius (0.15); the splash centre is (10, 0, 0.2).
    EXPECT_FLOAT_EQ(list[0].corners[0].position[0], 10.0f - 0.15f);
    EXPECT_FLOAT_EQ(list[0].corners[1].position[1], 0.15f);
    EXPECT_EQ(list[0].corners[0].colour, (std::array<std::int32_t, 4>{128, 128, 128, 89}));
    EXPECT_EQ(list[0].corners[2].texture, (std::array<float, 3>{2049.0f, 2049.0f, 1.0f}));
    const std::array<std::uint64_t, 3> blends{0x8000000044u, 0x8000000048u, 0x8000000042u};
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(list[i].texture, 39u);
        EXPECT_EQ(list[i].alpha_blend, blends[i - 1]);
    }
    // Life 1.2 (weight 0.2): corners 1 and 3 at full weight, 0 and 2 faded
    // by half; the quad is at its start size (0.6 for radius 1).
    EXPECT_EQ(list[1].corners[1].colour[3], 25);
    EXPECT_EQ(list[1].corners[0].colour[3], 12);
    EXPECT_FLOAT_EQ(list[1].corners[3].position[0], 1.6f);
    EXPECT_FLOAT_EQ(list[1].corners[3].position[3], 1.0f);
}

TEST(WaterDrawList, FaintRingsAndRipplesAreLeftOut) {
    struct Case {
        float timer;
        float life;
        std::int32_t variant;
        std::size_t records;
    };
    // 0.14 x timer and life / 6 (x 0.7 for variant 3) must exceed 1/128.
    for (const Case& k : {Case{0.05f, 0.04f, 0, 0}, Case{0.06f, 0.05f, 0, 2},
                          Case{1.0f, 0.06f, 3, 1}, Case{1.0f, 0.07f, 3, 2}}) {
        Water water(1);
        water.slot(0).splash_timer = k.timer;
        water.slot(0).ripples = {Water::ripple(k.life, k.variant)};
        EXPECT_EQ(water.gather().size(), k.records) << k.timer << " " << k.life;
    }
}

TEST(WaterDrawList, FramesAreSharedByTextureAcrossSlots) {
    Water water(2, 4);
    water.slot(0).splash_timer = 0.0f;
    water.slot(1).splash_timer = 5.0f;
    water.slot(1).splash_id = 39;  // the higher slot's ring uses the ripple texture
    // Slot 0 stores frame 2; slot 1's ripple of frame 9 (not below 4 frames)
    // keeps the stored one, and so does its ring.
    water.slot(0).ripples = {Water::ripple(1.0f, 0, 2)};
    water.slot(1).ripples = {Water::ripple(1.0f, 0, 9)};
    const std::vector<WaterDrawRecord> list = water.gather();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].frame, 2);
    EXPECT_EQ(list[1].frame, 2);  // the ring of slot 1
    EXPECT_EQ(list[2].frame, 2);
    EXPECT_EQ(water.frames, (WaterTextureFrames{{39u, 2u}}));

    // A ripple whose frame is out of range leaves a fresh map at 0.
    Water fresh(1, 4);
    fresh.slot(0).splash_timer = 0.0f;
    fresh.slot(0).ripples = {Water::ripple(1.0f, 0, 4)};
    EXPECT_EQ(fresh.gather()[0].frame, 0);
}

TEST(WaterDrawList, AVariantPastTheAlphaTableReturnsNothing) {
    Water water(6, 8);
    for (std::size_t i = 0; i < 6; ++i) water.slot(i).ripples = {Water::ripple(1.0f, 0, 1)};
    water.slot(5).ripples = {Water::ripple(1.0f, 4, 3)};
    std::vector<WaterDrawRecord> list{WaterDrawRecord{}};
    EXPECT_EQ(test::error_of([&] { list = water.gather(); }),
              "002b3264: ripple variant 4 indexes past the 004bc1b0 alpha table");
    EXPECT_EQ(list.size(), 1u);  // nothing returned
    // The failing ripple's frame update, made before its check, stays.
    EXPECT_EQ(water.frames.at(39u), 3u);
}

}  // namespace water_draw_list_test
