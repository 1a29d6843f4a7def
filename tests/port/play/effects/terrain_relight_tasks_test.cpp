/*
 * The tests light small terrain batches in two steps: relight_terrain_batch lists the lights whose
 * range meets a batch and the vertices each one reaches, then swap_relit_vertex_colours writes the
 * mesh colours for the current light-set masks. Both work on one PlayTerrainRelight, which points
 * at the lights, table, scene bytes and mesh held beside it. Gathering comes before swapping
 * wherever lit colours are expected. The checks follow the per-batch flags and marks to tell a
 * fresh relight from a swap of saved colours, compare pooled with single-threaded runs, and match
 * the error texts for bad indices.
 */
#include "terrain_relight_tasks.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour_patch_calls.h"
#include "error_text.h"

namespace tovik::terrain_relight_tasks_test {
namespace {

// One terrain batch of four vertices along x at 0, 1, 2 and 10, base colour
// bytes 64, and one point light at the origin reaching 5 (colour 1, 0.5,
// 0.25), switched by light set 0.
struct Fixture {
    // The relight member keeps pointers to its sibling members, so a copied or moved Fixture would
    // still point into the old one. Pass it by reference or pointer.
    LevelLights lights;
    LightTable table;
    SceneVertexColours scene;
    Mesh mesh;
    PlayTerrainRelight relight;

