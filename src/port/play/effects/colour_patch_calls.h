#pragma once
// The light switches of the level applied to the scene's vertex colours:
// the translated game queues colour patch calls (a model's patch set on or
// off for a light), and the play session applies the queue at level start
// and then once a frame, writing the changed colours into the scene mesh,
// handing each changed run to the scene renderer for upload, and leaving the
// terrain's vertices to the terrain light pass.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "colour_patch_model.h"
#include "scene_mesh.h"
#include "scene_vertex_colours.h"
#include "terrain_relight_state.h"

namespace tovik {

struct PendingPatchCall {
    std::uint32_t model = 0;  // 1-based into the registered models
    std::uint32_t set = 0;
    std::uint8_t on = 0;
    std::uint32_t light = 0;
};

// Marks scene vertices first .. first + count - 1 for re-upload (the scene
// renderer's update_mesh_vertices).
using MeshVertexUpdater = std::function<void(std::uint32_t first, std::uint32_t count)>;

// The play session's colour patch state for the level; the pointers are to
// its own objects.
struct PlayColourPatches {
    std::vector<ColourPatchModel>* models = nullptr;  // registration order
    SceneVertexColours* scene = nullptr;
    Mesh* mesh = nullptr;                               // the scene mesh
    std::vector<TerrainRelightState>* relight = nullptr;  // per terrain batch
    std::vector<PendingPatchCall> pending;
    // One report line; standard output when empty.
    std::function<void(std::string_view)> print;
};

// Applies and empties the pending calls; `label` is "at level start" (no
// updater) or "at frame N". A call for an unregistered model or a patch set
// past its model's table raises an "003767e0: " error; the calls before it
// stay applied.
void apply_colour_patch_calls(PlayColourPatches& patches, const MeshVertexUpdater* updater,
                              std::string_view label);

}  // namespace tovik
