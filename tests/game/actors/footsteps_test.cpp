/*
 * Pins down the numeric results of the footstep helpers: animation phase to step event, foot
 * position against a ground plane, material row to sound choice, and the vector math that orients
 * an effect. Most checks run tables of inputs through one helper and put inputs or a case name in
 * the failure text. The helpers get what they need as arguments, with the foot position supplied
 * by a callback, so no game has to run.
 */
#include "footsteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "error_text.h"

namespace tovik::footsteps_test {

using test::error_of;

TEST(Footsteps, PhaseSteps) {
    struct Case {
        float previous;
        std::optional<float> value;
        float metric;
        bool enabled, allowed;
        StepEvent expected;
    };
    // The phase is the value plus 0.325, brought back into 0 to 1: 0.6 gives 0.925, 0.7 gives
    // 1.025 and so 0.025, -0.5 gives -0.175 and so 0.825. A step is reported when the phase passes
    // a mark after the previous one: the wrap is kind 1, passing 0.5 is kind 2. An absent value or
    // either switch being off gives the zero event.
    const std::vector<Case> cases = {
        {0.9f, 0.6f, 0.0f, true, true, {0.925f, 0, 0}},
        {0.9f, 0.7f, 0.9f, true, true, {0.025f, 1, 1}},  // wrapped
        {0.4f, 0.2f, 0.5f, true, true, {0.525f, 2, 0}},  // metric must exceed 0.5
        {0.4f, 0.2f, 0.51f, true, true, {0.525f, 2, 1}},
        {0.6f, -0.5f, 0.0f, true, true, {0.825f, 0, 0}},  // brought up once
        {0.4f, std::nullopt, 1.0f, true, true, {0, 0, 0}},
        {0.4f, 0.2f, 1.0f, false, true, {0, 0, 0}},
        {0.4f, 0.2f, 1.0f, true, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const StepEvent got =
            footstep_phase_step(c.previous, {c.value, c.metric}, c.enabled, c.allowed);
        // Adding the offset rounds, so the phase gets a tolerance while kind and loudness must
        // match exactly.
        EXPECT_NEAR(got.phase, c.expected.phase, 1e-6f) << c.previous;
        EXPECT_EQ(got.kind, c.expected.kind) << c.previous << " " << c.value.value_or(-9);
        EXPECT_EQ(got.loud, c.expected.loud) << c.previous << " " << c.metric;
    }

    struct Shimmy {
        float previous;
        std::optional<float> value;
        float metric;
        StepEvent expected;
    };
    // Here the value itself becomes the phase, with no offset, which is why the loop can compare
    // exactly. Passing a mark between 0.29 and 0.31, or between 0.45 and 0.46, gives kind 1. A
    // metric of 0.3 is already loud, below the 0.5 limit used for walking.
    const std::vector<Shimmy> shimmies = {
        {0.29f, 0.31f, 0.3f, {0.31f, 1, 1}},   {0.31f, 0.45f, 0.3f, {0.45f, 0, 0}},
        {0.45f, 0.46f, 0.25f, {0.46f, 1, 0}},  {0.9f, 0.05f, 0.0f, {0.05f, 1, 0}},  // wrapped
        {0.9f, std::nullopt, 1.0f, {0, 0, 0}},
    };
    for (const Shimmy& c : shimmies)
        EXPECT_EQ(shimmy_phase_step(c.previous, {c.value, c.metric}), c.expected) << c.previous;
}

TEST(Footsteps, FootPlaneContact) {
    std::vector<std::uint32_t> asked;
    // Logs the requested kinds so that the queries can be counted later, and puts the foot at
    // height 1 for kind 7 and at 5 otherwise.
    const FootQuery query = [&](std::uint32_t kind) {
        asked.push_back(kind);
        return FootPosition{2, 3, kind == 7 ? 1.0f : 5.0f};
    };
    // The plane z = x / 2 + 1, i.e. -0.5x + z - 1 = 0.
    const FootstepVector plane{-0.5f, 0, 1, -1};
    // At x = 2 the plane is 2 high. The foot at 1 gives 1 - 2 = -1, below 2.25, so there is
    // contact; the result keeps the foot's x and y but takes the plane's height.
    EXPECT_EQ(foot_plane_contact(true, 1, plane, 2.25f, query),
              (FootPlaneContact{{2, 3, 2, 1}, 1}));
    EXPECT_EQ(foot_plane_contact(true, 2, plane, 2.25f, query),
              (FootPlaneContact{{2, 3, 2, 1}, 0}));  // 5 - 2 is not below 2.25
    EXPECT_EQ(foot_plane_contact(true, 1, {1, 0, 0, 4}, 2.25f, query),
              (FootPlaneContact{{2, 3, 0, 1}, 1}));  // a wall: height 0
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{7, 11, 7}));
    // With the switch off or step kind 0, the result is the default one.
    EXPECT_EQ(foot_plane_contact(false, 1, plane, 2.25f, query), FootPlaneContact{});
    EXPECT_EQ(foot_plane_contact(true, 0, plane, 2.25f, query), FootPlaneContact{});
    EXPECT_EQ(error_of([&] { foot_plane_contact(true, 1, plane, 2.25f, {}); }),
              "FootPlaneContact: the host has no foot_query service.");
}

