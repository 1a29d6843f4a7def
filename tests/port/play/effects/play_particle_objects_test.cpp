/*
 * Files particle objects into a frame's list, culls and fades them against a view, and draws them
 * from that list. The first two tests file objects directly and compare the result with
 * independent arithmetic: a brute-force box test for culling and the fog formula for fading. The
 * last one fills a PlayParticleState with placements, NIE assets and a smoke field, lets
 * file_frame() collect them, and draws by index through the tail frame in Drawing. Filing has to
 * come before drawing, and each filing allows each object one draw.
 */
#include "play_particle_objects.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "error_text.h"
#include "light_table.h"
#include "particle_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "render_thread.h"
#include "scene_renderer.h"
#include "worker_pool.h"

namespace play_particle_objects_test {

using namespace tovik;
using namespace tovik::play;
using particle::Quad;
using particle::QuadMatrix;
using test::error_of;

particle::ParticleDefinition lasting_definition() {
    namespace f = particle::par_field;
    particle::ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, 1);
    d.put<std::int32_t>(f::kRepeatCount, 1);
    d.put<float>(f::kType1Lifetime, 50.0f);
    d.put<std::uint32_t>(f::kType1Integer, 2);
    // The corner fields hold three consecutive floats, 4 bytes apart, giving a box from -1 to 1 on
    // each axis.
    for (int k = 0; k < 3; ++k) {
        d.put<float>(f::kLowCorner + 4 * k, -1.0f);
        d.put<float>(f::kHighCorner + 4 * k, 1.0f);
    }
    return d;
}

QuadMatrix placed(float x, float y, float z) {
    // Row vectors: the translation is the last row, which the brute-force test relies on when it
    // multiplies p[r] by world[r][c].
    return {Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}, Quad{x, y, z, 1}};
}

// Looking down -z from the origin: w = -z, depth -w..w.
ParticleCullView perspective(float threshold) {
    ParticleCullView view;
    const float near = 1.0f, far = 200.0f;
    // With near 1 and far 200, a point at z = -1 gets depth -1 with w = 1, and one at z = -200
    // gets depth 200 with w = 200, the two ends of the range.
    const float a = -(far + near) / (far - near), b = -2.0f * far * near / (far - near);
    view.clip = {1.2f, 0, 0, 0, 0, 1.6f, 0, 0, 0, 0, a, -1, 0, 0, b, 0};
    view.threshold = threshold;
    return view;
}

// All eight corners outside one plane, by plain double arithmetic.
bool brute_force_outside(const ConsoleMatrix& clip, const QuadMatrix& world,
                         const std::array<float, 3>& lo, const std::array<float, 3>& hi) {
    // Six bits, two per axis: one for beyond +w and one for beyond -w. A plane's bit survives only
    // if every corner is outside that same plane.
    unsigned all = 63;
    for (int corner = 0; corner < 8; ++corner) {
        const double p[4] = {(corner & 1) ? hi[0] : lo[0], (corner & 2) ? hi[1] : lo[1],
                             (corner & 4) ? hi[2] : lo[2], 1.0};
        double w[4] = {};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) w[c] += p[r] * world[r][c];
        double q[4] = {};
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) q[c] += w[r] * clip[static_cast<std::size_t>(4 * r + c)];
        // The absolute value keeps the range usable for corners behind the eye, where w is
        // negative.
        const double reach = std::fabs(q[3]);
        unsigned bits = 0;
        for (int k = 0; k < 3; ++k) {
            if (q[k] > reach) bits |= 1u << (2 * k);
            if (-reach > q[k]) bits |= 2u << (2 * k);
        }
        all &= bits;
    }
    // A box whose corners lie outside different planes leaves 0 here and counts as visible, even
    // if it misses the view.
    return all != 0;
}

struct Level {
    // Declared before state, which is built with this definition's address.
    particle::ParticleDefinition effect = lasting_definition();
    PlayParticleState state{{&effect}};
    LevelLights lights;
    Level() {
        EnvRecord env;
        env.fog_start_value = 0.1f;
        env.fog_end_value = 0.9f;
        // Near and far must differ, as equal distances leave the fog terms undefined.
        env.near_distance = 10.0f;
        env.far_distance = 100.0f;
        lights.environments.push_back(env);
        lights.current_environment = 0;
    }
};

