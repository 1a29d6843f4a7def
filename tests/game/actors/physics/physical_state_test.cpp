/*
 * Pins down the numbers that the motion prediction, the per-frame state advance, the water surface
 * test and the start from the root have to give. Where a case table is compiled in, its words are
 * unpacked into a prediction record, run through one step and packed again, so the comparison is
 * on bits and not on rounded values. The other tests build small states by hand and probe limits
 * at the edge and just past it. Refused input goes through error_of, which yields the message text
 * to compare.
 */
#include "physical_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "prediction_cases.h"

namespace tovik::physical_state_test {

using test::error_of;

#ifdef TOVIK_HAVE_PREDICTION_CASES

// Words 0 to 23 hold six vectors of four lanes in the order of parts, and words 24 to 26 the three
// scalars. The bits are taken over as they are, so signed zeros and NaN patterns survive.
ActorPhysicalPrediction record_of(const test::PredictionWords& w) {
    const auto f = [&](std::size_t i) { return std::bit_cast<float>(w[i]); };
    ActorPhysicalPrediction p;
    Float4* parts[6] = {&p.position, &p.previous_position, &p.velocity, &p.acceleration,
                        &p.force,    &p.launch_velocity};
    // Lane c of vector v is word 4 * v + c, so the z of velocity (v = 2, c = 2) is word 10.
    for (std::size_t v = 0; v < 6; ++v)
        for (std::size_t c = 0; c < 4; ++c) (*parts[v])[c] = f(4 * v + c);
    p.mass = f(24);
    p.inverse_mass = f(25);
    p.previous_elapsed = f(26);
    return p;
}

// The inverse of record_of, so both lists must keep the same vector order; swapping two entries in
// just one of them would compare the wrong fields. The launched and clamped flags have no word
// here, and the caller compares them separately.
test::PredictionWords words_of(const ActorPhysicalPrediction& p) {
    test::PredictionWords w{};
    const Float4* parts[6] = {&p.position, &p.previous_position, &p.velocity, &p.acceleration,
                              &p.force,    &p.launch_velocity};
    for (std::size_t v = 0; v < 6; ++v)
        for (std::size_t c = 0; c < 4; ++c)
            w[4 * v + c] = std::bit_cast<std::uint32_t>((*parts[v])[c]);
    w[24] = std::bit_cast<std::uint32_t>(p.mass);
    w[25] = std::bit_cast<std::uint32_t>(p.inverse_mass);
    w[26] = std::bit_cast<std::uint32_t>(p.previous_elapsed);
    return w;
}

TEST(PhysicalPrediction, AgreesWithTheNumpyModelBitForBit) {
    ASSERT_GT(test::kPredictionCaseCount, 40u);
    int clamped = 0, launched = 0;
    // Each step starts from its own stored words and not from the last result, so one wrong step
    // does not spoil those after it in the chain.
    for (std::size_t k = 0; k < test::kPredictionCaseCount; ++k) {
        const test::PredictionCase& c = test::kPredictionCases[k];
        const ActorPhysicalPredictionOutput out =
            predict_actor_motion(record_of(c.before), std::bit_cast<float>(c.elapsed));
        // Compared as words, +0 and -0 differ and equal NaN patterns match, the opposite of a
        // float comparison.
        EXPECT_EQ(words_of(out), c.after) << c.chain << " step " << c.step;
        EXPECT_EQ(out.launched, c.launched) << c.chain << " step " << c.step;
        EXPECT_EQ(out.acceleration_clamped, c.clamped) << c.chain << " step " << c.step;
        clamped += c.clamped;
        launched += c.launched;
    }
    // The table must hold exactly one clamped and one launched step, which shows that both
    // branches ran. A new case that takes either branch needs these counts changed.
    EXPECT_EQ(clamped, 1);
    EXPECT_EQ(launched, 1);
}

#endif

TEST(PhysicalPrediction, BoundsAndLaunches) {
    ActorPhysicalPrediction p;
    // Equal positions leave no earlier displacement to carry on, so the new position comes from
    // the force alone.
    p.position = p.previous_position = {0, 0, 0, 1};
    p.inverse_mass = 1.0f;
    p.force = {900, 0, 0, 0};  // an acceleration of exactly 900 over one second
    ActorPhysicalPredictionOutput out = predict_actor_motion(p, 1.0f);
    EXPECT_EQ(out.acceleration_clamped, 0);
    EXPECT_EQ(out.position[0], 900.0f);
    // The next float above 900 is about 900.00006. Since 900 itself passed unclamped, this places
    // the limit between two neighbouring floats.
    p.force[0] = std::nextafter(900.0f, 1000.0f);
    out = predict_actor_motion(p, 1.0f);
    EXPECT_EQ(out.acceleration_clamped, 1);
    EXPECT_EQ(out.position[0], p.force[0]);                    // the new position stays
    EXPECT_EQ(out.previous_position[0], p.force[0] - 900.0f);  // (0 + 900 * 1) * 1 back from it
    // Elapsed is 1, so the velocity is the plain difference of the positions, taken after the
    // clamp has moved the previous one.
    EXPECT_EQ(out.velocity[0], out.position[0] - out.previous_position[0]);

    ActorPhysicalPrediction launch;
    launch.launch_velocity = {0, 0, 0, 1};
    EXPECT_EQ(predict_actor_motion(launch, 0.5f).launched, 1);  // w counts
    launch.launch_velocity = {2, 0, 4, 0};
    // The old velocity of 7 must not leak in: z has to end at the launch value 4, not at 7 or 11.
    launch.velocity = {7, 7, 7, 0};
    out = predict_actor_motion(launch, 0.5f);
    // Moves by launch x (mass x inverse mass) x elapsed.
    EXPECT_NEAR(out.position[0], 1.0f, 1e-6f);
    // 4 x 0.5 = 2, which holds only if the default mass and inverse mass multiply to 1.
    EXPECT_NEAR(out.position[2], 2.0f, 1e-6f);
    EXPECT_NEAR(out.velocity[2], 4.0f, 1e-5f);
    EXPECT_EQ(out.force, (Float4{}));

    struct Case {
        const char* what;
        ActorPhysicalPrediction p;
        float elapsed;
        std::string error;
    };
    ActorPhysicalPrediction negative_mass;
    negative_mass.inverse_mass = -1.0f;
    ActorPhysicalPrediction nan_position;
    nan_position.position[1] = std::numeric_limits<float>::quiet_NaN();
    // 1e-40 is not zero but lies below the smallest normal float, about 1.2e-38, so it is refused
    // like the NaN.
    ActorPhysicalPrediction subnormal;
    subnormal.position[0] = 1e-40f;
    for (const Case& c : std::vector<Case>{
             {"no time", {}, 0.0f, "Actor physical prediction requires positive elapsed time"},
             {"negative time",
              {},
              -0.1f,
              "Actor physical prediction requires positive elapsed time"},
             {"negative inverse mass", negative_mass, 0.1f,
              "Actor physical prediction time/inverse mass is outside bounded domain"},
             {"nan", nan_position, 0.1f,
              "Actor physical prediction requires finite normal-or-zero arithmetic"},
             {"subnormal", subnormal, 0.1f,
              "Actor physical prediction requires finite normal-or-zero arithmetic"}})
        EXPECT_EQ(error_of([&] { predict_actor_motion(c.p, c.elapsed); }), c.error) << c.what;
}

TEST(PhysicalState, AdvanceFinishAndModes) {
    ActorPhysicalFrameState s = make_actor_physical_state(1.0f, 3, true);
    EXPECT_EQ(s.mode_bits, 1u);
    EXPECT_EQ(s.reset_requested, 1);
    EXPECT_EQ(s.prediction.inverse_mass, 1.0f / 75.0f);
    EXPECT_EQ(s.response.water_height, kNoHeight);
    EXPECT_EQ(s.support_history.owner_placement[2].rotation, (Float4{0, 0, 0, 1}));
    s.mode = 5;
    // The halves of these words differ on purpose, so each result shows which half came from which
    // word.
    s.mode_bits = 0xFFFF0005u;
    s.previous_mode_bits = 0xAAAA0000u;
    s.requested_mode = 9;
    s.requested_mode_bits = 0x12345678u;
    s.movement_flags = 2;
    s.requested_movement_flags = 3;
    s.body_radius = 0.25f;
    ActorPhysicalModeBlock b = advance_actor_physical_state(s, 0.5f);
    EXPECT_EQ(b.previous_mode, 5u);
    // The high half stays from the old previous bits (0xAAAA) and the low half comes from the
    // current mode bits (0x0005).
    EXPECT_EQ(b.previous_mode_bits, 0xAAAA0005u);
    EXPECT_EQ(b.mode, 9u);
    // The high half is kept and the low half comes from the request without bit 0x4000, so 0x5678
    // arrives as 0x1678.
    EXPECT_EQ(b.mode_bits, 0xFFFF1678u);
    EXPECT_EQ(b.requested_mode, 9u);
    EXPECT_EQ(b.previous_movement_flags, 2u);
    EXPECT_EQ(b.movement_flags, 3u);
    // 0.25 grows by 0.5 in half a second, still short of the limit of 1.
    EXPECT_EQ(b.body_radius, 0.75f);
    s.body_radius = 3.0f;  // above its limit: down at once
    EXPECT_EQ(advance_actor_physical_state(s, 1e-3f).body_radius, 1.0f);
    EXPECT_EQ(error_of([&] { advance_actor_physical_state(s, 0.0f); }),
              "Physical state requires positive elapsed time");

    // Finishing closes the frame: the contact is dropped, the elapsed time is stored as the
    // previous one, and the reset request is taken back.
    s.contact_normal = {0, 0, 1, 0};
    finish_actor_physical_frame(s.prediction, s.contact_normal, s.position_valid, s.reset_requested,
                                0.25f);
    EXPECT_EQ(s.contact_normal, (Float4{}));
    EXPECT_EQ(s.prediction.previous_elapsed, 0.25f);
    EXPECT_EQ(s.position_valid, 1);
    EXPECT_EQ(s.reset_requested, 0);

    std::vector<std::uint32_t> taking;
    // Running past 31 matters: a mode reduced modulo 32 would let 32 and 37 pass as 0 and 5.
    for (std::uint32_t m = 0; m < 40; ++m)
        if (mode_takes_physical_response(m)) taking.push_back(m);
    EXPECT_EQ(taking, (std::vector<std::uint32_t>{0, 5, 9, 10, 11, 12}));
    EXPECT_FALSE(mode_takes_physical_response(0xFFFFFFFFu));
}

TEST(PhysicalState, WaterSurface) {
    // The limit is exclusive: a normal z of exactly 0.974, about 13 degrees off vertical, gives no
    // surface, and the next float up does.
    const float above = std::nextafter(0.974f, 1.0f);
    EXPECT_EQ(water_surface_height(2.0f, kNoHeight, 0.974f), kNoHeight);
    EXPECT_EQ(water_surface_height(2.0f, kNoHeight, above), 2.0f);
    EXPECT_EQ(water_surface_height(kNoHeight, kNoHeight, 1.0f), kNoHeight);
    struct Case {
        const char* what;
        float previous, height, normal_z;
        WaterSurfaceState want;
    };
    // surface_changed needs a surface both before and after, so entering does not set it.
    // surface_lost needs one before and none after, whether the height is gone or the slope too
    // steep.
    for (const Case& c :
         std::vector<Case>{{"entering", kNoHeight, 2.0f, 1.0f, {2.0f, 1, 0, 0}},
                           {"staying", 2.0f, 2.0f, 1.0f, {2.0f, 1, 0, 0}},
                           {"surface moved", 2.0f, 2.5f, 1.0f, {2.5f, 1, 1, 0}},
                           {"leaving", 2.0f, kNoHeight, 0.0f, {kNoHeight, 0, 0, 1}},
                           {"too steep", 2.0f, 2.0f, 0.974f, {kNoHeight, 0, 0, 1}},
                           {"never in", kNoHeight, kNoHeight, 0.0f, {kNoHeight, 0, 0, 0}}}) {
        const WaterSurfaceState s =
            classify_water_surface(c.previous, c.height, kNoHeight, c.normal_z);
        EXPECT_EQ(s.surface, c.want.surface) << c.what;
        EXPECT_EQ(s.has_surface, c.want.has_surface) << c.what;
        EXPECT_EQ(s.surface_changed, c.want.surface_changed) << c.what;
        EXPECT_EQ(s.surface_lost, c.want.surface_lost) << c.what;
    }
    EXPECT_EQ(error_of([] {
                  classify_water_surface(std::numeric_limits<float>::infinity(), 0, kNoHeight, 1);
              }),
              "Physical state requires finite normal-or-zero arithmetic");
}

TEST(PhysicalState, InitializesFromTheRoot) {
    ActorPhysicalFrameState s = make_actor_physical_state(1.0f, 3, true);
    s.prediction.velocity = {1, 2, 3, 0};
    s.prediction.launch_velocity = {0, 0, 5, 0};
    ActorPhysicalInitHost host;
    host.root_handle = [] { return std::uint64_t(1); };
    host.root_frame = [](std::uint64_t) {
        RootParentTransform t;
        t.rotation = {0, 0, 0.70710677f, 0.70710677f};  // a quarter turn about z
        t.position = {1, 2, 10, 1};
        return t;
    };
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and adding the root position (1, 2, 10) gives
    // (1, 3, 10).
    host.local_point = [] { return Float4{1, 0, 0, 1}; };
    host.root_placement = [](std::uint64_t) {
        RootParentTransform t;
        // Half a unit below the root frame, so the checks can tell which values come from the
        // placement and which from the frame.
        t.position = {1, 2, 9.5f, 1};
        return t;
    };
    initialize_actor_physics(s, host);
    EXPECT_NEAR(s.prediction.position[0], 1.0f, 1e-6f);
    EXPECT_NEAR(s.prediction.position[1], 3.0f, 1e-6f);
    EXPECT_EQ(s.prediction.position[2], 10.0f);
    // Both positions must start equal, or the first prediction would see a displacement that never
    // happened.
    EXPECT_EQ(s.prediction.previous_position, s.prediction.position);
    EXPECT_EQ(s.prediction.velocity, (Float4{}));
    EXPECT_EQ(s.prediction.launch_velocity, (Float4{0, 0, 5, 0}));  // stays
    EXPECT_EQ(s.response.support_height, 9.5f);
    // The plane holds the points with z - 9.5 = 0, the height of the root placement.
    EXPECT_EQ(s.floor_plane, (Float4{0, 0, 1, -9.5f}));
    EXPECT_EQ(s.response.contact_a.point, (Float4{1, 2, 9.5f, 1}));
    EXPECT_EQ(s.response.contact_b.normal, (Float4{0, 0, 1, 0}));
    EXPECT_EQ(s.response.standing, 1);
    host.local_point = nullptr;
    EXPECT_EQ(error_of([&] { initialize_actor_physics(s, host); }),
              "Physical initialization requires its real root and vector getters");
}

}  // namespace tovik::physical_state_test
