// The level's lighting step: the terrain batches of the level's pieces, the
// base colours they relight from, the light table of the step's camera, and
// the step in the frame loop, which relights a textured level's terrain once
// a displayed frame, on its last step, and never an untextured one's.

#include <gtest/gtest.h>

#include <sstream>

#include "actor_world.h"
#include "error_text.h"
#include "level_frame_loop.h"
#include "level_lighting_step.h"
#include "skybox.h"
#include "wxm_model.h"

namespace level_lighting_step_test {
namespace {

using tovik::play::LevelLightingStep;

// Two pieces: piece 0 has surfaces 0 and 1 over vertices 2..5, piece 1
// surface 2 over vertices 6..7; a third record (an object) follows.
struct Scene {
    tovik::WxmModel model;
    std::vector<tovik::LitModelRecord> records;

    Scene() {
        model.indices = {2, 3, 4, 5, 4, 3, 6, 7, 7};
        model.meshes.resize(3);
        model.meshes[0].first_index = 0, model.meshes[0].index_count = 3;
        model.meshes[1].first_index = 3, model.meshes[1].index_count = 3;
        model.meshes[2].first_index = 6, model.meshes[2].index_count = 3;
        records.push_back({0, 2, 0, {0, 0, 0, 1}, {3, 1, 1, 1}, 1});
        records.push_back({2, 1, 0, {10, 0, 0, 1}, {13, 1, 1, 1}, 1});
        records.push_back({3, 0, 0, {}, {}, 1});
    }
};

TEST(LevelLightingStep, EachTerrainPieceIsABatchOverTheVerticesItsSurfacesSpan) {
    const Scene scene;
    const std::vector<tovik::TerrainBatchLighting> batches =
        tovik::play::level_terrain_batches(scene.model, scene.records, 2);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].first_vertex, 2u);
    EXPECT_EQ(batches[0].vertex_count, 4u);
    EXPECT_EQ(batches[1].first_vertex, 6u);
    EXPECT_EQ(batches[1].vertex_count, 2u);
    EXPECT_EQ(batches[1].box_min, (std::array<float, 4>{10, 0, 0, 1}));
    EXPECT_EQ(batches[1].box_max, (std::array<float, 4>{13, 1, 1, 1}));
    EXPECT_EQ(batches[0].light_set, 0);
}

