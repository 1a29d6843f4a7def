#include "flashlight_beam.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "bullet_test_geometry.h"
#include "error_text.h"

namespace flashlight_beam_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kOwner = 0x100001;

// A flashlight just switched on at (10, 0, 2) pointing along +y, and a probe
// whose line of sight meets a wall `wall` units ahead of the beam's origin
// (none when negative) and whose candidate scan finds nothing.
struct Beam {
    LevelLights pool;
    FlashlightState state = make_flashlight(kOwner, kLitSpotIdBase + 1);
    FlashlightTuning tuning;
    FlashlightUpdateInput input;
    FlashlightUpdateResult result;
    float wall = 50.0f;
    std::vector<FlashlightLosRequest> los;
    std::vector<BulletHitRequest> scans;
    FlashlightProbeHost probe;
    std::vector<GogglesEvent> events;

    Beam() {
        pool.point_pool.resize(3);
        switch_flashlight(state, pool, true, {{}, 40, 1}, events);
        input.attach = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {10, 0, 2, 1}}};
        input.dt = 0.1f;
        input.camera_position = CombatPoint{10, -100, 2, 1};  // behind the owner
        probe.line_of_sight = [this](const FlashlightLosRequest& r) {
            los.push_back(r);
            if (wall < 0) return FlashlightLosHit{};
            return FlashlightLosHit{true, {r.start[0], r.start[1] + wall, r.start[2], 1}};
        };
        probe.candidate_scan = [this](BulletHitRequest& r) { scans.push_back(r); };
        input.beam_probe = [this](const FlashlightProbeRequest& r) {
            return probe_flashlight_beam(r, probe);
        };
    }
    void run() { update_flashlight(result, state, pool, tuning, input); }
    const LevelLight& spot() const { return pool.point_pool[state.beam_light.index]; }
};

TEST(FlashlightBeam, AWallFiftyUnitsAheadSetsTheSpotAtOnce) {
    Beam b;
    b.run();
    ASSERT_TRUE(b.result.request.has_value());
    EXPECT_EQ(b.result.request->frame[3], (CombatPoint{10, -1.5f, 2, 1}));
    EXPECT_EQ(b.result.request->range, 100.0f);
    EXPECT_EQ(b.result.request->radius, 1.5f);
    EXPECT_EQ(b.result.distance, 50.0f);
    EXPECT_EQ(b.result.target, 49.0f);
    EXPECT_EQ(b.state.beam_length, 49.0f);  // no smoothing on the first update
    EXPECT_EQ(b.result.beam_end, (CombatPoint{10, 49, 2, 1}));
    EXPECT_EQ(b.state.beam_end, b.result.beam_end);
    EXPECT_EQ(b.spot().position, b.result.beam_end);
    EXPECT_FLOAT_EQ(b.spot().range, 16.84f);
    EXPECT_FLOAT_EQ(b.spot().attenuation_start, 2.45f);
    EXPECT_FLOAT_EQ(b.spot().colour[0], 0.559f);
    EXPECT_FLOAT_EQ(b.spot().colour[1], 0.559f);
    EXPECT_FLOAT_EQ(b.spot().colour[2], 0.5345f);
    EXPECT_EQ(b.spot().colour[3], 0.0f);
    EXPECT_FLOAT_EQ(b.spot().inverse_intensity, 1.0f / (0.5345f * 0.5345f + 2 * 0.559f * 0.559f));
    EXPECT_EQ(b.state.glare_intensity, 0.0f);  // the beam points away from the camera
    EXPECT_EQ(b.pool.point_pool[b.state.glare_light.index].position, (CombatPoint{10, 0, 2, 1}));

    // The line of sight and the scan were asked along the beam.
    ASSERT_EQ(b.los.size(), 1u);
    EXPECT_EQ(b.los[0].start, (CombatPoint{10, -1.5f, 2, 1}));
    EXPECT_EQ(b.los[0].delta, (CombatPoint{0, 100, 0, 0}));
    EXPECT_EQ(b.los[0].owner, kOwner);
    ASSERT_EQ(b.scans.size(), 1u);
    EXPECT_EQ(b.scans[0].shooter, kOwner);
    EXPECT_EQ(b.scans[0].step, 50.0f);
    EXPECT_EQ(b.scans[0].target_node, -1);
    EXPECT_EQ(b.scans[0].no_damage, 1);
    EXPECT_EQ(b.scans[0].hit_radius, 1.5f);
    EXPECT_EQ(b.scans[0].may_hit_actors, 1);
    EXPECT_EQ(b.scans[0].pellet, 1);
    EXPECT_EQ(b.scans[0].record, nullptr);
}

