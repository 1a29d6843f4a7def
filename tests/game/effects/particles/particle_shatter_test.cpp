/*
 * Takes a glass pane through its life as a particle effect: a window quad is cut into 32 shards,
 * which fall, stop and start a glass child each, after which the window emitter goes. The world
 * lists the window as definition 0 and the glass as 1. shatter_definition is set before
 * create_instance, which needs a matrix for a window, and setup_shatter comes before the first
 * update_emitter. The world's frame number is set ahead of an update because it decides whether a
 * stopped shard is reported as a hit. The line-of-sight placement is checked apart from the world,
 * with a lambda as the host's service.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>

#include "error_text.h"
#include "particle_fixtures.h"
#include "particle_world.h"

namespace particle_shatter_test {

using namespace tovik::particle;
using tovik::test::error_of;
namespace f = par_field;

QuadMatrix at(float x, float y, float z) { return tovik::test::placed_at(x, y, z); }
constexpr auto put_name = tovik::test::put_name_key;

// The world is given pointers to both definitions and emitters are compared with them by address,
// so a Pane has to outlive its world and instances.
struct Pane {
    ParticleDefinition window, glass;
    std::uint64_t state = 11;
    ParticleWorldHost host() { return tovik::test::seeded_random_host(state); }
    Pane() {
        // A step of 20 bytes is one row of four floats plus one column, so the writes at 0, 20, 40
        // and 60 put ones on the diagonal. The other twelve floats stay as the definition starts
        // them.
        for (auto* d : {&window, &glass})
            for (std::size_t r = 0; r < 4; ++r) d->put<float>(f::kOrientation + 20 * r, 1.0f);
        put_name(window, f::kName, "shatterwindow");
        put_name(glass, f::kName, "glass");
        window.put<float>(0x998, 0.05f);   // speed
        window.put<float>(0x99C, 0.02f);
        window.put<float>(0x9A0, -0.02f);  // gravity
        window.put<float>(0x9A8, 0.98f);   // damping
        // With -1 here, the slot 3 found on the drawn batches must have come from the quad.
        window.put<std::int32_t>(f::kTextureSlot, -1);
        window.put<std::int32_t>(f::kCount, 32);
        window.put<std::int32_t>(f::kChildCount, 1);
        put_name(window, f::kChildren, "glass");
        window.put<std::uint32_t>(f::kChildren + f::kChildTriggerCount, 1);
        // A trigger time of -1 leaves the child to hits: it starts when a shard stops, not at a
        // moment in the window's life.
        window.put<float>(f::kChildren + f::kChildTriggerTimes, -1.0f);
        // Keeps the glass emitters alive through 400 frames of 1/60 s, about 6.7 s, so that they
        // can be counted at the end.
        glass.put<float>(0x9B8, 1000.0f);
    }
};

// A pane 2 x 2 facing -y, its slot given.
ShatterQuad pane_quad() {
    // Point a lies at y = 1 and b at y = 0, so a is on the +y side while the normal points to -y;
    // the placement test needs that to see the normal turned. The offsets are opposite corners
    // about the centre, 2 apart in x and in z.
    ShatterQuad quad;
    quad.a = {0, 1, 0, 1};
    quad.b = {0, 0, 0, 1};
    quad.normal = {0, -1, 0, 0};
    quad.first_offset = {-1, 0, -1, 1};
    quad.opposite_offset = {1, 0, 1, 1};
    quad.slot_given = 1;
    quad.slot = 3;
    return quad;
}

TEST(ShatterWindow, ThirtyTwoShardsFallToTheFloorAndStartTheirHitChildren) {
    Pane pane;
    ParticleWorld world({&pane.window, &pane.glass}, pane.host());
    world.shatter_definition = 0;
    EffectInstance instance;
    const QuadMatrix node = at(0, 0, 0);
    world.create_instance(instance, 0, 1.0f, &node);
    world.setup_shatter(instance, pane_quad(), {0, -50, 0, 1}, {0, 1, 0, 0}, -2.0f);
    EXPECT_EQ(world.requested_slots, (std::vector<std::int32_t>{3}));
    // The instance owns this emitter and drops it once its last shard has stopped, so the pointer
    // is read in frame 0 alone.
    ParticleEmitter* shatter = instance.emitters.front().get();
    int reports = 0;
    std::size_t drawn_once = 0;
    for (std::uint64_t frame = 0; frame < 400 && instance.live_count > 0; ++frame) {
        world.frame = frame;
        world.update_emitter(instance, &node, false, 1.0f / 60.0f, nullptr);
        if (frame == 0) {
            ASSERT_EQ(shatter->shards.size(), 32u);
            std::vector<ParticleBatch> batches;
            std::vector<PrimitiveBatch> triangles;
            world.draw_effect(instance, 0, batches, std::nullopt, nullptr, &triangles);
            for (const auto& batch : triangles) {
                EXPECT_EQ(batch.texture_slot, 3);
                drawn_once += batch.vertices.size();
            }
            EXPECT_TRUE(batches.empty());
        }
        if (instance.hit != 0) {
            ++reports;
            // Hits are reported on frame numbers divisible by 8. Shards that stop in between still
            // start their glass, which is why at least one report is asked for below and not 32.
            EXPECT_EQ(frame & 7u, 0u);
            // The hit point lies 0.5 above the floor handed to setup_shatter: -2 + 0.5 = -1.5. The
            // glass children are placed at the same height.
            EXPECT_EQ(instance.hit_point[2], -1.5f);
        }
    }
    EXPECT_EQ(drawn_once, 32u * 3u);
    // Every shard stopped below the floor once and started one glass child;
    // the window emitter went when its last shard stopped.
    std::size_t glass = 0;
    for (const auto& e : instance.emitters) {
        EXPECT_EQ(e->definition, &pane.glass);
        EXPECT_EQ(e->matrix[3][2], -1.5f);
        ++glass;
    }
    EXPECT_EQ(glass, 32u);
    EXPECT_GE(reports, 1);
    EXPECT_EQ(world.released_slots, (std::vector<std::int32_t>{3}));
}

TEST(ShatterWindow, ShardsStoppingTogetherReportOneHit) {
    Pane pane;
    ParticleWorld world({&pane.window, &pane.glass}, pane.host());
    world.shatter_definition = 0;
    // The stamps go down on purpose: last_hit_frame must follow the current frame even from 8 back
    // to 3, and it is written for 3 although that frame reports no hit.
    for (std::uint64_t stamp : {std::uint64_t{8}, std::uint64_t{3}}) {
        EffectInstance instance;
        const QuadMatrix node = at(0, 0, 0);
        world.create_instance(instance, 0, 1.0f, &node);
        // The floor above the pane: every shard stops in the first update.
        world.setup_shatter(instance, pane_quad(), {0, -50, 0, 1}, {0, 1, 0, 0}, 5.0f);
        world.frame = stamp;
        world.update_emitter(instance, &node, false, 0.1f, nullptr);
        // 32 glass children plus the window emitter, which is still counted in the update that
        // stops its shards.
        EXPECT_EQ(instance.live_count, 33);
        EXPECT_EQ(instance.hit, stamp == 8 ? 1 : 0);
        EXPECT_EQ(world.last_hit_frame, stamp);
        // A hit lasts for one update: the next one clears it, even with the frame number still at
        // 8.
        world.update_emitter(instance, &node, false, 0.1f, nullptr);
        EXPECT_EQ(instance.hit, 0);
    }
}

// The frame a host takes the window's picture in: a shard corner's texture
// (u, v), as the grid cuts it, lies at first offset + (diagonal.x u,
// diagonal.y u, diagonal.z v) from the window's centre, where the corner
// stands about the centre as the shard sets off.
TEST(ShatterWindow, TheShardsTextureSpansTheWindowsPictureFrame) {
    Pane pane;
    ParticleWorld world({&pane.window, &pane.glass}, pane.host());
    world.shatter_definition = 0;
    EffectInstance instance;
    const QuadMatrix node = at(0, 0, 0);
    world.create_instance(instance, 0, 1.0f, &node);
    world.setup_shatter(instance, pane_quad(), {0, -50, 0, 1}, {0, 1, 0, 0}, -2.0f);
    const ParticleEmitter& emitter = *instance.emitters.front();
    const ShatterPictureFrame frame = shatter_picture_frame(emitter);
    EXPECT_EQ(frame.slot, 3);
    EXPECT_EQ(frame.first_offset, (Quad{-1, 0, -1, 1}));
    EXPECT_EQ((std::array<float, 3>{frame.diagonal[0], frame.diagonal[1], frame.diagonal[2]}),
              (std::array<float, 3>{2, 0, 2}));
    EXPECT_EQ(frame.facing, (Quad{0, 1, 0, 0}));
    // Cutting the grid into a copy gives shards in their starting places, before any update has
    // moved them, and leaves the instance's own emitter alone.
    ParticleEmitter grid = emitter;
    world.build_shard_grid(grid, instance);
    ASSERT_EQ(grid.shards.size(), 32u);
    for (const ShatterShard& shard : grid.shards) {
        for (std::size_t k = 0; k < 3; ++k) {
            // Corners are stored relative to the shard's centroid, so the sum is the place about
            // the window's centre. For u = 1, v = 0 it is (-1 + 2, 0, -1 + 0) = (1, 0, -1). The y
            // line uses u, as an upright pane takes its y extent from its width.
            const float u = shard.texture[k][0], v = shard.texture[k][1];
            EXPECT_NEAR(shard.centroid[0] + shard.corners[k][0], frame.first_offset[0] + frame.diagonal[0] * u, 1e-5f);
            EXPECT_NEAR(shard.centroid[1] + shard.corners[k][1], frame.first_offset[1] + frame.diagonal[1] * u, 1e-5f);
            EXPECT_NEAR(shard.centroid[2] + shard.corners[k][2], frame.first_offset[2] + frame.diagonal[2] * v, 1e-5f);
        }
    }
    EffectInstance other;
    world.create_instance(other, 1, 1.0f, nullptr);
    EXPECT_EQ(error_of([&] { shatter_picture_frame(*other.emitters.front()); }),
              "particle runtime: unhosted the shatter setup of an instance whose first emitter is "
              "not a ShatterWindow emitter (003a3420)");
}

TEST(ShatterWindow, PlacementAndErrors) {
    ShatterQuad quad = pane_quad();
    std::vector<ShatterLos> asked;
    // No hit out of the window; the floor 3 below.
    const auto placement = shatter_placement(quad, [&](const ShatterLos& los) {
        // Answers by direction: a ray going down meets a floor at z = -3, any other ray meets
        // nothing. The first question therefore falls back to the end of its ray, y = 1 + 40 = 41.
        asked.push_back(los);
        return los.ray[2] < 0 ? std::optional<ShatterLosHit>({{0, 0, -3, 1}, {0, 0, 1, 0}})
                              : std::nullopt;
    });
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].ray, (Quad{0, 40, 0, 0}));  // the normal turned to face +y
    EXPECT_EQ(placement.point, (Quad{0, 41, 0, 1}));
    // This is the turned normal (0, 1, 0, 0) negated, hence the signed zeros. Float comparison
    // takes -0 and 0 as equal, so their signs are not tested.
    EXPECT_EQ(placement.normal, (Quad{-0.0f, -1, -0.0f, -0.0f}));
    EXPECT_EQ(placement.floor, -3.0f);
    EXPECT_EQ(asked[1].start, (Quad{0, 4, 0, 1}));  // 3 out of the window

    quad.corners_by_matrix = 1;
    quad.matrix = at(0, 0, 0);
    quad.corners = {Quad{1, 1, 1, 1}, Quad{1, 1, 1, 1}, Quad{1, 1, 1, 1}, Quad{1, 1, 1, 1}};
    EXPECT_EQ(error_of([&] { shatter_placement(quad, [](const ShatterLos&) { return std::nullopt; }); }),
              "particle runtime: unhosted a shatter quad whose corners all coincide (fp never "
              "written) (00231408)");
    // Takes a fresh quad, since the one above now has coinciding corners and would fail for that
    // reason.
    EXPECT_EQ(error_of([&] { shatter_placement(pane_quad(), {}); }),
              "ShatterWindow: the host has no line_of_sight service.");

    Pane pane;
    ParticleWorld world({&pane.window, &pane.glass}, pane.host());
    world.shatter_definition = 0;
    EffectInstance instance;
    // The same instance is created again further down with a matrix, so the refused call must
    // leave it fit for use.
    EXPECT_EQ(error_of([&] { world.create_instance(instance, 0, 1.0f, nullptr); }),
              "particle runtime: unhosted the ShatterWindow emitter (0x180 bytes) of an effect "
              "instance without a matrix (0039f860)");
    EffectInstance other;
    world.create_instance(other, 1, 1.0f, nullptr);
    EXPECT_EQ(error_of([&] { world.setup_shatter(other, pane_quad(), {}, {}, 0.0f); }),
              "particle runtime: unhosted the shatter setup of an instance whose first emitter is "
              "not a ShatterWindow emitter (003a3420)");
    // A shard stopping against a surface whose normal points straight down
    // has no hit matrix.
    const QuadMatrix node = at(0, 0, 0);
    world.create_instance(instance, 0, 1.0f, &node);
    // The pane is on the far side of this surface: (0 - -50) * -1 = -50 along its normal, so
    // shards stop in the first update. The floor at -100 is too low to be what stops them.
    world.setup_shatter(instance, pane_quad(), {0, 0, -50, 1}, {0, 0, -1, 0}, -100.0f);
    EXPECT_EQ(error_of([&] { world.update_emitter(instance, &node, false, 0.1f, nullptr); }),
              "particle runtime: unhosted the shard hit matrix of a normal parallel to 0x4bc550 "
              "(00131c70)");
}

}  // namespace particle_shatter_test
