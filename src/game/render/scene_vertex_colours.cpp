/*
 * Turns ranges of the scene's colour bytes into float vertex colours in the mesh, with
 * terrain_vertex deciding which vertices to leave alone; bytes and mesh vertices share one
 * numbering.
 */
#include "scene_vertex_colours.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tovik {

bool terrain_vertex(const SceneVertexColours& colours, std::uint64_t vertex) {
    for (const TerrainVertexRange& range : colours.terrain_ranges) {
        if (vertex >= range.first && vertex - range.first < range.count) return true;
    }
    return false;
}

std::uint64_t write_scene_vertex_colours(const SceneVertexColours& colours, Mesh& mesh,
                                         std::uint64_t first, std::uint64_t count) {
    const std::uint64_t limit =
        std::min<std::uint64_t>(colours.colour_bytes.size() / 3, mesh.vertices.size());
    // Written as a subtraction so that huge values cannot wrap: with a limit of 10, first 8 and
    // count 2 pass while count 3 raises.
    if (first > limit || count > limit - first) {
        throw std::runtime_error("Scene vertex colours: vertices " + std::to_string(first) + ".." +
                                 std::to_string(first + count) + " outside the " +
                                 std::to_string(limit) + " scene colours");
    }
    std::uint64_t written = 0;
    for (std::uint64_t v = first; v < first + count; ++v) {
        if (terrain_vertex(colours, v)) continue;
        const std::uint8_t* rgb = colours.colour_bytes.data() + 3 * v;
        MeshVertex& vertex = mesh.vertices[v];
        // Byte 128 becomes 1.0 and 255 about 1.99, so a colour can also brighten.
        vertex.r = static_cast<float>(rgb[0]) * (1.0f / 128.0f);
        vertex.g = static_cast<float>(rgb[1]) * (1.0f / 128.0f);
        vertex.b = static_cast<float>(rgb[2]) * (1.0f / 128.0f);
        ++written;
    }
    return written;
}

}  // namespace tovik