TEST(FlashlightBeam, OpenSpaceRestrictionAndSmoothing) {
    Beam open;
    open.wall = -1;
    open.run();
    EXPECT_EQ(open.result.distance, 100.0f);
    EXPECT_EQ(open.result.target, 99.0f);

    Beam near;
    near.input.restricted = 1;
    near.wall = -1;
    near.run();
    EXPECT_EQ(near.result.request->range, 2.5f);
    EXPECT_EQ(near.result.target, 1.5f);

    // From 49 toward 99 at 0.1 s: speed min(20, 50^2 x 0.1) = 20, length 69.
    Beam moving;
    moving.run();
    moving.wall = -1;
    moving.run();
    EXPECT_EQ(moving.state.beam_length_speed, 20.0f);
    EXPECT_EQ(moving.state.beam_length, 69.0f);
    EXPECT_EQ(moving.result.beam_end, (CombatPoint{10, 69, 2, 1}));
}

TEST(FlashlightBeam, GlareFollowsHowDirectlyTheBeamFacesTheCamera) {
    struct Case {
        CombatPoint camera;
        float threshold;
        float glare;
    };
    const Case cases[] = {
        {{10, 100, 2, 1}, 0.0f, 1.0f},   // straight at it
        {{10, -100, 2, 1}, 0.0f, 0.0f},  // straight away
        {{110, 0, 2, 1}, 0.0f, 0.0f},    // across
        {{10, 100, 2, 1}, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        Beam b;
        b.input.camera_position = c.camera;
        b.tuning.glare_threshold = c.threshold;
        b.run();
        EXPECT_EQ(b.state.glare_intensity, c.glare) << c.camera[1];
    }
    Beam half;  // 45 degrees: cos 0.7071 raised to the 16th power
    half.input.camera_position = CombatPoint{110, 100, 2, 1};
    half.run();
    EXPECT_NEAR(half.state.glare_intensity, 1.0f / 256.0f, 1e-6f);
}

std::uint32_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// Zero and denormal terms of the frame come out of the beam's sums and
// products with the console's signs: an exact zero keeps the IEEE sign of
// its operands, a denormal becomes a zero of its own sign.
TEST(FlashlightBeam, ZeroAndDenormalTermsKeepTheConsoleSigns) {
    struct Case {
        float axis_x;      // beam axis x (row 1)
        float position_x;  // attach position x (row 3)
        float origin_x;    // -1.5 x axis + position
        float end_x;       // 49 x axis + position
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},       {-0.0f, -0.0f, 0.0f, -0.0f},
        {0.0f, -0.0f, -0.0f, 0.0f},     {-0.0f, 0.0f, 0.0f, 0.0f},
        {1e-40f, -0.0f, -0.0f, 0.0f},   {-1e-40f, -0.0f, 0.0f, -0.0f},
        {0.0f, -1e-40f, -0.0f, -0.0f},  {0.0f, 1e-40f, 0.0f, 0.0f},
        // A tiny origin is flushed; the end is normal.
        {1e-39f, -1e-39f, -0.0f, 49.0f * 1e-39f + -1e-39f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.axis_x << " " << c.position_x);
        Beam b;
        b.input.attach[1][0] = c.axis_x;
        b.input.attach[3][0] = c.position_x;
        b.input.camera_position = CombatPoint{c.position_x, -100, 2, 1};
        b.run();
        EXPECT_EQ(bits_of(b.result.request->frame[3][0]), bits_of(c.origin_x));
        EXPECT_EQ(bits_of(b.result.beam_end[0]), bits_of(c.end_x));
        EXPECT_EQ(bits_of(b.state.glare_intensity), bits_of(0.0f));
    }

    // A settled beam forms zeros: no difference, no speed (a negative zero
    // speed comes back positive), the spot where it was and nothing marked.
    for (const float speed : {0.0f, -0.0f}) {
        Beam settled;
        settled.run();
        settled.state.beam_length_speed = speed;
        settled.pool.lights_changed = false;
        settled.run();
        EXPECT_EQ(settled.state.beam_length, 49.0f);
        EXPECT_EQ(bits_of(settled.state.beam_length_speed), bits_of(0.0f));
        EXPECT_EQ(settled.result.beam_end, (CombatPoint{10, 49, 2, 1}));
        EXPECT_FALSE(settled.pool.lights_changed);
    }
}

