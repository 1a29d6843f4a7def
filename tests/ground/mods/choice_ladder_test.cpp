// The settings page's ladders: the nearest rung to a stored value and the
// steps between rungs, wrapping at both ends.

#include "choice_ladder.h"

#include <gtest/gtest.h>

#include <limits>

namespace tovik {
namespace {

// The tests compare rung indexes, not values, and the ladders differ in length, so one value can
// land on a different index in each.
constexpr std::array<float, 3> kScaleLadder = {0.5f, 0.75f, 1.0f};
constexpr std::array<float, 8> kWideScaleLadder = {0.5f, 0.75f, 1.0f, 1.25f,
                                                   1.5f, 2.0f,  3.0f, 4.0f};
constexpr std::array<float, 14> kSensitivityLadder = {0.25f, 0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f,
                                                      2.5f,  3.0f, 4.0f,  5.0f, 6.0f,  8.0f, 10.0f};

TEST(ChoiceLadder, NearestRung) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct NearestCase {
        float value;
        std::size_t scale;
        std::size_t wide_scale;
        std::size_t sensitivity;
    };
    // Each row gives a value and then its rung index in the 3-, 8- and 14-rung ladders. For 2.6
    // the wide ladder picks index 6, since 3.0 is 0.4 away and 2.0 is 0.6 away, while the
    // sensitivity ladder has 2.5 at index 7. The halfway values 0.625 and 3.5 are exact in binary,
    // so they are true ties.
    const std::vector<NearestCase> cases = {
        {0.625f, 0, 0, 1},  // halfway between two rungs keeps the lower
        {0.75f, 1, 1, 2},  {0.8f, 1, 1, 2},  {0.9f, 2, 2, 3},   {1.0f, 2, 2, 3},
        {2.6f, 2, 6, 7},   {9.0f, 2, 7, 12}, {50.0f, 2, 7, 13},  // above the top rung
        {-3.0f, 0, 0, 0},  {0.0f, 0, 0, 0},  {nan, 0, 0, 0},     // below, and no number
        {3.5f, 2, 6, 8},   {3.25f, 2, 6, 8}, {3.75f, 2, 7, 9},
    };
    for (const NearestCase& c : cases) {
        EXPECT_EQ(nearest_choice(kScaleLadder, c.value), c.scale) << c.value;
        EXPECT_EQ(nearest_choice(kWideScaleLadder, c.value), c.wide_scale) << c.value;
        EXPECT_EQ(nearest_choice(kSensitivityLadder, c.value), c.sensitivity) << c.value;
    }
}

TEST(ChoiceLadder, StepsWrapAtBothEnds) {
    struct StepCase {
        std::uint64_t index;
        bool forward;
        std::uint64_t three;
        std::uint64_t nine;
        std::uint64_t fourteen;
    };
    // An index past the ladder's end counts modulo its length: 13 on nine rungs acts as 4, so
    // forward gives 5 and backward 3. Stepping back from 0 must reach the last rung, although the
    // index is unsigned and 0 - 1 would become a huge number.
    const std::vector<StepCase> cases = {
        {0, true, 1, 1, 1},  {0, false, 2, 8, 13},  {2, true, 0, 3, 3},  {8, true, 0, 0, 9},
        {13, true, 2, 5, 0}, {13, false, 0, 3, 12}, {1, false, 0, 0, 0},
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(step_choice<3>(c.index, c.forward), c.three) << c.index << c.forward;
        EXPECT_EQ(step_choice<9>(c.index, c.forward), c.nine) << c.index << c.forward;
        EXPECT_EQ(step_choice<14>(c.index, c.forward), c.fourteen) << c.index << c.forward;
    }
}

}  // namespace
}  // namespace tovik
