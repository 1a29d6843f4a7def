#include "physical_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "edge_detection.h"
#include "edge_requests.h"
#include "error_text.h"
#include "physics_levels.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "water_support.h"

namespace tovik::physical_frame_test {

using test::error_of;
using test::LevelMesh;

constexpr float kFrame = 1.0f / 30.0f;
constexpr Float4 kBodyAnchor{0, 0, 3, 1};

// A slab at z = 0, a step 0.3 high from x = 3, a wall facing -x at x = 14,
// and a pool whose water lies at z = 1 over y from 20 to 30 and at 1.5 from
// 30 to 40.
LevelMesh course() {
    LevelMesh m;
    m.quad({-40, -40, 0}, {40, -40, 0}, {40, 40, 0}, {-40, 40, 0});
    m.quad({3, -5, 0.3f}, {20, -5, 0.3f}, {20, 5, 0.3f}, {3, 5, 0.3f});
    m.quad({3, -5, 0}, {3, -5, 0.3f}, {3, 5, 0.3f}, {3, 5, 0});
    m.quad({14, -5, 0}, {14, -5, 10}, {14, 5, 10}, {14, 5, 0});
    return m;
}

LevelMesh pool() {
    LevelMesh m;
    m.quad({-10, 20, 1}, {10, 20, 1}, {10, 30, 1}, {-10, 30, 1}, 0x80);
    m.quad({-10, 30, 1.5f}, {10, 30, 1.5f}, {10, 40, 1.5f}, {-10, 40, 1.5f}, 0x80);
    return m;
}

// The actor simulation's side of one actor, as small as the frame allows:
// its three roots, the level's candidates gathered around it each frame, the
// real body query, and records of what the frame asked.
struct Rig {
    test::PhysicsLevel level;
    ActorRootAttachments roots;
    ActorPhysicalFrameState state = make_actor_physical_state(1.0f, 2, true);
    ActorPhysicalFrameHost host;
    ActorPhysicalTuning tuning;
    Float4 walk{};  // the animation's root motion, feet per second
    float elapsed = kFrame;
    std::vector<ActorPhysicalPrediction> inputs;
    std::vector<float> input_elapsed;
    ActorPhysicalPrediction captured;
    std::vector<std::array<float, 3>> water_reports;
    std::vector<std::uint8_t> water_effects;
    int body_queries = 0, edge_steps = 0;
    Float4 facing{0, 1, 0, 0};
    std::vector<EdgeRequest> requests;
    std::uint64_t random_state = 1;
    std::unique_ptr<WaterEffectSet> effects = make_water_effect_set(&random_state);
    WaterVector working_position{};
    SoloWaterActors water_actors{&working_position};
    SoloWaterSink water_sink;
    float previous_surface = kNoHeight;

    Float4 root_position() { return roots.world_transform(0).position; }
    // The body's centre, 3 feet above the floor root: where the animation
    // holds it.
    Float4 body_position() {
        Float4 p = root_position();
        p[2] += kBodyAnchor[2];
        return p;
    }