TEST(FlashlightBeam, LitNpcsStandStrictlyInsideTheSpot) {
    Beam b;
    b.tuning.outer_radius_near = 8.0f;  // an outer radius of 8 at any length
    b.tuning.outer_radius_far = 8.0f;
    b.input.think_list = {
        {0x100004, {10, 57, 2, 1}, 1, 1},  // on the rim
        {0x100005, {10, 44, 2, 1}, 1, 1},
        {0x100006, {12, 49, 2, 1}, 0, 1},  // not eligible
        {0x100007, {15, 49, 7, 1}, 1, 1},
    };
    b.run();
    EXPECT_EQ(b.result.lit, (std::vector<FlashlightLitActor>{{1, 0x100005, kOwner, 6},
                                                             {3, 0x100007, kOwner, 6}}));
    b.input.think_list.push_back({0x100008, {}, 1, 0});
    EXPECT_EQ(error_of([&] { b.run(); }),
              "Flashlight: think-list entry with a stale handle (0045b530 calls through a null "
              "object)");
}

// A long list gives the same answer whether every distance is plain or one
// of them (an NPC standing exactly at the spot) needs the checked steps.
TEST(FlashlightBeam, LongListsAndDistancesOfNothing) {
    for (const bool one_at_the_spot : {false, true}) {
        SCOPED_TRACE(one_at_the_spot);
        Beam b;
        b.tuning.outer_radius_near = 8.0f;
        b.tuning.outer_radius_far = 8.0f;
        std::vector<FlashlightLitActor> expected;
        for (std::uint64_t i = 0; i < 150; ++i) {
            // Every third NPC 5 units from the spot, the others 20.
            const float off = i % 3 == 0 ? 5.0f : 20.0f;
            b.input.think_list.push_back({0x100000 + i, {10 + off, 49, 2, 1}, 1, 1});
            if (i % 3 == 0) expected.push_back({i, 0x100000 + i, kOwner, 6});
        }
        if (one_at_the_spot) {
            b.input.think_list[100].position = {10, 49, 2, 1};
            expected.insert(expected.begin() + 34, {100, 0x100064, kOwner, 6});
        }
        b.run();
        EXPECT_EQ(b.result.lit, expected);
        // A stale entry late in the list still fails the update.
        b.input.think_list[140].object_present = 0;
        EXPECT_EQ(error_of([&] { b.run(); }),
                  "Flashlight: think-list entry with a stale handle (0045b530 calls through a "
                  "null object)");
    }
}

