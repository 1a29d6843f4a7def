#pragma once
// The terrain point-light pass of the play frame as worker tasks, one per
// terrain batch: the first lists which of the batch's nearby point lights
// reach each of its vertices, the second brings the batch's vertex colours
// to the lights' current on/off state, swapping in the colours of the
// batch's previous state when a light was switched back. Each task writes
// only its own batch's data, so batches run in parallel without locks.

#include <cstdint>
#include <utility>
#include <vector>

#include "level_lights.h"
#include "light_table.h"
#include "scene_mesh.h"
#include "scene_vertex_colours.h"
#include "terrain_relight_state.h"
#include "worker_pool.h"

namespace tovik {

// (vertex index, reach mask) of a vertex some gathered light reaches.
using TerrainVertexReach = std::pair<std::uint64_t, std::uint32_t>;

// The play session's terrain relighting for the level; the pointers are to
// its own objects, read by every task.
struct PlayTerrainRelight {
    const LevelLights* lights = nullptr;
    const LightTable* table = nullptr;
    const SceneVertexColours* scene = nullptr;  // the base colour bytes
    Mesh* mesh = nullptr;                       // the scene mesh
    std::vector<TerrainBatchLighting> batches;
    std::vector<std::uint32_t> set_masks;  // per light set: the lights that are on
    std::vector<TerrainRelightState> states;  // per batch
    std::vector<std::vector<TerrainVertexReach>> reach;  // per batch
    std::vector<std::size_t> to_relight;  // the batches the frame relights, in order
    std::vector<std::uint8_t> marked;     // per batch: its colours changed this frame
    // Off: every batch is relit from its lights, nothing is swapped.
    bool swapping = true;
};

// Gathers the point lights reaching batch `batch` into its lighting and
// lists the reach mask of each vertex they reach.
void relight_terrain_batch(PlayTerrainRelight& relight, std::uint64_t batch);

// Brings the `position`-th batch of `to_relight` to the current light state.
void swap_relit_vertex_colours(PlayTerrainRelight& relight, std::uint64_t position);

// Runs a task over `count` indexes on the pool, or on the calling thread
// without one.
void run_terrain_relight_tasks(WorkerPool* pool, std::uint64_t count,
                               const WorkerPool::IndexJob& task);

}  // namespace tovik