    explicit Rig(const Float4& start, std::vector<LevelMesh> meshes = {course(), pool()}) {
        for (const LevelMesh& m : meshes) level.add(m, "mesh");
        RootPlacement floor;
        floor.position = start;
        roots.add(floor);
        roots.add({});
        roots.add({});
        roots.keys = {{kActorRootKeys[0], 0}, {kActorRootKeys[1], 1}, {kActorRootKeys[2], 2}};

        host.initialize = [this](ActorPhysicalFrameState& s) {
            ActorPhysicalInitHost init;
            init.root_handle = [] { return std::uint64_t(0); };
            init.root_frame = [this](std::uint64_t h) { return roots.world_transform(h); };
            init.local_point = [] { return kBodyAnchor; };
            init.root_placement = [this](std::uint64_t h) { return roots.world_transform(h); };
            initialize_actor_physics(s, init);
            captured = s.prediction;
        };
        host.detect_edges = [this](ActorPhysicalFrameState& s) {
            ++edge_steps;
            ActorEdgeStepHost step;
            step.detect = [this](ActorEdgePresetState& p) {
                ActorEdgeDetectionInput in;
                in.position = root_position();
                in.facing = facing;
                in.velocity = state.prediction.velocity;
                apply_edge_detection(
                    p, detect_actor_edges(p, in, level.batch, level.world.bytes_resolver(),
                                          level.world.owner_resolver()));
            };
            step.handle_requests = [this](ActorEdgePresetState& p) {
                requests = collect_edge_requests(p);
            };
            run_edge_detection_step(s.edge_preset, std::int32_t(s.mode), s.mode_bits, step);
        };
        ActorSupportHost& sup = host.support;
        sup.has_floor_support = [] { return false; };
        sup.slot_owner = [](std::uint64_t) { return std::uint64_t(0); };
        sup.moving_owner = [](std::uint64_t) { return std::uint64_t(0); };
        sup.slot_local = [](std::uint64_t) { return RootParentTransform{}; };
        sup.slot_owner_previous = [](std::uint64_t) { return RootParentTransform{}; };
        sup.owner_needs_refresh = [](std::uint64_t) { return false; };
        sup.refresh_owner = [](std::uint64_t) {};
        sup.owner_matrix = [](std::uint64_t) { return std::array<float, 16>{}; };
        sup.resolve_root = [this](const RootKey& k) { return roots.keys.at(k) + 1; };
        sup.root_placement = [this](std::uint64_t r) { return roots.world_transform(r - 1); };
        sup.root_bound = [](std::uint64_t) { return false; };
        sup.set_root_rotation = [](std::uint64_t, const Float4&) {};
        sup.set_root_placement = [](std::uint64_t, const RootParentTransform&) {};

        ActorPhysicalResponseHost& r = host.response;
        r.floor_root_bound = [this] { return roots.is_bound(0); };
        r.root_weight = [](ActorRoot root) { return root == ActorRoot::Floor ? 1.0f : 0.0f; };
        r.floor_root_uprightness = [] { return 1.0f; };
        r.animation_position = [this] { return body_position(); };
        r.floor_root_height = [this] { return root_position()[2]; };
        r.movement_schedule = [](const Float4&) { return ActorMovementScheduleResult{}; };
        r.floor_root_frame = [this] { return roots.world_transform(0); };
        r.floor_root_position = [this] { return root_position(); };
        r.body_anchor = [] { return kBodyAnchor; };
        r.floor_root_motion = [] { return Float4{}; };
        r.stored_offset = [] { return Float4{}; };
        r.store_point = [](const Float4&) {};
        r.blend_root_weight = r.root_weight;
        r.candidate_batch = [this] { return &level.batch; };
        r.geometry_bytes = level.world.bytes_resolver();
        r.geometry_matrix = level.world.owner_resolver();
        r.body_query = [this](const ActorBodyQueryInput& in, bool) {
            ++body_queries;
            ActorBodyQuerySetup setup;
            build_body_query(setup, in);
            ActorBodyQueryResult out;
            run_body_query(out, setup, level.batch.candidates, nullptr);
            return out;
        };
        r.deliver_body_query = [](const ActorBodyQueryResult&) {};
        r.after_water_probe = [] {};
        r.floor_root_rotation = [this] { return roots.world_transform(0).rotation; };
        r.animation_position_direct = r.animation_position;
        r.place_response = [this](ActorResponsePlacementState& s,
                                  const ActorResponsePlacementInput& in) {
            ActorResponsePlacementInput full = in;
            full.root = 0;
            full.secondary_root = 1;
            full.has_secondary_root = true;
            place_actor_response(s, roots, full);
        };
        host.history.primary_gate = [] { return false; };
        host.fallback_position = [this] { return body_position(); };
        host.auxiliary.reach = [] { return 5.0f; };
        host.auxiliary.candidates = [this]() -> std::optional<std::span<FaceCandidate>> {
            return std::span<FaceCandidate>(level.batch.candidates);
        };
        host.auxiliary.edge_root_frame = [this] { return roots.world_transform(1); };
        host.auxiliary.contact_vector = [](const FaceContact&) { return std::array<float, 3>{}; };
        host.report_water = [this](float surface, float height, float normal_z) {
            water_reports.push_back({surface, height, normal_z});
            WaterSupportHost w;
            w.water_enabled = [] { return true; };
            w.ai_in_water_a = [] { return std::optional<bool>(false); };
            w.ai_in_water_b = [] { return std::optional<bool>(true); };
            w.set_in_water = [](bool) {};
            working_position = state.prediction.position;
            const WaterSupportResult res =
                update_water_support(previous_surface, height, kNoHeight, normal_z, 7, w, *effects,
                                     water_actors, water_sink);
            previous_surface = res.surface.surface;
            water_effects.push_back(res.effect);
        };
    }

