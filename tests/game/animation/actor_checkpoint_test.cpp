// Actor checkpoints: built from a spawn transform, set at a node with a
// label, and the label's countdown.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "actor_checkpoint.h"
#include "error_text.h"
#include "zh_math.h"

namespace tovik::actor_checkpoint_tests {
namespace {

using test::error_of;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Matrix16 spawn_transform() {
    // No rotation, with the position 4, 5, 6 in elements 12 to 14. The checks at a node expect the
    // same layout.
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
}

TEST(ActorCheckpoint, FromSpawn) {
    const ActorCheckpoint cp = checkpoint_from_spawn(spawn_transform(), 75, 3);
    EXPECT_EQ(cp.transform, spawn_transform());
    EXPECT_EQ(cp.health, 75);
    EXPECT_EQ(cp.value_b, 3);
    // The 100 is not an argument of the call: a checkpoint made from a spawn starts with it.
    EXPECT_EQ(cp.value_c, 100);
    EXPECT_FALSE(cp.label_timer.has_value());
    EXPECT_FALSE(cp.label.has_value());

    // The test is for finite values only. The subnormal 1e-40 passes here, though the animation
    // values refuse it.
    const struct {
        float value;
        std::string message;
    } cases[] = {{1e-40f, ""},
                 {-0.0f, ""},
                 {kNaN, "Actor checkpoint: nonfinite spawn transform"},
                 {INFINITY, "Actor checkpoint: nonfinite spawn transform"},
                 {-INFINITY, "Actor checkpoint: nonfinite spawn transform"}};
    for (const auto& c : cases) {
        // The first element, one of the position and the last, so a check that covered only the
        // rotation or only the position would be caught.
        for (const std::size_t at : {0u, 13u, 15u}) {
            Matrix16 m = spawn_transform();
            m[at] = c.value;
            EXPECT_EQ(error_of([&] { checkpoint_from_spawn(m, 1, 2); }), c.message)
                << c.value << " at " << at;
        }
    }
}

TEST(ActorCheckpoint, SetAtNode) {
    ActorCheckpoint cp = checkpoint_from_spawn(spawn_transform(), 75, 3);
    // Moved off its starting 100, so that the check below can tell keeping the value from setting
    // it afresh.
    cp.value_c = 42;
    set_checkpoint_at_node(cp, {1.5f, -2.0f, 3.0f}, 0.75f, 60, 9, "Rooftop");
    const float c = zh_math::cosf(0.75f);
    const float s = zh_math::sinf(0.75f);
    // A turn about z: the first row is (c, s, 0) and the second (-s, c, 0), with the node's
    // position in the last row. The comparison is exact, so the transform has to use the zh_math
    // functions; the standard cosine is only asked to agree within 1e-6.
    EXPECT_EQ(cp.transform, (Matrix16{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 1.5f, -2.0f, 3.0f, 1}));
    EXPECT_NEAR(c, std::cos(0.75), 1e-6);
    EXPECT_EQ(cp.health, 60);
    EXPECT_EQ(cp.value_b, 9);
    EXPECT_EQ(cp.value_c, 42);
    EXPECT_EQ(cp.label_timer, 5.0f);
    EXPECT_EQ(cp.label, "Rooftop");

    // A refused call changes nothing, the name included.
    const ActorCheckpoint before = cp;
    // std::move is only a cast, so the name stays whole unless the callee takes it over. A
    // by-value parameter would be filled from it before the check runs, and the name could be lost
    // on a refused call. The same string serves all three calls and is compared after them.
    std::string name = "Cellar";
    EXPECT_EQ(error_of([&] {
                  set_checkpoint_at_node(cp, {0, 0, 0}, kNaN, 1, 1, std::move(name));
              }),
              "Actor checkpoint: nonfinite node yaw");
    EXPECT_EQ(error_of([&] {
                  set_checkpoint_at_node(cp, {0, INFINITY, 0}, 1.0f, 1, 1, std::move(name));
              }),
              "Actor checkpoint: nonfinite node position");
    EXPECT_EQ(error_of([&] {
                  set_checkpoint_at_node(cp, {0, 0, 0}, INFINITY, 1, 1, std::move(name));
              }),
              "Actor checkpoint: nonfinite node yaw");
    EXPECT_EQ(name, "Cellar");
    EXPECT_EQ(cp.transform, before.transform);
    EXPECT_EQ(cp.label, before.label);
    EXPECT_EQ(cp.health, before.health);
}

TEST(ActorCheckpoint, LabelShowsForFiveSecondsFadingOverTheLast) {
    ActorCheckpoint cp = checkpoint_from_spawn(spawn_transform(), 75, 3);
    // A checkpoint fresh from a spawn has neither label nor timer, which is a normal state:
    // nothing is shown and nothing is refused.
    EXPECT_FALSE(step_checkpoint_label(cp, 1.0f / 60.0f, 2).has_value());
    set_checkpoint_at_node(cp, {0, 0, 0}, 0.0f, 75, 3, "Dock");
    int shown = 0;
    // Starts above any possible alpha, so the first frame passes the check that alpha never rises.
    float last_alpha = 2.0f;
    // 400 frames are about 6.7 seconds, longer than the label lasts, so the loop ends at its break
    // and not at its limit.
    for (int frame = 0; frame < 400; ++frame) {
        // Read before the step because the step draws with the old timer and then counts it down.
        // Both the alpha and the end of the label are judged by this earlier value.
        const float timer = *cp.label_timer;
        const auto label = step_checkpoint_label(cp, 1.0f / 60.0f, 2);
        if (!label) {
            EXPECT_LT(timer, 0.0f);
            break;
        }
        ++shown;
        EXPECT_EQ(label->text, "Dock");
        EXPECT_EQ(label->style, 2);
        EXPECT_EQ(label->tint[0], 0.65f);
        EXPECT_EQ(label->tint[1], 0.7f);
        EXPECT_EQ(label->tint[2], 1.0f);
        // Full alpha down to one second left, then the remaining time itself: a timer of 0.25
        // gives alpha 0.25.
        EXPECT_EQ(label->tint[3], timer >= 1.0f ? 1.0f : timer) << frame;
        EXPECT_LE(label->tint[3], last_alpha);
        last_alpha = label->tint[3];
    }
    // Five seconds at 60 frames make 300. The sum of rounded steps may end a little above or below
    // zero, and a timer still at or above zero shows the label for one more frame.
    EXPECT_GE(shown, 300);
    EXPECT_LE(shown, 301);
    // The timer no longer changes once below zero.
    const float stopped = *cp.label_timer;
    EXPECT_FALSE(step_checkpoint_label(cp, 1.0f, 0).has_value());
    EXPECT_EQ(*cp.label_timer, stopped);
}

TEST(ActorCheckpoint, LabelEdges) {
    ActorCheckpoint cp = checkpoint_from_spawn(spawn_transform(), 75, 3);
    set_checkpoint_at_node(cp, {0, 0, 0}, 0.0f, 75, 3, "Dock");
    // A timer of exactly 0 still shows the label, transparent, then stops.
    cp.label_timer = 0.0f;
    // The step shows the label for the timer it finds, 0, and only then subtracts, leaving -0.5
    // for the next call to stop at.
    auto label = step_checkpoint_label(cp, 0.5f, 1);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->tint[3], 0.0f);
    EXPECT_EQ(*cp.label_timer, -0.5f);
    EXPECT_FALSE(step_checkpoint_label(cp, 0.5f, 1).has_value());
    // A subnormal remainder becomes a zero of its sign.
    cp.label_timer = 1.5e-38f;
    // 1.5e-38 - 1.0e-38 is 5e-39, below the smallest normal float of about 1.18e-38, so +0 is
    // stored.
    ASSERT_TRUE(step_checkpoint_label(cp, 1.0e-38f, 1).has_value());
    EXPECT_EQ(*cp.label_timer, 0.0f);
    EXPECT_FALSE(std::signbit(*cp.label_timer));
    cp.label_timer = 1.0e-38f;
    // The same difference the other way round is -5e-39 and becomes -0, which only the sign bit
    // can show.
    ASSERT_TRUE(step_checkpoint_label(cp, 1.5e-38f, 1).has_value());
    EXPECT_EQ(*cp.label_timer, 0.0f);
    EXPECT_TRUE(std::signbit(*cp.label_timer));
    // -0 is not below 0: shown once more.
    EXPECT_TRUE(step_checkpoint_label(cp, 0.25f, 1).has_value());

