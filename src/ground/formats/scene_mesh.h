#pragma once
// The drawable mesh the scene renderer draws: the level's scene mesh and the
// frame's overlay mesh of characters and gear. The renderer only reads it;
// the model readers and the character drawing fill it.
//
// The vertex record is the device's model vertex layout (60 bytes, no
// padding), so vertex lists upload and compare as plain bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

namespace tovik {

struct SurfacePacket;

struct MeshVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;
    // Gore subtract: how much of the part's colour a wound takes away.
    float g0 = 0, g1 = 0, g2 = 0;
    bool operator==(const MeshVertex&) const = default;
};
static_assert(sizeof(MeshVertex) == 60 && std::is_trivially_copyable_v<MeshVertex>);

// One extra pass of a material (entry 0 of a material's passes is its base).
struct MeshMaterialPass {
    std::uint32_t texture = 0;
    std::uint32_t shader = 0;  // the console model shader of the pass
    std::optional<std::uint64_t> rq_alpha;
    bool operator==(const MeshMaterialPass&) const = default;
};

// Per drawn part: its material. A default entry draws the texture at
// `texture_index` with one plain pass.
struct MeshPartEntry {
    std::int32_t texture_index = 0;  // into the renderer's texture table
    std::uint32_t flags = 0;         // 0x02 UV scroll, 0x04 texture frames, 0x10/0x20 shadows
    std::uint32_t shader = 0;
    std::vector<MeshMaterialPass> passes;
    std::array<float, 3> axis{0, 0, 1};  // the model's Z axis, for reflection passes
    std::uint8_t rotation_only = 1;      // placement without scale or shear
    std::uint32_t alpha_flags = 0;
    std::optional<std::uint64_t> rq_alpha;
    const SurfacePacket* packet = nullptr;  // the animator's UV offsets, not owned
    // Handed to the pixel program: set for flare parts and thermal shading,
    // which skip the directional light.
    std::uint8_t vertex_lighting_only = 0;
    bool operator==(const MeshPartEntry&) const = default;
};

// The renderer's name for a part entry.
using MeshMaterial = MeshPartEntry;

struct MeshSurface {
    std::uint32_t part_entry = 0;
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    // 0: the range lies in this mesh's index list; n: the range lies in the
    // buffers of GPU-skinned replacement part n (1-based).
    std::uint32_t gpu_draw = 0;
    bool operator==(const MeshSurface&) const = default;
};

struct Mesh {
    std::vector<MeshPartEntry> part_entries;
    std::vector<MeshVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle, absolute
    std::vector<MeshSurface> surfaces;
    // min x, y, z, max x, y, z
    std::array<float, 6> bounds{};
    bool operator==(const Mesh&) const = default;
};

}  // namespace tovik
