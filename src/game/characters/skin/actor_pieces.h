#pragma once
// Character geometry into the drawable mesh: one character's skinned parts
// (or, per part, a producer that writes its vertices, such as a mod
// replacement skinned on the processor) become vertices, indices, part
// entries and surfaces of a `tovik::Mesh`; finished meshes of several
// characters join into one. Large copies are cut into chunks of 16384
// vertices and triangles that run on the worker pool; every job writes only
// its own ranges of lists sized before the jobs start, and everything else
// is written on the calling thread.
//
// Bounds fold with the comparisons `min = cur > new ? new : cur` and
// `max = new > cur ? new : cur`, so a NaN coordinate never replaces a bound
// (it can only arrive as the very first value copied).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "animated_character.h"
#include "character_gore.h"
#include "replacement_model.h"
#include "scene_mesh.h"

namespace tovik {

class WorkerPool;

// One part's skinned result (vertices: position xyzw, normal xyzw, u, v).
using AnimatedCharacterGeometry = SkinnedPart;

using GoreArrays = std::vector<std::vector<CharacterGoreSubtract>>;

inline constexpr std::uint64_t kMeshChunk = 16384;

// Writes position, normal and texture coordinates of vertices first..end-1
// to out[0..end-first-1]; called from several threads at once on different
// ranges.
using VertexProducer = std::function<void(std::uint64_t first, std::uint64_t end, MeshVertex* out)>;

// What replaces a part's own geometry.
struct PartSource {
    std::uint64_t vertex_count = 0;
    const std::array<std::uint32_t, 3>* triangles = nullptr;
    std::uint64_t triangle_count = 0;
    VertexProducer producer;
    // 0, or the 1-based number of a replacement part the renderer skins.
    std::uint32_t gpu_draw = 0;
    std::array<float, 6> bounds{};
    bool bounds_present = false;

    bool applies() const { return static_cast<bool>(producer) || gpu_draw != 0; }
};

// Builds the parts into `mesh` (after its contents when `keep`). Without
// `with_geometry` only one default part entry per part is added. A part's
// texture index is texture_ids[e] when given and in range, else its entry's
// position. Gore entries, when given and non-empty, hold one word per vertex
// ("Character gore: subtracts differ from the part's vertices").
void character_mesh(WorkerPool& pool, Mesh& mesh,
                    const std::vector<AnimatedCharacterGeometry>& parts,
                    const std::vector<bool>& textured, bool keep, bool with_geometry,
                    const std::vector<std::uint32_t>* texture_ids, const GoreArrays* gore,
                    const std::vector<PartSource>* sources);

// The same on the calling thread only, appending, without part sources.
void append_character_parts(Mesh& mesh, const std::vector<AnimatedCharacterGeometry>& parts,
                            const std::vector<bool>& textured, bool keep, bool with_geometry,
                            const std::vector<std::uint32_t>* texture_ids, const GoreArrays* gore);

// `count` default part entries without geometry.
void append_placeholder_parts(Mesh& mesh, std::uint64_t count, bool keep);

// Joins `piece` onto `destination`: piece part entries from `texture_count`
// on have their texture index moved past the destination's entries.
void append_actor_piece(WorkerPool& pool, Mesh& destination, const Mesh& piece,
                        std::uint64_t texture_count);
void append_actor_piece_serial(Mesh& destination, const Mesh& piece, std::uint64_t texture_count);

// (piece, first vertex, end vertex, first surface) of each piece in the result.
using PiecePlacement =
    std::function<void(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t)>;

// Replaces the destination's contents with the pieces, in order.
void append_actor_pieces(WorkerPool& pool, Mesh& destination, std::span<const Mesh* const> pieces,
                         std::span<const std::uint64_t> texture_counts,
                         const PiecePlacement& placement);

// A producer skinning the replacement of `draw` on the processor; `draw`
// must outlive every use of the source.
PartSource replacement_source(const gfx::ReplacementDraw& draw);

// The part colour: white when textured, else a flat tan.
std::array<float, 4> part_colour(const std::vector<bool>& textured, std::size_t part);

}  // namespace tovik