TEST(ParticleObjects, CulledExactlyWhereABruteForceBoxTestSaysOutside) {
    Level level;
    ParticleObjectFrame frame(level.state, &level.lights);
    // The threshold of 1000 is beyond the reach of these positions, which keeps fading out of this
    // test.
    frame.base_view = perspective(1000.0f);
    // A fixed seed gives the same 2000 boxes on every run.
    std::mt19937 random(156);
    std::uniform_real_distribution<float> spread(-120.0f, 120.0f);
    std::uniform_real_distribution<float> size(0.5f, 8.0f);
    std::size_t expected_culled = 0;
    std::size_t expected_filed = 0;
    for (int i = 0; i < 2000; ++i) {
        const QuadMatrix world = placed(spread(random), spread(random), spread(random));
        const float s = size(random);
        // The box is lower on its +y side, so swapped corners or axes would change some results.
        const ParticleObjectBounds bounds{{-s, -s, -s}, {s, s * 0.5f, s}, true};
        const bool outside =
            brute_force_outside(frame.base_view->clip, world, bounds.min, bounds.max);
        outside ? ++expected_culled : ++expected_filed;
        // A value that no visible box is expected to produce, so the check below proves that
        // filing wrote the depth to the slot.
        float slot = -7.0f;
        const std::size_t before = frame.objects.size();
        frame.file_particle_object({}, bounds, world, slot);
        ASSERT_EQ(frame.objects.size() - before, outside ? 0u : 1u) << i;
        if (!outside) {
            EXPECT_EQ(frame.objects.back().depth, slot);
            EXPECT_EQ(frame.objects.back().has_bounds, 1);
            EXPECT_NE(slot, -7.0f);
        }
    }
    EXPECT_EQ(frame.culled, expected_culled);
    EXPECT_EQ(frame.objects.size(), expected_filed);
    // Guards against a sample that falls almost entirely on one side and so tests little.
    EXPECT_GT(expected_culled, 100u);
    EXPECT_GT(expected_filed, 100u);

    // Without bounds (or without a view) nothing is tested: the slot's depth.
    float slot = 3.5f;
    // At z = 500 this lies behind the eye, yet it is filed, because culling needs bounds. The
    // depth already in the slot is kept.
    frame.file_particle_object({}, {}, placed(0, 0, 500), slot);
    EXPECT_EQ(frame.objects.back().depth, 3.5f);
    EXPECT_EQ(frame.objects.back().clip_code, 2u);
    EXPECT_EQ(frame.objects.back().has_bounds, 0);
}

TEST(ParticleObjects, FoggedObjectsFadeByTheEnvironmentsTerms) {
    Level level;
    ParticleObjectFrame frame(level.state, &level.lights);
    frame.base_view = perspective(-0.5f);  // everything lies beyond the threshold
    const FogTerms terms = environment_fog_terms(level.lights);
    const ParticleObjectBounds bounds{{-1, -1, -1}, {1, 1, 1}, true};
    for (const float z : {-5.0f, -20.0f, -60.0f, -150.0f}) {
        float slot = 0.0f;
        frame.file_particle_object({}, bounds, placed(0, 0, z), slot);
        const play::ParticleObject& object = frame.objects.back();
        ASSERT_NE(object.clip_code & 0x10u, 0u);
        ASSERT_TRUE(object.fade);
        // At z = -20 the expected fade is a + b / 20, held within 0 to 255.
        const float w = -z;  // the view's w of the translation
        const float expected = std::clamp(terms.a + terms.b / w, 0.0f, 255.0f);
        EXPECT_FLOAT_EQ(*object.fade, expected) << z;
    }
    // Without level lights there are no fog terms, so an object that needs fading raises the error
    // instead of being filed unfaded.
    ParticleObjectFrame unlit(level.state, nullptr);
    unlit.base_view = perspective(-0.5f);
    float slot = 0.0f;
    EXPECT_EQ(error_of([&] { unlit.file_particle_object({}, bounds, placed(0, 0, -20), slot); }),
              "Particle fog: the environment's fog terms are undefined (001339b0: equal near and "
              "far, or overflow)");
}

// Everything that drawing needs. The order of the members matters: device must exist before
// recording_scene() receives it, and tails comes last because it is built from the members above
// it. With no workers and no render thread, the tails draw at once.
struct Drawing {
    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene =
        test::recording_scene(640, 480, mesh, collision, textures, device);
    ParticleRenderer particles{*scene};
    gfx::RenderThread thread{false};
    WorkerPool pool{0};
    std::vector<particle::DeferredProgram> programs;
    ParticleDrawStats stats;
    ParticleSpriteTotals totals;
    std::ostringstream log;
    ParticleTailFrame tails{particles, pool, thread, programs, {}, stats, totals, log};
};