TEST(LevelLightingStep, PiecesPastTheSceneAreRefusedByName) {
    struct Case {
        const char* name;
        std::uint64_t pieces;
        std::uint64_t first_surface;
        std::uint32_t index_count;
        std::string error;
    };
    const Case cases[] = {
        {"more pieces than records", 4, 0, 3,
         "Terrain lights: 4 terrain pieces but 3 draw records"},
        {"surfaces past the scene", 2, 3, 3,
         "Terrain lights: piece 1 names surfaces outside the scene"},
        {"indices past the scene", 2, 2, 4,
         "Terrain lights: piece 1 names surfaces outside the scene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.records[1].first_surface = c.first_surface;
        scene.model.meshes[2].index_count = c.index_count;
        EXPECT_EQ(tovik::test::error_of([&] {
                      tovik::play::level_terrain_batches(scene.model, scene.records, c.pieces);
                  }),
                  c.error);
    }
}

TEST(LevelLightingStep, TheBaseColoursAreTheMeshColoursInTheByteScale) {
    tovik::Mesh mesh;
    mesh.vertices.resize(2);
    mesh.vertices[0].r = 1.0f, mesh.vertices[0].g = 0.5f, mesh.vertices[0].b = 2.5f;
    mesh.vertices[1].r = -0.25f, mesh.vertices[1].g = 0.0f, mesh.vertices[1].b = 1.9921875f;
    tovik::TerrainBatchLighting batch;
    batch.first_vertex = 1;
    batch.vertex_count = 1;
    const tovik::SceneVertexColours colours = tovik::play::terrain_base_colours(mesh, {batch});
    EXPECT_EQ(colours.colour_bytes, (std::vector<std::uint8_t>{128, 64, 255, 0, 0, 255}));
    ASSERT_EQ(colours.terrain_ranges.size(), 1u);
    EXPECT_EQ(colours.terrain_ranges[0].first, 1u);
    EXPECT_EQ(colours.terrain_ranges[0].count, 1u);
}

// A camera at the origin looking along +y with a 65-degree view.
tovik::play::CameraFrame level_camera() {
    tovik::play::CameraFrame camera;
    camera.view[0] = {1, 0, 0, 0};
    camera.view[1] = {0, 1, 0, 0};
    camera.view[2] = {0, 0, 1, 0};
    camera.view[3] = {0, 0, 0, 1};
    camera.fov = 1.134464f;
    return camera;
}

// The level's lights: one point light at (1, 0, 0) reaching 8 units, and,
// with `environment`, a current environment reaching 100 units.
tovik::LevelLights level_lights(bool environment) {
    tovik::LevelLights lights;
    tovik::LevelLight light;
    light.id = 1;
    light.enabled = 1;
    light.type = tovik::kPointLightTypeBit;
    light.class_code = tovik::kPointLightClass;
    light.position = {1, 0, 0, 1};
    light.range = 8;
    light.inverse_intensity = 1;
    light.colour = {1.0f, 0.5f, 0.25f, 0};
    lights.point_pool = {light};
    if (environment) {
        tovik::EnvRecord record;
        record.far_distance = 100.0f;
        lights.environments = {record};
        lights.current_environment = 0;
    }
    return lights;
}

TEST(LevelLightingStep, TheCameraSeesTheLevelLightsOnlyWithACurrentEnvironment) {
    tovik::LightTable table;
    tovik::play::camera_light_table(level_lights(true), level_camera(), 4.0f / 3.0f, table);
    EXPECT_EQ(table.rows.size(), 1u);
    // Without an environment there is no far distance: no light is in view,
    // and a table kept from an earlier step is emptied.
    tovik::play::camera_light_table(level_lights(false), level_camera(), 4.0f / 3.0f, table);
    EXPECT_TRUE(table.rows.empty());
}

// A terrain of two four-vertex batches, one at the light and one out of its
// reach, and the lighting step over it.
struct Lit {
    tovik::LevelLights lights = level_lights(true);
    tovik::Mesh mesh;
    std::vector<tovik::ShadowReceiverInstance> receivers;
    std::ostringstream out;

    std::unique_ptr<LevelLightingStep> step(bool textured) {
        std::vector<tovik::TerrainBatchLighting> batches;
        for (int b = 0; b < 2; ++b) {
            const float x0 = 50.0f * static_cast<float>(b);
            for (int i = 0; i < 4; ++i) {
                tovik::MeshVertex v;
                v.x = x0 + static_cast<float>(i);
                v.r = v.g = v.b = 0.5f;
                mesh.vertices.push_back(v);
            }
            tovik::TerrainBatchLighting batch;
            batch.first_vertex = 4 * static_cast<std::uint64_t>(b);
            batch.vertex_count = 4;
            batch.box_min = {x0, -1, -1, 1};
            batch.box_max = {x0 + 3, 1, 1, 1};
            batch.light_set = 0;
            batches.push_back(batch);
            tovik::ShadowReceiverInstance terrain;
            terrain.filed = 1;
            receivers.push_back(terrain);
        }
        receivers.emplace_back();  // an object after the terrain
        tovik::play::LevelLightingSources sources;
        sources.lights = &lights;
        sources.mesh = &mesh;
        sources.batches = std::move(batches);
        sources.receivers = &receivers;
        sources.textured = textured;
        return std::make_unique<LevelLightingStep>(std::move(sources), out);
    }
};

// Two world steps a displayed frame: a textured level's terrain is relit
// once a frame, on the second step, and the lit batch's vertices uploaded;
// an untextured level's never.
TEST(LevelLightingStep, TwoStepsADisplayedFrameRelightATexturedTerrainOnceOnTheSecond) {
    for (const bool textured : {true, false}) {
        SCOPED_TRACE(textured ? "--textured" : "untextured");
        tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
        std::ostringstream log;
        tovik::play::FrameLoop loop{world, 0, log};
        loop.test_hooks.step_world = [](tovik::play::FrameLoop&, const tovik::SoloActorFrameInput&) {};
        loop.clock.live = true;
        loop.clock.max_steps = 4;
        tovik::play::FrameTime now{};
        loop.test_hooks.now = [&now] { return now += std::chrono::microseconds(33334); };
        loop.clock.restart(tovik::play::FrameTime{});
        loop.frame_limit = 8;
        Lit lit;
        const std::unique_ptr<LevelLightingStep> lighting = lit.step(textured);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> uploads;
        lighting->upload = [&](std::uint64_t first, std::uint64_t count) {
            uploads.emplace_back(first, count);
        };
        std::vector<std::uint32_t> camera_steps;
        std::vector<std::uint32_t> ended;
        // The camera step that runs before it.
        loop.stages.add("camera", [&](tovik::play::FrameStageCall& c) {
            if (c.last_step) ended.push_back(c.loop.frame);
        });
        tovik::play::attach_lighting_step(loop, *lighting, [&] {
            camera_steps.push_back(loop.frame);
            return level_camera();
        });
        tovik::play::run_frame_loop(loop);
        EXPECT_EQ(loop.displayed_frames, 4u);
        EXPECT_EQ(camera_steps, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(ended, (std::vector<std::uint32_t>{1, 3, 5, 7}));
        if (!textured) {
            EXPECT_EQ(lighting->relights(), 0u);
            EXPECT_TRUE(uploads.empty());
            EXPECT_EQ(lit.out.str(), "");
            EXPECT_FLOAT_EQ(lit.mesh.vertices[0].r, 0.5f);
            continue;
        }
        EXPECT_EQ(lighting->relights(), 4u);
        // The first relight lights batch 0 and uploads it; the lights stay
        // put, so later relights upload nothing.
        EXPECT_EQ(uploads, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 4}}));
        EXPECT_GT(lit.mesh.vertices[0].r, 0.5f);
        EXPECT_FLOAT_EQ(lit.mesh.vertices[4].r, 0.5f);
        EXPECT_EQ(lit.out.str(),
                  "Terrain lighting (port-only) at frame 1: 2 batches, 1 lit by 1 light(s) in "
                  "view, 1 upload(s)\n"
                  "Terrain lighting (port-only) at frame 3: 2 batches, 1 lit by 1 light(s) in "
                  "view, 0 upload(s)\n");
    }
}

TEST(LevelLightingStep, ReceiversThatDoNotBeginWithTheTerrainEndTheStep) {
    Lit lit;
    const std::unique_ptr<LevelLightingStep> lighting = lit.step(true);
    lit.receivers[2].filed = 1;  // a third terrain receiver after the two pieces
    EXPECT_EQ(tovik::test::error_of([&] { lighting->step(level_camera(), true, 0); }),
              "Terrain lights: receiver instances differ from the terrain instances");
    EXPECT_EQ(lighting->relights(), 0u);
}

}  // namespace
}  // namespace level_lighting_step_test
