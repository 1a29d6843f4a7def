/*
 * Checks a list of tremors that is aged and summed into one sample per frame: a total strength, a
 * camera amount and a rumble value. add_tremor appends an entry with its duration, strength and
 * inner and outer radius. sample_tremors changes that list as it reads it, adding the step to the
 * elapsed times and erasing what has run out. The random source is a callback, so the tests fix
 * the number drawn or leave the callback empty. The camera shake state is tested separately,
 * through set_camera_shake.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "error_text.h"
#include "tremors.h"

namespace tremors_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

constexpr std::array<float, 4> kOrigin{0.0f, 0.0f, 0.0f, 1.0f};

// The drawn integer is a constant, so a rumble has one exact expected value; 0 takes off half of
// the span between the default rumble limits. The list goes in by reference because sampling ages
// and erases its entries.
TremorSample sample_once(std::vector<Tremor>& list, float dt, std::int32_t drawn = 0,
                         const TremorSettings& settings = {}) {
    return sample_tremors(list, dt, kOrigin, settings, [drawn] { return drawn; });
}

// A one-second tremor at the camera keeps full strength for two thirds of
// its time, fades linearly over the last third, counts with strength 0 on
// the frame its elapsed time equals the duration and is gone after it.
TEST(Tremors, TimeFadeOverTheLastThird) {
    struct Case {
        float elapsed;
        float total;
        std::size_t alive;
    };
    // With the duration at 1, the fade is three times the time left, capped at 1: 0.625 leaves
    // 0.375, and 1.125 is cut to 1, while 0.8125 leaves 0.1875 and gives 0.5625. The times are
    // exact binary fractions, so 1.0078125 is truly past the end and not a rounding effect.
    const Case cases[] = {{0.5f, 1.0f, 1}, {0.625f, 1.0f, 1}, {0.8125f, 0.5625f, 1}, {1.0f, 0.0f, 1},
                          {1.0078125f, 0.0f, 0}};
    for (const Case& c : cases) {
        std::vector<Tremor> list;
        add_tremor(list, kOrigin, 1.0f, 1.0f, 2.0f, 8.0f);
        list[0].elapsed = c.elapsed;
        const TremorSample sample = sample_once(list, 0.0f);
        EXPECT_FLOAT_EQ(sample.total, c.total) << c.elapsed;
        ASSERT_EQ(list.size(), c.alive) << c.elapsed;
        if (c.alive != 0) {
            EXPECT_EQ(list[0].elapsed, c.elapsed);
        }
    }
    // Sampled frame by frame, elapsed time grows by dt and the frame after the
    // duration drops the tremor.
    std::vector<Tremor> list;
    add_tremor(list, kOrigin, 1.0f, 1.0f, 2.0f, 8.0f);
    // The step is added before the strength is taken, so the first sample is at 0.25 and the third
    // at 0.75, where the remaining 0.25 gives 0.75. Four steps of 0.25 add up to exactly 1, so the
    // entry is still listed, with strength 0.
    for (const float expected : {1.0f, 1.0f, 0.75f, 0.0f}) {
        EXPECT_FLOAT_EQ(sample_once(list, 0.25f).total, expected);
    }
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(sample_once(list, 0.25f).total, 0.0f);
    EXPECT_TRUE(list.empty());
}

TEST(Tremors, DistanceFadeBetweenTheRadii) {
    struct Case {
        std::array<float, 4> at;
        float total;
    };
    // Inner radius 2, outer radius 8: at distance 5 the fade is (8 - 5) / (8 - 2) = 0.5.
    const Case cases[] = {{{1.0f, 1.0f, 0.0f, 1.0f}, 1.0f},  // inside the inner radius
                          {{3.0f, 4.0f, 0.0f, 7.0f}, 0.5f},  // 5 units (w plays no part)
                          {{0.0f, 0.0f, 8.0f, 1.0f}, 0.0f},  // at the outer radius
                          {{0.0f, 9.0f, 0.0f, 1.0f}, 0.0f}};
    for (const Case& c : cases) {
        std::vector<Tremor> list;
        add_tremor(list, c.at, 1.0f, 1.0f, 2.0f, 8.0f);
        EXPECT_FLOAT_EQ(sample_once(list, 0.0f).total, c.total) << c.at[0] << " " << c.at[1];
        // Being out of range silences a tremor without removing it, so a camera that moves closer
        // in time can still feel it.
        EXPECT_EQ(list.size(), 1u);
    }
}

TEST(Tremors, TotalIsClampedAndDrivesCameraAndRumble) {
    std::vector<Tremor> list;
    add_tremor(list, kOrigin, 1.0f, 1.0f, 1.0f, 2.0f);
    add_tremor(list, kOrigin, 1.0f, 1.0f, 1.0f, 2.0f);
    // Two full tremors add up to 2 and are cut to 1. The camera amount is 0.3 of the total under
    // the default settings.
    TremorSample sample = sample_once(list, 0.0f, 0);
    EXPECT_EQ(sample.total, 1.0f);
    EXPECT_FLOAT_EQ(sample.camera, 0.3f);
    EXPECT_EQ(sample.rumbling, 1);
    EXPECT_EQ(sample.rumble, 147);  // 40 + 0.5 x 215, truncated
    // The largest random integer takes almost nothing off.
    sample = sample_once(list, 0.0f, 0x7FFFFFFF);
    EXPECT_EQ(sample.rumble, 255);

    // Negative strengths: no rumble and no random drawn, a negative camera amount.
    std::vector<Tremor> negative;
    add_tremor(negative, kOrigin, 1.0f, -0.5f, 1.0f, 2.0f);
    // The random callback is empty, and drawing from it would raise an error, so getting a sample
    // at all shows that nothing was drawn. The total is not held at 0 from below: -0.5 passes
    // through and gives the camera 0.3 x -0.5 = -0.15.
    sample = sample_tremors(negative, 0.0f, kOrigin, TremorSettings{}, {});
    EXPECT_EQ(sample.rumbling, 0);
    EXPECT_FLOAT_EQ(sample.camera, -0.15f);
    EXPECT_FLOAT_EQ(sample.total, -0.5f);
}

TEST(Tremors, AddWithRadiusTakesAThirdAsInnerRadius) {
    std::vector<Tremor> list;
    add_tremor_with_radius(list, {1.0f, 2.0f, 3.0f, 4.0f}, 2.0f, 0.75f, 9.0f);
    ASSERT_EQ(list.size(), 1u);
    // The inner radius is 9 / 3 = 3. The position keeps its w of 4, and elapsed time starts at 0.
    EXPECT_EQ(list[0], (Tremor{2.0f, 0.0f, 3.0f, 9.0f, 0.75f, {1.0f, 2.0f, 3.0f, 4.0f}}));
}

TEST(Tremors, Errors) {
    const float big = std::numeric_limits<float>::max();
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const Case cases[] = {
        {"zero radius",
         [] {
             std::vector<Tremor> list;
             // The inner radius is a third of 0, so both radii are 0 and the band between them,
             // which the distance fade divides by, has no width.
             add_tremor_with_radius(list, {5.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 1.0f, 0.0f);
             sample_once(list, 0.1f);
         },
         "Tremor: division by zero"},
        {"no game random",
         [] {
             std::vector<Tremor> list;
             add_tremor(list, kOrigin, 1.0f, 1.0f, 1.0f, 2.0f);
             // A positive total needs a random number for its rumble, and the callback is empty.
             sample_tremors(list, 0.0f, kOrigin, TremorSettings{}, {});
         },
         "Tremor: 002722b0: the game random 00127dd0 is not hosted"},
        {"overflowing distance",
         [big] {
             std::vector<Tremor> list;
             // Both coordinates are finite, but their difference is twice the largest float and
             // overflows.
             add_tremor(list, {-big, 0.0f, 0.0f, 1.0f}, 1.0f, 1.0f, 1.0f, 2.0f);
             sample_tremors(list, 0.0f, {big, 0.0f, 0.0f, 1.0f}, TremorSettings{}, {});
         },
         "Tremor: non-finite arithmetic"},
        {"overflowing w difference",
         [big] {
             std::vector<Tremor> list;
             // The w values have no influence on the distance, yet their difference is still
             // computed and has to be finite.
             add_tremor(list, {0.0f, 0.0f, 0.0f, -big}, 1.0f, 1.0f, 1.0f, 2.0f);
             sample_tremors(list, 0.0f, {0.0f, 0.0f, 0.0f, big}, TremorSettings{}, {});
         },
         "Tremor: non-finite arithmetic"},
        {"rumble past the integers",
         [] {
             std::vector<Tremor> list;
             add_tremor(list, kOrigin, 1.0f, 1.0f, 1.0f, 2.0f);
             TremorSettings settings;
             settings.min_rumble = 0x7FFFFF00;  // 255 + this rounds to 2^31
             settings.max_rumble = 0x7FFFFFFF;
             // With no random cut, the full span of 255 is added to min_rumble.
             settings.random_fraction = 0.0f;
             sample_once(list, 0.0f, 0, settings);
         },
         "Tremor: cvt.w.s outside the integer range"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.action), c.message) << c.name;
}

TEST(Tremors, CameraShakeRescalesThePhases) {
    CameraShake shake;
    shake.phase = {2.0f, 3.0f};
    shake.inverse_period = 4.0f;
    // The factor uses the old inverse period, so the phases have to be scaled before it is
    // replaced. Phase times inverse period is then the same on both sides of the change: 2 x 4
    // before, 4 x 2 after.
    set_camera_shake(shake, 0.3f, 0.5f);  // phases times 0.5 x 4
    EXPECT_EQ(shake.amplitude, 0.3f);
    EXPECT_EQ(shake.phase, (std::array<float, 2>{4.0f, 6.0f}));
    EXPECT_EQ(shake.period, 0.5f);
    EXPECT_EQ(shake.period_copy, 0.5f);
    EXPECT_EQ(shake.inverse_period, 2.0f);

    // A negative period means that the current one is kept.
    set_camera_shake(shake, 0.1f, -1.0f);  // amplitude only
    EXPECT_EQ(shake.amplitude, 0.1f);
    EXPECT_EQ(shake.period, 0.5f);
    EXPECT_EQ(shake.phase, (std::array<float, 2>{4.0f, 6.0f}));

    // Period 0 stores an inverse of 0 instead of dividing by it, and the phases, multiplied by 0,
    // lose their place.
    set_camera_shake(shake, 0.2f, 0.0f);
    EXPECT_EQ(shake.inverse_period, 0.0f);
    EXPECT_EQ(shake.phase, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(shake.period, 0.0f);
}

}  // namespace
}  // namespace tremors_test