    // The animation carries the floor root by the walk first; the frame then
    // keeps it out of the level.
    ActorPhysicalFrameResult step() {
        if (walk != Float4{}) {
            Float4 p = root_position();
            for (int i = 0; i < 3; ++i) p[i] += walk[i] * elapsed;
            roots.set_world_position(0, p);
        }
        GatherBoundsInput g;
        g.base = root_position();
        g.sweep_end = state.prediction.position;
        g.sweep_start = state.prediction.previous_position;
        const auto b = gather_bounds(g);
        level.gather({{b[0], b[1], b[2]}, {b[3], b[4], b[5]}});
        captured = state.prediction;
        ActorPhysicalFrameResult result;
        run_actor_physical_frame(result, state, elapsed, host, tuning, kActorGravity);
        inputs.push_back(captured);
        input_elapsed.push_back(elapsed);
        return result;
    }
};

std::string hex(float v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", std::bit_cast<std::uint32_t>(v));
    return text;
}

// The numpy model's answers for the recorded inputs, one line each; empty
// where no python3 with numpy runs (under Wine).
std::vector<std::string> numpy_predictions(const std::vector<ActorPhysicalPrediction>& inputs,
                                           const std::vector<float>& elapsed) {
    test::TempDir dir;
    const auto path = dir.path() / "steps.txt";
    {
        std::ofstream out(path);
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            const ActorPhysicalPrediction& p = inputs[k];
            for (const Float4* v : {&p.position, &p.previous_position, &p.velocity, &p.acceleration,
                                    &p.force, &p.launch_velocity})
                for (const float c : *v) out << hex(c) << ' ';
            out << hex(p.mass) << ' ' << hex(p.inverse_mass) << ' ' << hex(p.previous_elapsed)
                << ' ' << hex(elapsed[k]) << '\n';
        }
    }
    for (const char* python : {"/usr/bin/python3", "python3"}) {
        const std::string command = std::string(python) + " '" + TOVIK_PREDICTION_MODEL + "' < '" +
                                    path.string() + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) continue;
        std::string text;
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
        if (pclose(pipe) != 0) continue;
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.size() == inputs.size()) return lines;
    }
    return {};
}

std::string words(const ActorPhysicalPredictionOutput& p) {
    std::string s;
    for (const Float4* v : {&p.position, &p.previous_position, &p.velocity, &p.acceleration,
                            &p.force, &p.launch_velocity})
        for (const float c : *v) s += hex(c) + ' ';
    s += hex(p.mass) + ' ' + hex(p.inverse_mass) + ' ' + hex(p.previous_elapsed) + ' ';
    s += std::to_string(p.launched) + ' ' + std::to_string(p.acceleration_clamped);
    return s;
}

