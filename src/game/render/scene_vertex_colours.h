#pragma once
// The scene's vertex colours as the level's lights change them: three colour
// bytes a scene vertex (the baked colours, which colour patch sets add to and
// subtract from), the patch-set records of the placed model copies with the
// patch each one applies, the local copies of scene vertices that keep their
// own colours, and the vertex ranges of the terrain batches, whose colours
// the terrain light pass recomputes instead.

#include <cstdint>
#include <vector>

#include "patch_set_record.h"
#include "scene_mesh.h"
#include "wxm_model.h"

namespace tovik {

struct TerrainVertexRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
};

struct SceneVertexColours {
    std::vector<std::uint8_t> colour_bytes;  // red, green, blue per scene vertex
    std::vector<PatchSetRecord> patch_sets;
    // The spans each patch-set record applies, in scene vertex numbering;
    // one per record.
    std::vector<WxmColourPatch> patch_set_patches;
    std::vector<WxmVertexCopySpan> local_colours;
    std::vector<TerrainVertexRange> terrain_ranges;
    std::uint64_t patch_calls_applied = 0;
    std::uint64_t colours_changed = 0;
};

// True when the vertex lies in a terrain batch's range.
bool terrain_vertex(const SceneVertexColours& colours, std::uint64_t vertex);

// Gives the scene vertices first .. first + count - 1 that lie in no terrain
// range the colour of their bytes (byte x 1/128 each); returns how many it
// wrote. A range outside the bytes or the mesh raises "Scene vertex colours:
// vertices F..L outside the N scene colours".
std::uint64_t write_scene_vertex_colours(const SceneVertexColours& colours, Mesh& mesh,
                                         std::uint64_t first, std::uint64_t count);

}  // namespace tovik