    explicit Fixture(std::size_t batches = 1) {
        LevelLight light;
        light.id = 1;
        light.enabled = 1;
        light.type = kPointLightTypeBit;
        light.class_code = kPointLightClass;
        light.position = {0, 0, 0, 1};
        light.range = 5;
        light.inverse_intensity = 1;
        light.colour = {1.0f, 0.5f, 0.25f, 0};
        lights.point_pool = {light};
        table.rows.push_back({kPointPool, 0, 3});
        table.entries.push_back({light.type, 0, light.range, light.inverse_intensity,
                                 light.position});
        for (std::size_t b = 0; b < batches; ++b) {
            for (const float x : {0.0f, 1.0f, 2.0f, 10.0f}) {
                MeshVertex v;
                v.x = x;
                v.r = v.g = v.b = 0.5f;
                mesh.vertices.push_back(v);
            }
            TerrainBatchLighting batch;
            // Batches own disjoint runs of four vertices, for example 8 to 11 for batch 2, so
            // tasks for different batches never write the same vertex.
            batch.first_vertex = 4 * b;
            batch.vertex_count = 4;
            batch.box_min = {-1, -1, -1, 1};
            batch.box_max = {11, 1, 1, 1};
            batch.light_set = 0;
            relight.batches.push_back(batch);
            relight.to_relight.push_back(b);
        }
        // Three bytes a vertex. A byte of 128 stands for 1.0, so 64 agrees with the 0.5 already in
        // the mesh.
        scene.colour_bytes.assign(3 * mesh.vertices.size(), 64);
        relight.lights = &lights;
        relight.table = &table;
        relight.scene = &scene;
        relight.mesh = &mesh;
        // One mask per light set, indexed by a batch's light_set. Bit 0 switches the single light,
        // so {1} is on and {0} is off.
        relight.set_masks = {1};
        relight.states.resize(batches);
        relight.reach.resize(batches);
        relight.marked.assign(batches, 0);
    }
    std::array<float, 3> colour(std::size_t v) const {
        return {mesh.vertices[v].r, mesh.vertices[v].g, mesh.vertices[v].b};
    }
    // Clears the marks first, so a mark of 1 afterwards means this very pass changed the batch.
    // The argument p is a position in to_relight, not a batch number.
    void swap_all() {
        relight.marked.assign(relight.batches.size(), 0);
        for (std::size_t p = 0; p < relight.to_relight.size(); ++p) {
            swap_relit_vertex_colours(relight, p);
        }
    }
};

constexpr std::array<float, 3> kBase{0.5f, 0.5f, 0.5f};
// 64 + (128, 64, 32) x 1 at the light; 64 + 128 x 0.8 = 166.4 one away.
constexpr std::array<float, 3> kLit{1.5f, 1.0f, 0.75f};
// The fraction is lost before the division: 166.4 becomes 166, and 166 / 128 is 1.296875. Dividing
// by 128 is exact in a float, so the tests can compare for equality.
constexpr float kLitRedAt1 = 166.0f / 128;

TEST(TerrainRelightTasks, ReachMasksOfTheBatchsVertices) {
    Fixture f;
    relight_terrain_batch(f.relight, 0);
    ASSERT_EQ(f.relight.batches[0].lights.size(), 1u);
    EXPECT_EQ(f.relight.batches[0].lights[0].colour, (std::array<float, 3>{128, 64, 32}));
    // Each pair is a vertex and a mask of the batch's listed lights. The vertex at x = 10 lies
    // beyond the range of 5 and gets no entry at all.
    EXPECT_EQ(f.relight.reach[0], (std::vector<TerrainVertexReach>{{0, 1}, {1, 1}, {2, 1}}));

    // A batch no light reaches lists nothing and gathers nothing.
    f.relight.batches[0].box_min = {100, 100, 100, 1};
    // Only the box moves and vertex 0 still sits on the light, so the empty result comes from the
    // box test. Gathering again must also replace the lists of the first call.
    f.relight.batches[0].box_max = {101, 101, 101, 1};
    relight_terrain_batch(f.relight, 0);
    EXPECT_TRUE(f.relight.batches[0].lights.empty());
    EXPECT_TRUE(f.relight.reach[0].empty());
}

TEST(TerrainRelightTasks, ALightSwitchedBackSwapsTheSavedColours) {
    Fixture f;
    relight_terrain_batch(f.relight, 0);
    f.swap_all();
    EXPECT_EQ(f.relight.marked[0], 1);
    EXPECT_EQ(f.relight.states[0].flags, 1);
    EXPECT_EQ(f.colour(0), kLit);
    EXPECT_EQ(f.mesh.vertices[1].r, kLitRedAt1);
    EXPECT_EQ(f.colour(3), kBase);

    // The same state again: nothing changes, the batch is not marked.
    f.swap_all();
    EXPECT_EQ(f.relight.marked[0], 0);

    // Off: relit from the base colours, the lit ones kept.
    f.relight.set_masks = {0};
    f.swap_all();
    EXPECT_EQ(f.relight.marked[0], 1);
    // The flags read 1 after the first relight and 3 once a second set of colours is held next to
    // the current one.
    EXPECT_EQ(f.relight.states[0].flags, 3);
    EXPECT_EQ(f.colour(0), kBase);
    // Four vertices of three channels each.
    EXPECT_EQ(f.relight.states[0].saved_colours.size(), 12u);

    // Back on: the saved colours come back without a relight (which would
    // start from the changed base bytes).
    f.scene.colour_bytes.assign(12, 0);
    // A relight from the zeroed bytes would give vertex 0 a red of (0 + 128) / 128 = 1.0, so the
    // 1.5 in kLit can only come from the saved colours.
    f.relight.set_masks = {1};
    f.swap_all();
    EXPECT_EQ(f.relight.marked[0], 1);
    EXPECT_EQ(f.colour(0), kLit);
    EXPECT_EQ(f.mesh.vertices[1].r, kLitRedAt1);
    // Switching off again is a swap too: a relight would now give 0 instead of 0.5.
    f.relight.set_masks = {0};
    f.swap_all();
    EXPECT_EQ(f.colour(0), kBase);

    // A patch call invalidates the state: the next pass relights from the
    // bytes as they are now.
    std::vector<ColourPatchModel> models{ColourPatchModel{{0}, 1, "POST", 0}};
    f.scene.patch_sets.resize(1);
    f.scene.patch_set_patches = {WxmColourPatch{1, {WxmColourPatchSpan{0, 3, {0x202020}}}}};
    f.scene.terrain_ranges = {TerrainVertexRange{0, 4}};
    PlayColourPatches patches;
    patches.models = &models;
    patches.scene = &f.scene;
    patches.mesh = &f.mesh;
    // The patch code gets the same states the relight pass uses. That is how it can drop a batch's
    // saved colours when it changes the bytes below them.
    patches.relight = &f.relight.states;
    patches.print = [](std::string_view) {};
    patches.pending = {{1, 0, 1, 2}};
    apply_colour_patch_calls(patches, nullptr, "at frame 9");
    EXPECT_EQ(f.relight.states[0].flags, 0);
    EXPECT_EQ(f.colour(3), kBase);  // terrain: left to the pass
    // The mask is still {0}, as in the pass before, so only the cleared flags make this pass
    // relight and mark the batch.
    f.swap_all();
    EXPECT_EQ(f.relight.marked[0], 1);
    EXPECT_EQ(f.colour(0), (std::array<float, 3>{0, 0, 0}));
    // With the light off the bytes show directly: vertex 0 keeps the zero assigned earlier, and
    // vertex 3 has the patched 0x20, which is 32 / 128 = 0.25.
    EXPECT_EQ(f.colour(3), (std::array<float, 3>{0.25f, 0.25f, 0.25f}));
}

TEST(TerrainRelightTasks, WithoutSwappingEveryChangeRelights) {
    Fixture f;
    // Without swapping no state is remembered: the flags stay 0, and even a pass with an unchanged
    // mask relights and marks the batch.
    f.relight.swapping = false;
    relight_terrain_batch(f.relight, 0);
    f.swap_all();
    EXPECT_EQ(f.colour(0), kLit);
    f.swap_all();
    EXPECT_EQ(f.relight.marked[0], 1);  // relit again
    f.relight.set_masks = {0};
    f.swap_all();
    f.scene.colour_bytes.assign(12, 128);
    f.relight.set_masks = {1};
    f.swap_all();
    // Vertex 3 is out of the light's reach, so it shows the base alone: 128 / 128 = 1. Saved
    // colours would have given 0.5.
    EXPECT_EQ(f.colour(3), (std::array<float, 3>{1, 1, 1}));  // from the new bytes
    EXPECT_EQ(f.relight.states[0].flags, 0);
}

TEST(TerrainRelightTasks, ThePoolGivesWhatOneThreadGives) {
    Fixture alone(24);
    Fixture pooled(24);
    for (Fixture* f : {&alone, &pooled}) {
        for (std::size_t b = 0; b < 24; ++b) {
            // Every third batch has its light off.
            f->relight.batches[b].light_set = static_cast<std::int32_t>(b % 3 == 0);
        }
        // Set 0 is on and set 1 is off. Batches 0, 3, 6 and so on name set 1 and stay at the base
        // colour.
        f->relight.set_masks = {1, 0};
    }
    WorkerPool pool(3);
    // The order of the two calls matters, because the swap reads the light and reach lists that
    // the gathering fills. A null pool gives the single-threaded result to compare with.
    const auto run = [](Fixture& f, WorkerPool* p) {
        run_terrain_relight_tasks(p, f.relight.batches.size(),
                                  [&f](std::uint64_t b) { relight_terrain_batch(f.relight, b); });
        run_terrain_relight_tasks(p, f.relight.to_relight.size(), [&f](std::uint64_t i) {
            swap_relit_vertex_colours(f.relight, i);
        });
    };
    run(alone, nullptr);
    run(pooled, &pool);
    EXPECT_EQ(pooled.mesh.vertices, alone.mesh.vertices);
    EXPECT_EQ(pooled.relight.reach, alone.relight.reach);
    // Vertex 12 is the first of unlit batch 3, and vertex 4 the first of lit batch 1. This shows
    // that the two runs agree on a real mix, not on untouched meshes.
    EXPECT_EQ(alone.colour(4 * 3), kBase);
    EXPECT_EQ(alone.colour(4 * 1), kLit);
}

TEST(TerrainRelightTasks, RefusedBatches) {
    // Each case breaks one field of a good fixture, and swap picks which of the two steps must
    // refuse it.
    struct Case {
        const char* what;
        void (*change)(Fixture&);
        bool swap;
        std::string message;
    };
    // Ranges in the messages exclude their end: 0..4 covers four vertices, while nine colour bytes
    // hold only three.
    const std::vector<Case> cases = {
        {"range past the mesh",
         [](Fixture& f) { f.relight.batches[0].vertex_count = 9; }, false,
         "terrain relight: batch vertices 0..9 outside the 4 scene vertices"},
        {"range past the colour bytes", [](Fixture& f) { f.scene.colour_bytes.resize(9); }, true,
         "terrain relight: batch vertices 0..4 outside the 3 scene vertices"},
        {"light set", [](Fixture& f) { f.relight.batches[0].light_set = 1; }, true,
         "terrain relight: batch 0 names light set 1 of 1"},
        {"position", [](Fixture& f) { f.relight.to_relight.clear(); }, true,
         "terrain relight: relight position 0 outside the 0 batches to relight"},
        {"batch", [](Fixture& f) { f.relight.to_relight = {3}; }, true,
         "terrain relight: batch 3 outside the 1 terrain batches"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's damage out of the next.
        Fixture f;
        c.change(f);
        EXPECT_EQ(test::error_of([&] {
                      if (c.swap) {
                          swap_relit_vertex_colours(f.relight, 0);
                      } else {
                          relight_terrain_batch(f.relight, 0);
                      }
                  }),
                  c.message)
            << c.what;
    }
}

}  // namespace
}  // namespace tovik::terrain_relight_tasks_test