TEST(PhysicalFrame, DropsTenFeetOntoTheSlabAndRests) {
    Rig rig({0, 0, 10, 1});
    std::vector<ActorPhysicalPredictionOutput> predictions;
    int contact_frame = -1;
    float lowest = 13.0f;
    for (int k = 0; k < 90; ++k) {
        const ActorPhysicalFrameResult r = rig.step();
        lowest = std::min(lowest, rig.state.prediction.position[2]);
        predictions.push_back(r.prediction);
        ASSERT_TRUE(r.response.has_value());
        if (contact_frame < 0 && r.response->floor_response->in_floor_band) contact_frame = k;
    }
    // Falls about 10 feet under gravity: sqrt(2 x 10 / 32.185) = 0.79 s.
    ASSERT_GT(contact_frame, 20);
    ASSERT_LT(contact_frame, 28);
    EXPECT_EQ(rig.inputs[0].position, (Float4{0, 0, 13, 1}));  // the body, 3 above the root
    EXPECT_EQ(rig.edge_steps, 90);
    EXPECT_EQ(rig.body_queries, 90);

    // Every frame's prediction, from the record the frame started from, as
    // the numpy model of the integrator gives it, until the body meets the
    // floor.
    const std::vector<std::string> model = numpy_predictions(rig.inputs, rig.input_elapsed);
    for (std::size_t k = 0; k < model.size() && int(k) <= contact_frame; ++k)
        EXPECT_EQ(words(predictions[k]), model[k]) << "frame " << k;

    // The landing sank the body towards the slab until its ellipsoid (whose
    // bottom keeps the clearance of 1.55 above the root) met it; the placement
    // kept the root on the floor and the spring lifted the body back.
    EXPECT_NEAR(lowest, 0.5f, 0.05f);
    // At rest on the floor spring, standing, the floor filter settled.
    const Float4 root = rig.root_position();
    EXPECT_NEAR(root[2], 0.0f, 1e-3f);
    EXPECT_NEAR(root[0], 0.0f, 1e-4f);
    EXPECT_NEAR(rig.state.prediction.position[2], 3.0f, 1e-3f);
    // The prediction's speed keeps only the floor spring's push of a step
    // (its lift beyond gravity, damped at 30 a second), which the floor filter
    // takes back: at the native step it alternates between two small values,
    // never the bounce between the spring's limits (4 feet a second).
    for (std::size_t k = 80; k < predictions.size(); ++k)
        EXPECT_LT(std::fabs(predictions[k].velocity[2]), 0.2f) << "frame " << k;
    EXPECT_EQ(rig.state.response.standing, 1);
    EXPECT_EQ(rig.state.response.free, 0);
    EXPECT_NEAR(rig.state.response.height_above_floor, 0.0f, 1e-3f);
    EXPECT_NEAR(rig.state.response.floor_filter.floor, 0.0f, 1e-3f);
    EXPECT_EQ(rig.state.floor_plane, (Float4{0, 0, 1, -0.0f}));
    EXPECT_EQ(rig.state.floor_geometry, 1u);
    EXPECT_EQ(rig.state.position_valid, 1);
    EXPECT_EQ(rig.state.reset_requested, 0);

    // Walking along +x: up the 0.3 step, the floor eased onto it, then
    // stopped by the wall at x = 14.
    rig.walk = {3, 0, 0, 0};
    float highest_ease = -1.0f;
    for (int k = 0; k < 180; ++k) {
        const ActorPhysicalFrameResult r = rig.step();
        highest_ease = std::max(highest_ease, r.response->floor_filter->ease_duration);
    }
    EXPECT_EQ(highest_ease, 0.3f);  // onto the step: the floor eases over 0.3 s
    EXPECT_NEAR(rig.root_position()[2], 0.3f, 0.01f);
    EXPECT_NEAR(rig.root_position()[0], 13.0f, 0.05f);
    if (model.empty()) GTEST_SKIP() << "no python3 with numpy to check the predictions against";
}

// Where a standing body comes to rest over the floor. The floor spring pulls
// with 180 a foot towards the floor lying 0.2 below the reference point and
// gravity pulls down with 32.18504 a second squared, so a body that comes down
// onto the floor gently settles where the two balance: 0.2 - 32.18504 / 180
// (0.0212) above it, overdamped, never below. While it stands the body takes
// the spring's upward push only while its root has been lifted onto the floor,
// so a body already below that point stays where it is, and one pressed onto
// the floor by a fall (the ten-foot drop above) stands on it. The walk over a
// riser lands the body gently: it ends 0.0212 above the upper floor.
TEST(PhysicalFrame, AGentleLandingRestsWhereTheFloorSpringBalancesGravity) {
    const float balance = 0.2f - 32.18504f / 180.0f;
    struct Case {
        float start;
        float rest;
    };
    for (const Case& c : {Case{0.3f, balance}, Case{0.19f, balance}, Case{0.05f, balance},
                          Case{0.01f, 0.01f}, Case{0.0f, 0.0f}}) {
        SCOPED_TRACE(c.start);
        Rig rig({0, 0, c.start, 1});
        float lowest = c.start;
        for (int k = 0; k < 300; ++k) {
            rig.step();
            lowest = std::min(lowest, rig.root_position()[2]);
        }
        EXPECT_NEAR(rig.root_position()[2], c.rest, 1e-4f);
        EXPECT_NEAR(rig.state.response.height_above_floor, c.rest, 1e-4f);
        EXPECT_NEAR(rig.state.response.floor_filter.floor, -c.rest, 1e-4f);
        EXPECT_GE(lowest, c.rest - 1e-4f) << "the spring never lets it sink below";
        EXPECT_EQ(rig.state.response.standing, 1);
    }
}