TEST(ParticleObjects, FiledInOrderAndEachDrawnOncePerFrame) {
    Level level;
    PlayParticleState& state = level.state;
    state.plr.push_back({12, "lamp", tovik::ParticleObject(0, 12), placed(1, 2, -20), 0.0f});
    state.plr.push_back({13, "off", tovik::ParticleObject(0, 13), placed(1, 2, -20), 0.0f});
    // Only "lamp" and NIE 40 are made present, so "off" and NIE 41 must not appear in the list.
    state.plr[0].asset.present_on(state.world, nullptr);
    state.nie_assets.emplace(40, tovik::ParticleObject(0));
    state.nie_assets.emplace(41, tovik::ParticleObject(0));
    state.nie_assets.at(40).present_on(state.world, nullptr);
    // Two names for one id: the description uses the first.
    state.nie_names = {{40, "steam"}, {40, "steam2"}};
    std::ostringstream atmosphere;
    state.table[21] = {0, true};
    update_smoke_field(state, {21, -1, {20.0f, 0.0f, 40.0f, 0.4f}, {}}, atmosphere);
    state.smoke->puffs.push_back(
        {start_smoke_node_effect(state, 0, placed(0, 0, -30)), {0, 0, -30, 1}});

    NieParticleQueries nie;
    nie.particle_world = [](std::uint32_t id) -> std::optional<QuadMatrix> {
        if (id == 40) return placed(0, 0, -15);
        return std::nullopt;
    };
    ParticleObjectFrame frame(state, &level.lights);
    frame.file_frame(nie);
    // The list runs placements, then NIE assets, then smoke, and the indices used below depend on
    // that order.
    ASSERT_EQ(frame.objects.size(), 3u);
    EXPECT_EQ(frame.objects[0].kind, ParticleObjectKind::kPlr);
    EXPECT_EQ(frame.objects[1].kind, ParticleObjectKind::kNie);
    EXPECT_EQ(frame.objects[2].kind, ParticleObjectKind::kSmoke);
    EXPECT_EQ(frame.describe_particle_object(frame.objects[0]), "PLR 12 lamp");
    EXPECT_EQ(frame.describe_particle_object(frame.objects[1]), "NIE 40 steam");
    EXPECT_EQ(frame.describe_particle_object(frame.objects[2]), "smoke field");

    Drawing d;
    for (std::size_t i = 0; i < frame.objects.size(); ++i)
        frame.draw_particle_objects(i, d.tails, d.stats, d.particles, nie);
    EXPECT_EQ(d.stats.plr_placements, 1u);
    EXPECT_EQ(d.stats.nie_assets, 1u);
    EXPECT_EQ(d.stats.smoke_instances, 1u);
    for (const play::ParticleObject& object : frame.objects) {
        EXPECT_EQ(object.draw_state, 2u);
    }
    EXPECT_EQ(error_of([&] { frame.draw_particle_objects(1, d.tails, d.stats, d.particles, nie); }),
              "0013eee0: particle object 1 drawn twice in a frame");
    // Index 3 is one past the end of the list and raises an error as well.
    EXPECT_NE(error_of([&] { frame.draw_particle_objects(3, d.tails, d.stats, d.particles, nie); }),
              "");

    // A NIE filed whose particle world went away.
    frame.file_frame(nie);
    NieParticleQueries gone;
    gone.particle_world = [](std::uint32_t) -> std::optional<QuadMatrix> { return std::nullopt; };
    EXPECT_EQ(
        error_of([&] { frame.draw_particle_objects(1, d.tails, d.stats, d.particles, gone); }),
        "0023a5a0: NIE 40 filed without a particle world");

    // The list-order report shows one name and the runs of models.
    std::ostringstream report;
    // Each entry is a model with its depth or a particle object with its index. Neighbouring
    // models merge into one run, 1.5..2.5, until object 1 breaks it. The 3 particle objects in the
    // heading are those filed, though the walk names just one.
    frame.report_particle_order(report, 9,
                                {{true, 1.5f, 0}, {true, 2.5f, 0}, {false, 0, 1}, {true, 4.0f, 0}});
    EXPECT_EQ(report.str(),
              "Particle order in the list 5120 walk (Checkpoint 132cp10) at frame 9: 3 models, 3 "
              "particle objects (0 culled, code 0x80): [2 models 1.5..2.5] {NIE 40 steam: +3c 0, "
              "+38 0x2, no bounds} [1 model 4..4]\n");
}

}  // namespace play_particle_objects_test
