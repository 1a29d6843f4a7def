/*
 * Pins exact results for two functions: the box that gather_bounds works out, and the water
 * support update, fed one height after another. Water owns what the update needs and answers the
 * host's questions from its own fields, so the effect record started in one step is still there in
 * the next.
 */
#include "water_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::water_support_test {

using test::error_of;
using Box = std::array<float, 6>;

TEST(GatherBounds, ReachAndSweep) {
    struct Case {
        const char* what;
        GatherBoundsInput in;
        Box box;
    };
    GatherBoundsInput plain;
    GatherBoundsInput mode_9;
    mode_9.movement_mode = 9;
    mode_9.slot_4_flag = 1;
    GatherBoundsInput swept;
    swept.sweep_end = {10, 0, 0, 1};
    swept.sweep_start = {0, 0, 0, 1};
    GatherBoundsInput high;
    high.slot_4_flag = 1;
    high.slot_flags[4] = 1;
    high.base = {1, 2, 3, 1};
    GatherBoundsInput raised;
    raised.raised_reach = 1;
    raised.slot_1_flag = 1;
    GatherBoundsInput third;
    third.slot_3_flag = 1;
    // Each box is three minimums, then three maximums. The top is the reach plus 1 above the base:
    // slot 4 gives 3 + 22 + 1 = 26, slot 3 gives 12 + 1 = 13. A sweep stretches only the side it
    // moves toward, so +10 along x turns 3 into 13 and leaves -3 alone.
    const std::vector<Case> cases = {
        {"plain", plain, {-3, -3, -4.5f, 3, 3, 9}},
        {"mode 9", mode_9, {-3, -3, -9, 3, 3, 15}},
        {"a sweep of +10 along x", swept, {-3, -3, -4.5f, 13, 3, 9}},
        {"slot 4 reaches 22, moved to the base", high, {-3, -2, -1.5f, 5, 6, 26}},
        {"slot 3 reaches 12", third, {-3, -3, -4.5f, 3, 3, 13}},
        {"raised reach, slot 1 low", raised, {-3, -3, -9, 3, 3, 14}},
    };
    for (const Case& c : cases) EXPECT_EQ(gather_bounds(c.in), c.box) << c.what;
    GatherBoundsInput bad;
    // The fourth component has no place in the six-value box, yet infinity there is still refused.
    bad.sweep_end[3] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { gather_bounds(bad); }),
              "Actor gather bounds: unsupported nonfinite/subnormal arithmetic");
}

// The host lambdas capture this, and set and actors take the addresses of random and position, so
// an object must stay where it was built.
struct Water {
    std::uint64_t random = 5;
    std::unique_ptr<WaterEffectSet> set = make_water_effect_set(&random);
    WaterVector position{0, 0, 1, 1};
    SoloWaterActors actors{&position};
    SoloWaterSink sink;
    std::vector<bool> in_water;
    WaterSupportHost host;
    std::optional<bool> a = false, b = true;  // no AI controller

    Water() {
        host.water_enabled = [] { return true; };
        host.ai_in_water_a = [this] { return a; };
        host.ai_in_water_b = [this] { return b; };
        host.set_in_water = [this](bool v) { in_water.push_back(v); };
    }
    WaterSupportResult update(float previous, float height, float normal_z = 1.0f) {
        return update_water_support(previous, height, kNoHeight, normal_z, 3, host, *set, actors,
                                    sink);
    }
};

TEST(WaterSupport, StartsMovesAndStopsTheEffect) {
    Water w;
    struct Step {
        const char* what;
        float previous, height;
        std::uint8_t effect;
        float surface;  // of the effect's record, 0 when none
    };
    // Each row's previous height is the height of the row before. The surface is the height plus
    // 0.2, so 1.5 gives 1.7. Effect 1 covers both entering and an unchanged height, 2 a changed
    // height, 3 leaving the water and 0 staying dry.
    const std::vector<Step> steps = {
        {"dry", kNoHeight, kNoHeight, 0, 0.0f}, {"entering", kNoHeight, 1.0f, 1, 1.2f},
        {"wading", 1.0f, 1.0f, 1, 1.2f},        {"deeper water", 1.0f, 1.5f, 2, 1.7f},
        {"leaving", 1.5f, kNoHeight, 3, 0.0f},  {"dry again", kNoHeight, kNoHeight, 0, 0.0f},
    };
    for (const Step& s : steps) {
        const WaterSupportResult r = w.update(s.previous, s.height);
        EXPECT_EQ(r.effect, s.effect) << s.what;
        EXPECT_EQ(r.reported, 1) << s.what;
        // A negative answer means that index 3, the one update passes, has no record; it has to be
        // tested before the cast to an unsigned slot.
        const std::int64_t slot = w.set->find(3, w.actors);
        EXPECT_EQ(slot < 0 ? 0.0f : w.set->slot(std::size_t(slot))->surface, s.surface) << s.what;
    }
    // Without an AI controller the in-water byte follows the surface.
    EXPECT_EQ(w.in_water, (std::vector<bool>{false, true, true, true, false, false}));
    // A steep water triangle is no surface.
    EXPECT_EQ(w.update(kNoHeight, 1.0f, 0.974f).effect, 0);
    w.a = std::nullopt;
    w.b = false;
    EXPECT_EQ(w.update(kNoHeight, kNoHeight).reported, 0);
    // The same dry update passed just above, so the missing callback alone causes the refusal.
    w.host.set_in_water = nullptr;
    EXPECT_EQ(error_of([&] { w.update(kNoHeight, kNoHeight); }),
              "Water support: complete actor host required");
}

}  // namespace tovik::water_support_test