TEST(Footsteps, SurfaceSelection) {
    MaterialRow row;
    row.surface_name = "F_GRAVEL";
    row.properties[1] = make_material_property("dust", 31, "GRAVEL_STEP", "", 0.2f, 0);
    row.properties[4] = make_material_property("none", 0, "none", "", 0.2f, 0);
    MaterialRow defaults;
    defaults.properties[1] = make_material_property("", 0, "", "", 0.2f, 0);
    struct Case {
        const char* name;
        const MaterialRow* row;
        std::uint32_t flags, posture;
        bool loud;
        FootstepSurface expected;
    };
    // A quiet step replaces the row's own sound with F_SNEAK. Loudness can come from the argument,
    // from flag 0x2 or 0x4, or from posture 21; a row without a sound then falls back to
    // F_CONCRETE_M. Flag 0x10 picks property 4, whose "none" entries yield an empty sound and
    // effect -2.
    const std::vector<Case> cases = {
        {"quiet default", &defaults, 0, 0, false, {1, 1, "F_SNEAK", -1, 0}},
        {"loud default", &defaults, 0, 0, true, {1, 0, "F_CONCRETE_M", -1, 0}},
        {"running flag", &defaults, 0x2, 0, false, {1, 0, "F_CONCRETE_M", -1, 0}},
        {"posture 21", &defaults, 0, 21, false, {1, 0, "F_CONCRETE_M", -1, 0}},
        {"quiet gravel", &row, 0, 0, false, {2, 1, "F_SNEAK", -1, 1}},
        {"loud gravel", &row, 0x4, 0, false, {2, 31, "GRAVEL_STEP", -1, 1}},
        {"fourth property", &row, 0x10, 0, false, {0, 0, "", -2, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(select_footstep_surface(*c.row, c.flags, c.posture, c.loud), c.expected)
            << c.name;
}

TEST(Footsteps, VectorsAndEffectFrames) {
    EXPECT_EQ(cross_product({1, 0, 0, 5}, {0, 1, 0, 5}), (FootstepVector{0, 0, 1, 0}));
    // 1e-20 * 1e-20 is denormal and flushes: the cross product is zero.
    const FootstepVector tiny{1e-20f, 0, 0, 0};
    EXPECT_TRUE(is_zero_vector3(cross_product(tiny, {0, 1e-20f, 0, 0})));
    // The denormal x counts as zero, and w is left out of the test.
    EXPECT_TRUE(is_zero_vector3({1e-40f, -0.0f, 0, 1}));
    EXPECT_FALSE(is_zero_vector3({0, 0, 1e-30f, 0}));
    EXPECT_EQ(plane_from_normal_and_point({0, 0, 1, 0}, {4, 5, 6, 1}),
              (FootstepVector{0, 0, 1, -6}));

    struct Case {
        FootstepVector normal;
        EffectFrame expected;
    };
    const float h = std::sqrt(0.5f);
    // Rows are side, unit normal, side x normal, then the position. For (1, 0, 1), n x z points
    // along -y, and the third row becomes (-h, 0, h). A zero normal gives the identity axes.
    const std::vector<Case> cases = {
        // Straight up: the reference is the x axis.
        {{0, 0, 1, 0}, {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 7, 8, 9, 1}},
        {{0, 0, -2, 0}, {0, -1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 7, 8, 9, 1}},
        // A wall facing x: side is n x z.
        {{2, 0, 0, 0}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}},
        {{0, 0, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}},
        {{1, 0, 1, 0}, {0, -1, 0, 0, h, 0, h, 0, -h, 0, h, 0, 7, 8, 9, 1}},
    };
    for (const Case& c : cases) {
        const EffectFrame got = effect_frame_from_normal(c.normal, {7, 8, 9, 1});
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-6f) << c.normal[0] << c.normal[2] << " " << i;
    }
}

}  // namespace tovik::footsteps_test