TEST(PhysicalFrame, WadesThroughThePool) {
    Rig rig({0, 10, 0, 1});
    for (int k = 0; k < 30; ++k) rig.step();
    rig.water_effects.clear();
    rig.walk = {0, 6, 0, 0};
    std::vector<float> surfaces, ys;
    for (int k = 0; k < 170; ++k) {
        rig.step();
        const std::int64_t slot = rig.effects->find(7, rig.water_actors);
        surfaces.push_back(slot < 0 ? 0.0f : rig.effects->slot(std::size_t(slot))->surface);
        ys.push_back(rig.root_position()[1]);
    }
    const std::vector<std::uint8_t> effects(rig.water_effects.end() - 170, rig.water_effects.end());
    // The first frame over each water and the first past it.
    const auto first_at = [&](float y) {
        return std::size_t(std::find_if(ys.begin(), ys.end(), [&](float v) { return v > y; }) -
                           ys.begin());
    };
    const std::size_t into_a = first_at(20.1f), into_b = first_at(30.1f), out = first_at(40.1f);
    ASSERT_LT(out, ys.size() - 1);
    for (std::size_t k = 0; k < into_a - 1; ++k) EXPECT_EQ(effects[k], 0) << "dry at frame " << k;
    // Started on entering, moved onto the higher water, stopped on leaving;
    // the effect stands 0.2 above the water.
    EXPECT_EQ(effects[into_a - 1], 1);
    EXPECT_EQ(surfaces[into_a - 1], 1.0f + 0.2f);
    EXPECT_EQ(effects[into_b - 1], 2);
    EXPECT_NEAR(surfaces[into_b - 1], 1.5f + 0.2f, 1e-6f);  // met at the pools' common edge
    EXPECT_EQ(effects[out], 3);
    EXPECT_EQ(std::count(effects.begin(), effects.end(), 3), 1);
    EXPECT_EQ(surfaces[out], 0.0f);
    EXPECT_EQ(effects.back(), 0);
    EXPECT_EQ(rig.state.response.water_height, kNoHeight);
    EXPECT_EQ(rig.water_reports.back()[0], kNoHeight);
}

TEST(PhysicalFrame, WaterSurfaceNeedsAFlatRetainedTriangle) {
    struct Case {
        const char* what;
        float normal_z;
        std::uint8_t found;
        float surface;
        std::string error;
    };
    const float above = std::nextafter(0.974f, 1.0f);
    for (const Case& c :
         std::vector<Case>{{"0.974 is too steep", 0.974f, 1, kNoHeight, ""},
                           {"just above 0.974", above, 1, 2.0f, ""},
                           {"no retained triangle", 1.0f, 0, 0.0f,
                            "Physical frame: water height without retained water triangle"}}) {
        Rig rig({0, 0, 0, 1});
        rig.state.response.water_height = 2.0f;
        rig.state.response.water_probe.found = c.found;
        rig.state.response.water_probe.surface.normal = {0, 0, c.normal_z, 0};
        ActorPhysicalFrameResult result;
        const std::string error = error_of([&] {
            run_actor_physical_frame(result, rig.state, kFrame, rig.host, rig.tuning,
                                     kActorGravity);
        });
        EXPECT_EQ(error, c.error) << c.what;
        if (c.error.empty()) {
            EXPECT_EQ(result.water_surface, c.surface) << c.what;
        }
    }
}

