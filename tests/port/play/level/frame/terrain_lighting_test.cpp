// The lighting step's terrain relighting: when it runs, the receiver check,
// the uploads with and without the memo, and the relight on the pool against
// the relight one batch after another.

#include <gtest/gtest.h>

#include <sstream>

#include "actor_world.h"
#include "error_text.h"
#include "level_frame_loop.h"
#include "terrain_lighting.h"
#include "worker_pool.h"

namespace terrain_lighting_test {
namespace {

using tovik::play::TerrainLighting;
using tovik::play::TerrainVertexUpload;

// `batches` terrain batches of four vertices each along x (batch b at
// 10 b .. 10 b + 3), base colour bytes 64, and one point light at x = 2
// reaching 8: batches 0 and 1 are lit, the others not.
struct Terrain {
    // The relight that relight() returns points into lights, scene and mesh, so a Terrain has to
    // outlive the TerrainLighting made from it and must not be moved meanwhile. The light table is
    // handed to each relight call separately.
    tovik::LevelLights lights;
    tovik::LightTable table;
    tovik::SceneVertexColours scene;
    tovik::Mesh mesh;

    // Appends vertices, a table row and a table entry, so it is called once per Terrain; a second
    // call would leave the earlier vertices in the mesh while the new batches counted from vertex
    // 0 again.
    tovik::PlayTerrainRelight relight(std::size_t batches) {
        tovik::LevelLight light;
        light.id = 1;
        light.enabled = 1;
        light.type = tovik::kPointLightTypeBit;
        light.class_code = tovik::kPointLightClass;
        light.position = {2, 0, 0, 1};
        light.range = 8;
        light.inverse_intensity = 1;
        light.colour = {1.0f, 0.5f, 0.25f, 0};
        lights.point_pool = {light};
        table.rows.push_back({tovik::kPointPool, 0, 3});
        // The entry repeats the pool light's values, so the table and the pool describe one light.
        // Its reach ends at 2 + 8 = 10, just where batch 1's box begins; batch 2 begins at 20.
        table.entries.push_back({light.type, 0, light.range, light.inverse_intensity, light.position});
        tovik::PlayTerrainRelight r;
        for (std::size_t b = 0; b < batches; ++b) {
            const float x0 = 10.0f * static_cast<float>(b);
            for (int i = 0; i < 4; ++i) {
                tovik::MeshVertex v;
                v.x = x0 + static_cast<float>(i);
                // Must agree with the base colour byte 64 set below: a batch whose light goes out
                // is expected to return to exactly 0.5.
                v.r = v.g = v.b = 0.5f;
                mesh.vertices.push_back(v);
            }
            tovik::TerrainBatchLighting batch;
            batch.first_vertex = 4 * b;
            batch.vertex_count = 4;
            batch.box_min = {x0, -1, -1, 1};
            batch.box_max = {x0 + 3, 1, 1, 1};
            batch.light_set = 0;
            r.batches.push_back(batch);
        }
        scene.colour_bytes.assign(3 * mesh.vertices.size(), 64);
        r.lights = &lights;
        r.scene = &scene;
        r.mesh = &mesh;
        // Batches name their light set by index into this list. Bit 0 of set 0 turns the single
        // light on, and a test below clears it.
        r.set_masks = {1};
        return r;
    }
};

TEST(TerrainLighting, OnlyTheLastStepOfATexturedLevelRelights) {
    EXPECT_TRUE(tovik::play::relight_terrain_this_step(true, true));
    EXPECT_FALSE(tovik::play::relight_terrain_this_step(true, false));
    EXPECT_FALSE(tovik::play::relight_terrain_this_step(false, true));
}

// The run of filed receivers at the start must be as long as the terrain count, here 2. One is too
// short and three in a row too long, but a filed receiver that follows an unfiled object passes.
TEST(TerrainLighting, TheReceiversMustBeginWithTheTerrainInstances) {
    tovik::ShadowReceiverInstance terrain;
    terrain.filed = 1;
    tovik::ShadowReceiverInstance object;
    const std::string error = "Terrain lights: receiver instances differ from the terrain instances";
    struct Case {
        const char* name;
        std::vector<tovik::ShadowReceiverInstance> receivers;
        std::string error;
    };
    const Case cases[] = {
        {"the terrain alone", {terrain, terrain}, ""},
        {"an object after the terrain", {terrain, terrain, object, terrain}, ""},
        {"fewer receivers", {terrain}, error},
        {"a terrain receiver after the terrain", {terrain, terrain, terrain}, error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tovik::test::error_of([&] { tovik::play::check_terrain_receivers(c.receivers, 2); }),
                  c.error);
    }
}

// The ranges come unsorted and are put in order of their first vertex. With the memo a range joins
// the one before it when it starts where that one ends: 0+4, 4+4 and 8+4 become 0+12, while 13
// stays apart because vertex 12 lies between.
TEST(TerrainLighting, TheMemoMergesAdjacentUploads) {
    const std::vector<TerrainVertexUpload> ranges{{8, 4}, {0, 4}, {20, 2}, {4, 4}, {13, 1}};
    EXPECT_EQ(tovik::play::terrain_vertex_uploads(ranges, false),
              (std::vector<TerrainVertexUpload>{{0, 4}, {4, 4}, {8, 4}, {13, 1}, {20, 2}}));
    EXPECT_EQ(tovik::play::terrain_vertex_uploads(ranges, true),
              (std::vector<TerrainVertexUpload>{{0, 12}, {13, 1}, {20, 2}}));
    EXPECT_TRUE(tovik::play::terrain_vertex_uploads({}, true).empty());
}

TEST(TerrainLighting, ARelightUploadsTheLitBatchesOnceUntilTheLightsChange) {
    for (const bool memo : {false, true}) {
        SCOPED_TRACE(memo ? "memo" : "no memo");
        Terrain t;
        TerrainLighting lighting(t.relight(4), memo);
        std::vector<TerrainVertexUpload> uploads;
        const auto upload = [&](std::uint64_t first, std::uint64_t count) {
            uploads.push_back({first, count});
        };
        // The return value counts upload calls, not batches: two lit batches that touch are one
        // upload once merged.
        EXPECT_EQ(lighting.relight(t.table, nullptr, upload), memo ? 1u : 2u);
        const std::vector<TerrainVertexUpload> expected =
            memo ? std::vector<TerrainVertexUpload>{{0, 8}}
                 : std::vector<TerrainVertexUpload>{{0, 4}, {4, 4}};
        EXPECT_EQ(uploads, expected);
        // Vertex 2 stands at x = 2, where the light is; vertex 8 is the first of batch 2, out of
        // reach.
        EXPECT_GT(t.mesh.vertices[2].r, 0.5f);
        EXPECT_EQ(t.mesh.vertices[8].r, 0.5f);
        // The same lights again: no colour changes, no upload.
        uploads.clear();
        EXPECT_EQ(lighting.relight(t.table, nullptr, upload), 0u);
        // The light switched off: the lit batches go back to their base.
        lighting.state().set_masks = {0};
        uploads.clear();
        lighting.relight(t.table, nullptr, upload);
        EXPECT_EQ(uploads.size(), memo ? 1u : 2u);
        EXPECT_EQ(t.mesh.vertices[2].r, 0.5f);
        // A relight that uploads nothing still counts.
        EXPECT_EQ(lighting.relights(), 3u);
    }
}

TEST(TerrainLighting, ThePoolRelightsAsOneThreadDoes) {
    // A relight writes into its mesh, so each side needs a Terrain of its own for the comparison
    // at the end.
    Terrain alone;
    Terrain pooled;
    TerrainLighting one(alone.relight(64), true);
    TerrainLighting many(pooled.relight(64), true);
    tovik::WorkerPool pool(3);
    std::uint64_t uploads_alone = 0, uploads_pooled = 0;
    one.relight(alone.table, nullptr, [&](std::uint64_t, std::uint64_t) { ++uploads_alone; });
    many.relight(pooled.table, &pool, [&](std::uint64_t, std::uint64_t) { ++uploads_pooled; });
    EXPECT_EQ(uploads_pooled, uploads_alone);
    EXPECT_EQ(pooled.mesh, alone.mesh);
}

// The frame loop tells the step's end whether it was the displayed frame's
// last: with two steps a frame the terrain is relit once, on the second.
TEST(TerrainLighting, TwoStepsADisplayedFrameRelightOnceOnTheSecond) {
    for (const bool textured : {true, false}) {
        SCOPED_TRACE(textured ? "--textured" : "untextured");
        tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
        std::ostringstream out;
        tovik::play::FrameLoop loop{world, 0, out};
        loop.test_hooks.step_world = [](tovik::play::FrameLoop&, const tovik::SoloActorFrameInput&) {};
        loop.clock.live = true;
        loop.clock.max_steps = 4;
        tovik::play::FrameTime now{};
        // Each displayed frame is two fixed steps long.
        loop.test_hooks.now = [&now] { return now += std::chrono::microseconds(33334); };
        loop.clock.restart(tovik::play::FrameTime{});
        loop.frame_limit = 8;
        Terrain t;
        TerrainLighting lighting(t.relight(2), false);
        std::vector<std::uint32_t> relit_at;
        loop.stages.add("lighting", [&](tovik::play::FrameStageCall& c) {
            if (!tovik::play::relight_terrain_this_step(textured, c.last_step)) return;
            lighting.relight(t.table, nullptr, [](std::uint64_t, std::uint64_t) {});
            relit_at.push_back(c.loop.frame);
        });
        tovik::play::run_frame_loop(loop);
        EXPECT_EQ(loop.frame, 8u);
        EXPECT_EQ(loop.displayed_frames, 4u);
        // Steps count from 0, so two a frame pair up as 0-1, 2-3, 4-5 and 6-7, and the second of
        // each pair is odd. The limit of eight steps is thus reached after four displayed frames.
        const std::vector<std::uint32_t> expected =
            textured ? std::vector<std::uint32_t>{1, 3, 5, 7} : std::vector<std::uint32_t>{};
        EXPECT_EQ(relit_at, expected);
    }
}

}  // namespace
}  // namespace terrain_lighting_test