TEST(FlashlightBeam, WithoutItsBeamLightOrWhatItNeeds) {
    Beam unclaimed;
    unclaimed.state.beam_light.claimed = false;
    unclaimed.result.lit.push_back({});
    unclaimed.run();
    EXPECT_FALSE(unclaimed.result.request.has_value());
    EXPECT_TRUE(unclaimed.result.lit.empty());
    EXPECT_TRUE(unclaimed.los.empty());
    EXPECT_EQ(unclaimed.state.beam_length, -1.0f);

    struct Case {
        void (*change)(Beam&);
        std::string text;
    };
    const Case cases[] = {
        {[](Beam& b) { b.state.owner = 0; },
         "Flashlight: update without an owner actor (0045ae70 reads +3524 / +3204 through it)"},
        {[](Beam& b) { b.input.dt = INFINITY; }, "Flashlight: time step not finite"},
        {[](Beam& b) { b.input.attach[2][1] = NAN; }, "Flashlight: attach matrix not finite"},
        {[](Beam& b) { b.input.camera_position.reset(); },
         "Flashlight: no camera position for the glare (list 004ffc14)"},
        {[](Beam& b) {
             b.input.camera_position = CombatPoint{10, 0, 2, 5};
         },
         "Flashlight: zero-length camera-to-attach vector (the WX reciprocal square root of 0)"},
        {[](Beam& b) {
             b.input.attach[1] = {0, 0, 0, 0};
         },
         "Flashlight: zero-length beam axis (the WX reciprocal square root of 0)"},
        {[](Beam& b) {
             b.tuning.glare_threshold = 1.0f;
             b.input.camera_position = CombatPoint{10, 100, 2, 1};
         },
         "Flashlight: division by zero"},
        {[](Beam& b) { b.input.beam_probe = nullptr; }, "Flashlight: no beam probe (0022a8c0)"},
        {[](Beam& b) { b.tuning.beam_range = 0.0f; }, "Flashlight: division by zero"},
        {[](Beam& b) { b.probe.line_of_sight = nullptr; },
         "Flashlight: no LOS service for the beam probe (the world LOS service is not native)"},
        {[](Beam& b) { b.probe.candidate_scan = nullptr; },
         "Flashlight: no candidate scan (0022ba30) for the beam probe"},
    };
    for (const Case& c : cases) {
        Beam b;
        c.change(b);
        EXPECT_EQ(error_of([&] { b.run(); }), c.text);
    }
    Beam no_glare;  // without the glare light no camera is needed
    no_glare.state.glare_light.claimed = false;
    no_glare.input.camera_position.reset();
    no_glare.run();
    EXPECT_EQ(no_glare.result.target, 49.0f);
}

TEST(FlashlightBeam, TheProbeStopsAtTheFirstCandidateTheScanHits) {
    test::ScopedBulletGeometry geometry;
    BulletPoolHost pool_host;
    pool_host.candidates = [] {
        BulletCandidate c;
        c.handle = 0x100009;
        c.bounds = {-1, 0, 0, 1, 1, 0, 0, 1};
        c.position = {0, 20, 0, 1};
        return std::vector<BulletCandidate>{c};
    };
    pool_host.hit = [](std::uint64_t victim, BulletHitRequest& r) -> std::uint8_t {
        r.hit_code = 4;
        r.hit_distance = 20.0f;
        r.victim = victim;
        return 1;
    };
    pool_host.player_controlled = [](std::uint64_t) { return false; };
    std::vector<BulletEvent> events;
    FlashlightProbeHost host;
    host.line_of_sight = [](const FlashlightLosRequest&) { return FlashlightLosHit{}; };
    host.candidate_scan = flashlight_candidate_scan(pool_host, events);
    FlashlightProbeRequest request;
    request.owner = kOwner;
    request.frame = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    request.range = 100.0f;
    request.radius = 1.5f;
    EXPECT_EQ(probe_flashlight_beam(request, host), (FlashlightProbeResult{20.0f, 4, 0x100009}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].object, 0x100009u);
    EXPECT_EQ(events[0].bullet, 0u);

    pool_host.hit = [](std::uint64_t, BulletHitRequest&) -> std::uint8_t { return 0; };
    EXPECT_EQ(probe_flashlight_beam(request, host), (FlashlightProbeResult{100.0f, 0, 0}));
}

}  // namespace flashlight_beam_test