TEST(PhysicalFrame, RefusesBeforeWritingAnything) {
    Rig rig({0, 0, 0, 1});
    const ActorPhysicalFrameState before = rig.state;
    ActorPhysicalFrameResult result;
    result.water_surface = 42.0f;
    struct Case {
        const char* what;
        float elapsed;
        bool drop_host;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"no time", 0.0f, false, "Physical frame: positive elapsed time required"},
             {"negative time", -kFrame, false, "Physical frame: positive elapsed time required"},
             {"subnormal time", 1e-40f, false,
              "Physical frame: unsupported nonfinite/subnormal arithmetic"},
             {"no water report", kFrame, true, "Physical frame: complete host required"}}) {
        ActorPhysicalFrameHost host = rig.host;
        if (c.drop_host) host.report_water = nullptr;
        EXPECT_EQ(error_of([&] {
                      run_actor_physical_frame(result, rig.state, c.elapsed, host, rig.tuning,
                                               kActorGravity);
                  }),
                  c.error)
            << c.what;
        EXPECT_EQ(result.water_surface, 42.0f) << c.what;
        EXPECT_EQ(rig.state.prediction, before.prediction) << c.what;
        EXPECT_EQ(rig.state.reset_requested, 1) << c.what;
        EXPECT_EQ(rig.edge_steps, 0) << c.what;
    }
}

TEST(PhysicalFrame, ModesWithoutResponseStillProbeAndConsumeTheLaunch) {
    Rig rig({0, 0, 5, 1});
    rig.state.requested_mode = 3;
    rig.state.prediction.launch_velocity = {0, 0, 6, 0};
    rig.state.auxiliary_requests.request_a = 1;
    const ActorPhysicalFrameResult first = rig.step();
    EXPECT_FALSE(first.response.has_value());
    EXPECT_EQ(first.prediction.launched, 1);
    EXPECT_EQ(rig.state.prediction.launch_velocity, (Float4{}));
    EXPECT_EQ(rig.body_queries, 0);
    // The first frame probes above the fallback position, the body 3 above
    // the root, lifted by the probe offset.
    EXPECT_EQ(first.probe_point, (Float4{0, 0, 8.5f, 1}));
    EXPECT_EQ(first.auxiliary.probe_a_present, 1);
    EXPECT_EQ(rig.state.auxiliary_requests.request_a, 0);
    EXPECT_EQ(rig.state.mode, 3u);
    EXPECT_EQ(rig.state.previous_mode, 0u);
    // Later frames probe above the integrated position, rising with the
    // launch.
    const ActorPhysicalFrameResult second = rig.step();
    EXPECT_EQ(second.prediction.launched, 0);
    EXPECT_GT(second.probe_point[2], first.probe_point[2]);
    EXPECT_EQ(second.probe_point[2], rig.state.prediction.position[2] + 0.5f);
}

TEST(PhysicalFrame, FindsTheLedgeAboveTheActor) {
    Rig rig({0, -1.5f, 0, 1}, {test::ledge_level()});
    for (int k = 0; k < 10; ++k) rig.step();  // settled, nothing wanted
    EXPECT_TRUE(rig.requests.empty());
    EXPECT_EQ(rig.state.edge_preset.slots[2].published, 0);

    // The actor's logic asks for slot 2 (climb up) this frame without
    // holding it: a published edge becomes a ledge action.
    update_edge_slot(rig.state.edge_preset.slots[2], false);
    rig.step();
    ASSERT_EQ(rig.requests.size(), 1u);
    const EdgeRequest& r = rig.requests[0];
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.action, 14u);
    EXPECT_EQ(r.slot, 2u);
    EXPECT_EQ(r.flags, 0x10u | 0x4u | 0x8u);
    EXPECT_EQ(r.owner, 1u);
    EXPECT_NEAR(r.anchor[1], 0.0f, 1e-6f);
    EXPECT_EQ(r.anchor[2], 3.0f);
    EXPECT_EQ(r.orientation, (EdgeVector{0, 0, 0, 1}));
    EXPECT_EQ(rig.state.edge_preset.slots[2].enabled, 0);  // re-armed for the next frame
    const ActorLedgeActionMessage m = ledge_action_message(r, [&](std::uint64_t owner) {
        return rig.level.world.geometry(owner).value_or(
            Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    });
    EXPECT_EQ(m.has_owner, 1);
    EXPECT_NEAR(m.placement.position[2], 3.0f, 1e-6f);

    // Held, the slot only adds its flags to the held summary.
    update_edge_slot(rig.state.edge_preset.slots[2], true);
    rig.step();
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_EQ(rig.requests[0].kind, 2u);
    EXPECT_EQ(rig.requests[0].flags, 0x10u | 0x4u | 0x8u);
}

}  // namespace tovik::physical_frame_test
