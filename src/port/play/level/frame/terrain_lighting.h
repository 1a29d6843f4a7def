#pragma once
// The terrain relighting of the lighting step: once a displayed frame (on its
// last world step, and only for a level loaded with --textured) every terrain
// batch gathers the point lights that reach it, on the worker pool when it
// has threads; the batches whose colours changed in this relight or the one
// before bring their vertices to the lights' state, and the changed vertex
// ranges go to the scene renderer in order, adjacent ranges merged into one
// upload with --terrain-light-memo on.

#include <cstdint>
#include <functional>
#include <vector>

#include "shadow_scene.h"
#include "terrain_relight_tasks.h"

namespace tovik {
class WorkerPool;
}

namespace tovik::play {

// Relighting runs on the last world step of a displayed frame of a textured
// level, never otherwise.
bool relight_terrain_this_step(bool textured, bool last_step);

// The level's receiver instances must begin with its `terrain_instances`
// terrain (filed) instances, and the one after them must not be a terrain
// instance: "Terrain lights: receiver instances differ from the terrain
// instances".
void check_terrain_receivers(const std::vector<ShadowReceiverInstance>& receivers,
                             std::uint64_t terrain_instances);

struct TerrainVertexUpload {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    bool operator==(const TerrainVertexUpload&) const = default;
};

// The uploads of sorted vertex ranges: each range alone, or with the memo
// every range that starts where the previous one ended joined to it.
std::vector<TerrainVertexUpload> terrain_vertex_uploads(std::vector<TerrainVertexUpload> ranges,
                                                       bool memo);

class TerrainLighting {
public:
    using Upload = std::function<void(std::uint64_t first, std::uint64_t count)>;

    // `relight` holds the level's lights, scene colours, mesh and batches
    // (its per-batch lists are sized here).
    TerrainLighting(PlayTerrainRelight relight, bool memo);

    // One relight with `table` (the step's light table): the batches, on
    // `pool` (null: one after another), then the uploads through `upload`.
    // Returns the number of uploads.
    std::uint64_t relight(const LightTable& table, WorkerPool* pool, const Upload& upload);

    PlayTerrainRelight& state() { return relight_; }
    std::uint64_t relights() const { return relights_; }

private:
    PlayTerrainRelight relight_;
    bool memo_ = false;
    std::vector<std::uint64_t> previous_;  // the batches changed in the last relight
    std::uint64_t relights_ = 0;
};

}  // namespace tovik::play
