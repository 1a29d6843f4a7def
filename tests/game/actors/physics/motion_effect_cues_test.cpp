#include "motion_effect_cues.h"

#include <bit>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "ledge_motion.h"

namespace tovik::motion_effect_cues_test {

TEST(LadderMountEffectCues, OneEffect92CuePerPointInOrder) {
    const std::vector<MotionEffectCue> cues = ladder_mount_effect_cues(0x44, {0.6f, 0.625f, 0.975f});
    const std::vector<MotionEffectCue> expected{
        {0.6f, 0.6f, 92, 0x44}, {0.625f, 0.625f, 92, 0x44}, {0.975f, 0.975f, 92, 0x44}};
    EXPECT_EQ(cues, expected);
    EXPECT_TRUE(ladder_mount_effect_cues(1, {}).empty());
}

// The points pass bit for bit, even those the motion request refuses later,
// and repeated points give repeated cues in the list's order.
TEST(LadderMountEffectCues, PointsPassBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> points{0.85f, 0.33f, 0.33f, -0.0f, nan, 2.5f};
    const std::vector<MotionEffectCue> cues = ladder_mount_effect_cues(7, points);
    ASSERT_EQ(cues.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cues[i].from), std::bit_cast<std::uint32_t>(points[i]));
        EXPECT_EQ(std::bit_cast<std::uint32_t>(cues[i].to), std::bit_cast<std::uint32_t>(points[i]));
    }
    EXPECT_EQ(cues[1], cues[2]);
}

// Two actors' cues for one list differ in their target only, and the motion
// request carries each cue as one phase hook for that actor.
TEST(LadderMountEffectCues, TargetIsTheMountingActor) {
    const std::vector<float> points{0.55f, 0.65f};
    const std::vector<MotionEffectCue> a = ladder_mount_effect_cues(0x1000000001ull, points);
    const std::vector<MotionEffectCue> b = ladder_mount_effect_cues(0x2000000002ull, points);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].target, 0x1000000001ull);
        EXPECT_EQ(b[i].target, 0x2000000002ull);
        MotionEffectCue retargeted = b[i];
        retargeted.target = a[i].target;
        EXPECT_EQ(retargeted, a[i]);
    }
    const std::vector<MotionPhaseHook> hooks = motion_timed_events(a);
    ASSERT_EQ(hooks.size(), 2u);
    EXPECT_EQ(hooks[1].from, 0.65f);
    EXPECT_EQ(hooks[1].to, 0.65f);
    EXPECT_EQ(hooks[1].value, 92);
    EXPECT_EQ(hooks[1].target, 0x1000000001ull);
}

}  // namespace tovik::motion_effect_cues_test