    const std::string nonfinite = "0022e900: nonfinite checkpoint label timer or dt";
    cp.label_timer = 2.0f;
    EXPECT_EQ(error_of([&] { step_checkpoint_label(cp, kNaN, 1); }), nonfinite);
    EXPECT_EQ(error_of([&] { step_checkpoint_label(cp, INFINITY, 1); }), nonfinite);
    // The refusal comes before the countdown, so the timer keeps its value.
    EXPECT_EQ(*cp.label_timer, 2.0f);
    cp.label_timer = kNaN;
    EXPECT_EQ(error_of([&] { step_checkpoint_label(cp, 0.1f, 1); }), nonfinite);
    // Only the timer is removed; the label is still set. A label without a timer is refused, while
    // a checkpoint with neither is not.
    cp.label_timer.reset();
    EXPECT_EQ(error_of([&] { step_checkpoint_label(cp, 0.1f, 1); }),
              "0022e900: checkpoint label without its +6c timer (0022ea20 sets both)");
}

TEST(ActorCheckpoint, LabelCentreOffset) {
    // The offset is the width halved toward zero and then negated: 7 gives 3 and so -3, -7 gives
    // -3 and so 3. A right shift would round -7 down to -4 and give 4. Halving before negating
    // also matters for INT_MIN, whose own negation does not fit in 32 bits while that of its half
    // does.
    const struct {
        std::int32_t width, offset;
    } cases[] = {{7, -3},
                 {-7, 3},
                 {0, 0},
                 {8, -4},
                 {1, 0},
                 {-1, 0},
                 {INT_MAX, -1073741823},
                 {INT_MIN, 1073741824}};
    for (const auto& c : cases) EXPECT_EQ(label_centre_offset(c.width), c.offset) << c.width;
}

}  // namespace
}  // namespace tovik::actor_checkpoint_tests
