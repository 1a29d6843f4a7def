/*
 * Builds one mesh out of a character's parts and joins finished piece meshes into a larger one,
 * rebasing indices, part entries and surfaces on the way. The parallel paths first total the sizes
 * and resize the arrays, so that workers fill separate ranges of storage that no longer moves.
 * Boxes are then folded on the calling thread in a fixed order, which keeps the bounds independent
 * of scheduling. A surface with a nonzero gpu_draw brings no vertices or indices here, so a mesh
 * can have valid bounds and yet no vertices.
 */
#include "actor_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "worker_pool.h"

namespace tovik {
namespace {

constexpr float kGoreScale = 0.0078125f;  // 1 / 128

// Folds one position into a box with the NaN rule.
inline void widen(std::array<float, 6>& box, float x, float y, float z) {
    // A comparison with NaN is false, and every line then keeps the stored value. A NaN coordinate
    // therefore never replaces a number, but a NaN already in the box stays: minimum 2 with x NaN
    // gives 2, minimum NaN with x 1 gives NaN. Swapping the operands would change this.
    box[0] = box[0] > x ? x : box[0];
    box[1] = box[1] > y ? y : box[1];
    box[2] = box[2] > z ? z : box[2];
    box[3] = x > box[3] ? x : box[3];
    box[4] = y > box[4] ? y : box[4];
    box[5] = z > box[5] ? z : box[5];
}

// Folds points and boxes into an array owned by the caller. While `empty` is set the array's
// contents count as stale and the first fold overwrites them; if nothing is folded, the old values
// remain.
struct Bounds {
    std::array<float, 6>& b;
    bool empty;

    void fold_point(float x, float y, float z) {
        if (empty) {
            b = {x, y, z, x, y, z};
            empty = false;
            return;
        }
        widen(b, x, y, z);
    }
    void fold_box(const std::array<float, 6>& box) {
        if (empty) {
            b = box;
            empty = false;
            return;
        }
        // The same NaN rule as in widen: the box already held wins whenever a comparison fails.
        for (int c = 0; c < 3; ++c) {
            b[c] = b[c] > box[c] ? box[c] : b[c];
            b[3 + c] = box[3 + c] > b[3 + c] ? box[3 + c] : b[3 + c];
        }
    }
};

// Result of one vertex chunk. Each job writes its own element, so the boxes need no lock.
struct ChunkBox {
    std::array<float, 6> box{};
    bool present = false;
};

std::uint64_t chunk_count(std::uint64_t n) {
    // Rounds up: 0 elements give 0 chunks, kMeshChunk give 1 and kMeshChunk + 1 give 2.
    return (n + kMeshChunk - 1) / kMeshChunk;
}

// Runs job(begin, end, k) for every chunk k of `total` elements, on the pool
// when there is more than one chunk and a worker to share them.
template <typename Job>
void chunks_of(WorkerPool& pool, std::uint64_t total, std::uint64_t count, const Job& job) {
    auto run = [&](std::uint64_t k) {
        const std::uint64_t begin = kMeshChunk * k;
        const std::uint64_t end = std::min(begin + kMeshChunk, total);
        job(begin, end, k);
    };
    // Callers read the results as soon as this returns, so they depend on for_each_index coming
    // back only after every index has run.
    if (count > 1 && pool.thread_count() > 0) {
        pool.for_each_index(count, [&](std::uint64_t k) { run(k); });
    } else {
        for (std::uint64_t k = 0; k < count; ++k) run(k);
    }
}

// Callers use this beside the vertex count to tell whether a mesh's bounds mean anything, because
// such surfaces add a box without adding vertices.
bool has_gpu_surface(const Mesh& mesh) {
    return std::any_of(mesh.surfaces.begin(), mesh.surfaces.end(),
                       [](const MeshSurface& s) { return s.gpu_draw != 0; });
}

MeshPartEntry default_entry(std::int32_t texture_index) {
    MeshPartEntry entry;
    entry.texture_index = texture_index;
    return entry;
}

std::int32_t texture_index_for(const std::vector<std::uint32_t>* texture_ids, std::size_t part,
                               std::size_t position) {
    // A part beyond the end of the id list falls back to its entry position, just as when there is
    // no list.
    if (texture_ids && part < texture_ids->size())
        return static_cast<std::int32_t>((*texture_ids)[part]);
    return static_cast<std::int32_t>(position);
}

const std::vector<CharacterGoreSubtract>* gore_entry(const GoreArrays* gore, std::size_t part,
                                                     std::uint64_t vertices) {
    // Null means the part is drawn without gore. A list that is present must match the vertex
    // count exactly, since the copy loops index it by vertex without a further check.
    if (!gore || part >= gore->size() || (*gore)[part].empty()) return nullptr;
    if ((*gore)[part].size() != vertices)
        throw std::runtime_error("Character gore: subtracts differ from the part's vertices");
    return &(*gore)[part];
}

void set_gore(MeshVertex& v, CharacterGoreSubtract w) {
    // The low byte drives g0 and the bits above it drive both g1 and g2. For 0x4080, g0 is 128 /
    // 128 = 1.0 and g1 and g2 are 64 / 128 = 0.5.
    v.g0 = static_cast<float>(w & 0xFF) * kGoreScale;
    v.g1 = v.g2 = static_cast<float>(w >> 8) * kGoreScale;
}

// The part colour and no gore.
void paint(MeshVertex& v, const std::array<float, 4>& colour) {
    v.r = colour[0];
    v.g = colour[1];
    v.b = colour[2];
    v.a = colour[3];
    v.g0 = v.g1 = v.g2 = 0;
}

// Skinned vertex: position xyzw, normal xyzw, u, v.
void fill_vertex(MeshVertex& out, const std::array<float, 10>& in,
                 const std::array<float, 4>& colour) {
    // Elements 3 and 7, the w of position and normal, are dropped.
    out = MeshVertex{in[0], in[1], in[2], in[4], in[5], in[6], in[8], in[9]};
    paint(out, colour);
}

// Without a branch per vertex, so the scan runs at copying speed.
bool has_nan_position(const std::vector<MeshVertex>& vertices) {
    // A value differs from itself only when it is NaN, so infinities are not reported.
    unsigned bad = 0;
    for (const MeshVertex& v : vertices)
        bad |= static_cast<unsigned>(v.x != v.x) | static_cast<unsigned>(v.y != v.y) |
               static_cast<unsigned>(v.z != v.z);
    return bad != 0;
}

// Vertices vb..ve-1 of the part into out, returning their box (which
// starts at the first vertex).
template <bool Gore>
std::array<float, 6> copy_chunk(const SkmMesh& part, MeshVertex* out, std::uint64_t vb,
                                std::uint64_t ve, const std::array<float, 4>& colour,
                                const std::vector<CharacterGoreSubtract>* words) {
    // Needs vb < ve, because the first vertex is read before the loop. Starting from it rather
    // than from extreme values means a NaN there stays in the chunk's box.
    const auto& first = part.vertices[vb];
    std::array<float, 6> box{first[0], first[1], first[2], first[0], first[1], first[2]};
    for (std::uint64_t j = vb; j < ve; ++j) {
        const std::array<float, 10>& in = part.vertices[j];
        MeshVertex v{in[0],     in[1],     in[2],     in[4],     in[5], in[6], in[8], in[9],
                     colour[0], colour[1], colour[2], colour[3], 0.0f,  0.0f,  0.0f};
        // The Gore choice is made at compile time to keep the test out of the loop; `words` must
        // not be null when it is true.
        if constexpr (Gore) set_gore(v, (*words)[j]);
        out[j] = v;
        widen(box, v.x, v.y, v.z);
    }
    return box;
}

// Colour and gore of produced vertices vb..ve-1, returning their box.
std::array<float, 6> paint_chunk(MeshVertex* out, std::uint64_t vb, std::uint64_t ve,
                                 const std::array<float, 4>& colour,
                                 const std::vector<CharacterGoreSubtract>* words) {
    // Reads positions already in `out`, so the producer has to have filled the range first. `out`
    // is the part's first vertex, and the range must not be empty.
    std::array<float, 6> box{out[vb].x, out[vb].y, out[vb].z, out[vb].x, out[vb].y, out[vb].z};
    for (std::uint64_t j = vb; j < ve; ++j) {
        paint(out[j], colour);
        if (words) set_gore(out[j], (*words)[j]);
        widen(box, out[j].x, out[j].y, out[j].z);
    }
    return box;
}

void clear_mesh(Mesh& mesh) {
    // The bounds are not reset here; the first fold into an empty Bounds replaces them.
    mesh.vertices.clear();
    mesh.indices.clear();
    mesh.surfaces.clear();
    mesh.part_entries.clear();
}

// Steps 5 and 6 of a join: the piece's entries and surfaces, rebased.
void append_entries_and_surfaces(Mesh& destination, const Mesh& piece, std::uint64_t texture_count,
                                 std::uint32_t first_entry, std::uint32_t first_index) {
    // The first texture_count entries keep their texture index and the later ones move with the
    // entries. With texture_count 2 and first_entry 5, indices 0, 1, 2 become 0, 1, 7.
    for (std::size_t i = 0; i < piece.part_entries.size(); ++i) {
        destination.part_entries.push_back(piece.part_entries[i]);
        if (i >= texture_count)
            destination.part_entries.back().texture_index += static_cast<std::int32_t>(first_entry);
    }
    for (const MeshSurface& s : piece.surfaces) {
        MeshSurface out = s;
        out.part_entry += first_entry;
        // A GPU surface has no range in this mesh's index array, so its first_index is passed on
        // unchanged.
        if (s.gpu_draw == 0) out.first_index += first_index;
        destination.surfaces.push_back(out);
    }
}

}  // namespace

std::array<float, 4> part_colour(const std::vector<bool>& textured, std::size_t part) {
    // A part past the end of the list counts as untextured.
    if (part < textured.size() && textured[part]) return {1.0f, 1.0f, 1.0f, 1.0f};
    return {0.85f, 0.62f, 0.38f, 1.0f};
}

// Writes the parts into the mesh, after its present contents if `keep` is set and in their place
// otherwise. For each part the geometry comes from its applying source, if there is one, or else
// from its own skinned mesh. Each part adds one entry, and with geometry also one surface, even
// when it has no triangles. Without geometry only entries are added, and texture ids, gore and
// sources are not consulted.
void character_mesh(WorkerPool& pool, Mesh& mesh,
                    const std::vector<AnimatedCharacterGeometry>& parts,
                    const std::vector<bool>& textured, bool keep, bool with_geometry,
                    const std::vector<std::uint32_t>* texture_ids, const GoreArrays* gore,
                    const std::vector<PartSource>* sources) {
    auto source_of = [&](std::size_t e) -> const PartSource* {
        if (sources && e < sources->size() && (*sources)[e].applies()) return &(*sources)[e];
        return nullptr;
    };
    // This pass must count exactly what the loop below writes, including the skip of GPU parts,
    // because the arrays are sized from it once and then filled through raw pointers.
    std::uint64_t vertex_total = keep ? mesh.vertices.size() : 0;
    std::uint64_t index_total = keep ? mesh.indices.size() : 0;
    if (with_geometry) {
        for (std::size_t e = 0; e < parts.size(); ++e) {
            if (const PartSource* s = source_of(e)) {
                if (s->gpu_draw != 0) continue;
                vertex_total += s->vertex_count;
                index_total += 3 * s->triangle_count;
            } else {
                vertex_total += parts[e].mesh.vertices.size();
                index_total += 3 * parts[e].mesh.triangles.size();
            }
        }
    }
    std::uint64_t first_vertex = 0;
    std::uint64_t first_index = 0;
    Bounds bounds{mesh.bounds, true};
    if (keep) {
        first_vertex = mesh.vertices.size();
        first_index = mesh.indices.size();
        // A kept mesh with only GPU surfaces already has a real box, which must be widened and not
        // replaced.
        bounds.empty = mesh.vertices.empty() && !has_gpu_surface(mesh);
    } else {
        mesh.surfaces.clear();
        mesh.part_entries.clear();
    }
    // Without `keep` the old vertices are not cleared first; the elements that survive the resize
    // are overwritten by the chunks.
    mesh.vertices.resize(vertex_total);
    mesh.indices.resize(index_total);

    thread_local std::vector<ChunkBox> chunk_boxes;
    for (std::size_t e = 0; e < parts.size(); ++e) {
        if (!with_geometry) {
            mesh.part_entries.push_back(
                default_entry(static_cast<std::int32_t>(mesh.part_entries.size())));
            continue;
        }
        const std::array<float, 4> colour = part_colour(textured, e);
        const PartSource* source = source_of(e);
        // Taken before the entry is pushed, so the fallback equals the index the new entry will
        // get.
        const std::int32_t texture = texture_index_for(texture_ids, e, mesh.part_entries.size());
        if (source && source->gpu_draw != 0) {
            // Nothing here can measure a GPU part, so its extent enters the bounds only if the
            // source supplies a box.
            if (source->bounds_present) bounds.fold_box(source->bounds);
            mesh.part_entries.push_back(default_entry(texture));
            mesh.surfaces.push_back({static_cast<std::uint32_t>(mesh.part_entries.size() - 1), 0,
                                     static_cast<std::uint32_t>(3 * source->triangle_count),
                                     source->gpu_draw});
            continue;
        }
        const SkmMesh& own = parts[e].mesh;
        const std::uint64_t m = source ? source->vertex_count : own.vertices.size();
        const std::uint64_t l = source ? source->triangle_count : own.triangles.size();
        // Checked against the source's vertex count when a source replaces the part, not against
        // the part's own mesh.
        const std::vector<CharacterGoreSubtract>* words = gore_entry(gore, e, m);
        const std::uint64_t vertex_chunks = chunk_count(m);
        chunk_boxes.assign(vertex_chunks, ChunkBox{});
        MeshVertex* const out = mesh.vertices.data() + first_vertex;
        std::uint32_t* const index_out = mesh.indices.data() + first_index;
        const std::uint32_t base = static_cast<std::uint32_t>(first_vertex);
        // Workers go through this pointer because chunk_boxes is thread_local: naming it inside
        // the job would give each worker its own vector.
        ChunkBox* const boxes = chunk_boxes.data();
        // Job k handles vertex chunk k and triangle chunk k together, so the longer of the two
        // lists sets the number of jobs. With 3 vertex chunks and 5 triangle chunks, jobs 3 and 4
        // find vb past the end and write triangles only.
        chunks_of(pool, std::max(m, l), std::max(vertex_chunks, chunk_count(l)),
                  [&](std::uint64_t, std::uint64_t, std::uint64_t k) {
                      const std::uint64_t vb = kMeshChunk * k;
                      const std::uint64_t ve = std::min(vb + kMeshChunk, m);
                      if (vb < ve) {
                          if (source) {
                              // The producer gets a pointer to the chunk's first vertex, while
                              // paint_chunk and copy_chunk take the start of the part and index it
                              // from vb.
                              source->producer(vb, ve, out + vb);
                              boxes[k].box = paint_chunk(out, vb, ve, colour, words);
                          } else if (words) {
                              boxes[k].box = copy_chunk<true>(own, out, vb, ve, colour, words);
                          } else {
                              boxes[k].box = copy_chunk<false>(own, out, vb, ve, colour, words);
                          }
                          boxes[k].present = true;
                      }
                      const std::uint64_t tb = kMeshChunk * k;
                      const std::uint64_t te = std::min(tb + kMeshChunk, l);
                      if (source) {
                          // Triangles are numbered within the part. If 100 vertices precede it,
                          // triangle 0, 1, 2 is stored as 100, 101, 102.
                          for (std::uint64_t t = tb; t < te; ++t)
                              for (int c = 0; c < 3; ++c)
                                  index_out[3 * t + c] = base + source->triangles[t][c];
                      } else {
                          for (std::uint64_t t = tb; t < te; ++t)
                              for (int c = 0; c < 3; ++c)
                                  index_out[3 * t + c] =
                                      base + static_cast<std::uint32_t>(own.triangles[t][c]);
                      }
                  });
        for (std::uint64_t k = 0; k < vertex_chunks; ++k)
            if (boxes[k].present) bounds.fold_box(boxes[k].box);
        mesh.part_entries.push_back(default_entry(texture));
        mesh.surfaces.push_back({static_cast<std::uint32_t>(mesh.part_entries.size() - 1),
                                 static_cast<std::uint32_t>(first_index),
                                 static_cast<std::uint32_t>(3 * l), 0});
        // Only parts that wrote geometry get here; GPU parts leave both offsets where they were.
        first_vertex += m;
        first_index += 3 * l;
    }
}

// Single-threaded way to add parts from their own meshes, growing the arrays by push_back and
// widening the bounds vertex by vertex. It takes no sources, so every surface it adds has gpu_draw
// 0.
void append_character_parts(Mesh& mesh, const std::vector<AnimatedCharacterGeometry>& parts,
                            const std::vector<bool>& textured, bool keep, bool with_geometry,
                            const std::vector<std::uint32_t>* texture_ids, const GoreArrays* gore) {
    if (!keep) clear_mesh(mesh);
    Bounds bounds{mesh.bounds, mesh.vertices.empty()};
    for (std::size_t e = 0; e < parts.size(); ++e) {
        if (!with_geometry) {
            mesh.part_entries.push_back(
                default_entry(static_cast<std::int32_t>(mesh.part_entries.size())));
            continue;
        }
        const SkmMesh& own = parts[e].mesh;
        const std::vector<CharacterGoreSubtract>* words = gore_entry(gore, e, own.vertices.size());
        const std::array<float, 4> colour = part_colour(textured, e);
        // Both offsets have to be read before this part's vertices and indices are pushed.
        const std::uint32_t base = static_cast<std::uint32_t>(mesh.vertices.size());
        const std::uint32_t first_index = static_cast<std::uint32_t>(mesh.indices.size());
        for (std::size_t j = 0; j < own.vertices.size(); ++j) {
            MeshVertex v;
            fill_vertex(v, own.vertices[j], colour);
            if (words) set_gore(v, (*words)[j]);
            bounds.fold_point(v.x, v.y, v.z);
            mesh.vertices.push_back(v);
        }
        for (const auto& t : own.triangles)
            for (int c = 0; c < 3; ++c)
                mesh.indices.push_back(base + static_cast<std::uint32_t>(t[c]));
        const std::int32_t texture = texture_index_for(texture_ids, e, mesh.part_entries.size());
        mesh.part_entries.push_back(default_entry(texture));
        mesh.surfaces.push_back({static_cast<std::uint32_t>(mesh.part_entries.size() - 1),
                                 first_index,
                                 static_cast<std::uint32_t>(mesh.indices.size()) - first_index, 0});
    }
}

void append_placeholder_parts(Mesh& mesh, std::uint64_t count, bool keep) {
    if (!keep) clear_mesh(mesh);
    // Each entry's texture index is its own position: adding 2 to a mesh with 4 entries gives 4
    // and 5. Vertices, surfaces and bounds are not touched.
    for (std::uint64_t i = 0; i < count; ++i)
        mesh.part_entries.push_back(
            default_entry(static_cast<std::int32_t>(mesh.part_entries.size())));
}

// Joins one piece to the end of the destination, copying in chunks. The piece must be a different
// mesh, since its entries and surfaces are walked while the destination's grow.
void append_actor_piece(WorkerPool& pool, Mesh& destination, const Mesh& piece,
                        std::uint64_t texture_count) {
    const std::uint32_t v0 = static_cast<std::uint32_t>(destination.vertices.size());
    const std::uint64_t first_vertex = destination.vertices.size();
    const std::uint64_t i0 = destination.indices.size();
    const std::uint32_t p0 = static_cast<std::uint32_t>(destination.part_entries.size());
    // Must precede the resize below, after which the destination would no longer look empty.
    Bounds bounds{destination.bounds,
                  destination.vertices.empty() && !has_gpu_surface(destination)};
    const std::uint64_t vp = piece.vertices.size();
    const std::uint64_t ip = piece.indices.size();
    destination.vertices.resize(first_vertex + vp);
    destination.indices.resize(i0 + ip);
    MeshVertex* const vout = destination.vertices.data() + first_vertex;
    std::uint32_t* const iout = destination.indices.data() + i0;
    // Chunks here count single indices, not triangles as in character_mesh.
    chunks_of(pool, std::max(vp, ip), std::max(chunk_count(vp), chunk_count(ip)),
              [&](std::uint64_t, std::uint64_t, std::uint64_t k) {
                  const std::uint64_t vb = kMeshChunk * k;
                  const std::uint64_t ve = std::min(vb + kMeshChunk, vp);
                  if (vb < ve)
                      std::memcpy(vout + vb, piece.vertices.data() + vb,
                                  (ve - vb) * sizeof(MeshVertex));
                  const std::uint64_t ib = kMeshChunk * k;
                  const std::uint64_t ie = std::min(ib + kMeshChunk, ip);
                  for (std::uint64_t i = ib; i < ie; ++i) iout[i] = piece.indices[i] + v0;
              });
    // A piece with neither vertices nor a GPU surface may carry stale bounds, so they are ignored.
    if (vp > 0 || has_gpu_surface(piece)) {
        std::array<float, 6> box = piece.bounds;
        bounds.fold_box(box);
    }
    append_entries_and_surfaces(destination, piece, texture_count, p0,
                                static_cast<std::uint32_t>(i0));
}

void append_actor_piece_serial(Mesh& destination, const Mesh& piece, std::uint64_t texture_count) {
    const std::uint32_t v0 = static_cast<std::uint32_t>(destination.vertices.size());
    const std::uint32_t i0 = static_cast<std::uint32_t>(destination.indices.size());
    const std::uint32_t p0 = static_cast<std::uint32_t>(destination.part_entries.size());
    Bounds bounds{destination.bounds,
                  destination.vertices.empty() && !has_gpu_surface(destination)};
    // The piece's box is the only record of how far its GPU geometry reaches; the vertices are
    // then folded one at a time.
    if (has_gpu_surface(piece)) bounds.fold_box(piece.bounds);
    for (const MeshVertex& v : piece.vertices) bounds.fold_point(v.x, v.y, v.z);
    destination.vertices.insert(destination.vertices.end(), piece.vertices.begin(),
                                piece.vertices.end());
    for (std::uint32_t i : piece.indices) destination.indices.push_back(i + v0);
    append_entries_and_surfaces(destination, piece, texture_count, p0, i0);
}

// Replaces the destination's contents with all the pieces in order and reports each piece's vertex
// range and first surface to `placement`, if set. A count mismatch throws before the destination
// is changed.
void append_actor_pieces(WorkerPool& pool, Mesh& destination, std::span<const Mesh* const> pieces,
                         std::span<const std::uint64_t> texture_counts,
                         const PiecePlacement& placement) {
    if (pieces.size() != texture_counts.size())
        throw std::logic_error("append_actor_pieces: one texture count per piece");
    std::uint64_t vertex_total = 0;
    std::uint64_t index_total = 0;
    bool gpu = false;
    for (const Mesh* piece : pieces) {
        vertex_total += piece->vertices.size();
        index_total += piece->indices.size();
        gpu = gpu || has_gpu_surface(*piece);
    }
    destination.surfaces.clear();
    destination.part_entries.clear();
    // One GPU surface in any piece sends the whole join down the serial path. There `placement`
    // runs after its piece has been appended.
    if (gpu) {
        destination.vertices.clear();
        destination.indices.clear();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::uint64_t first_vertex = destination.vertices.size();
            const std::uint64_t first_surface = destination.surfaces.size();
            append_actor_piece_serial(destination, *pieces[i], texture_counts[i]);
            if (placement) placement(i, first_vertex, destination.vertices.size(), first_surface);
        }
        return;
    }
    destination.vertices.resize(vertex_total);
    destination.indices.resize(index_total);
    thread_local std::vector<std::uint64_t> firsts;
    // Bytes rather than a vector of bool, whose packed bits would make neighbouring jobs write to
    // the same memory.
    thread_local std::vector<std::uint8_t> nan_notes;
    // Holds a pair of first vertex and first index for each piece. Pieces of 100 vertices with 300
    // indices and 40 with 90 give 0, 0, 100, 300.
    firsts.assign(2 * pieces.size(), 0);
    nan_notes.assign(pieces.size(), 0);
    std::uint64_t first_vertex = 0;
    std::uint64_t first_index = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Mesh& piece = *pieces[i];
        firsts[2 * i] = first_vertex;
        firsts[2 * i + 1] = first_index;
        const std::uint64_t first_surface = destination.surfaces.size();
        append_entries_and_surfaces(destination, piece, texture_counts[i],
                                    static_cast<std::uint32_t>(destination.part_entries.size()),
                                    static_cast<std::uint32_t>(first_index));
        // On this path the call comes before the copy, so the range is final but its vertices do
        // not hold the piece yet.
        if (placement)
            placement(i, first_vertex, first_vertex + piece.vertices.size(), first_surface);
        first_vertex += piece.vertices.size();
        first_index += piece.indices.size();
    }
    MeshVertex* const vout = destination.vertices.data();
    std::uint32_t* const iout = destination.indices.data();
    const std::uint64_t* const starts = firsts.data();
    std::uint8_t* const notes = nan_notes.data();
    // One job per piece, however large. The starts computed above keep the jobs' output ranges
    // apart.
    pool.for_each_index(pieces.size(), [&](std::uint64_t i) {
        const Mesh& piece = *pieces[i];
        const std::uint64_t fv = starts[2 * i];
        const std::uint64_t fi = starts[2 * i + 1];
        if (!piece.vertices.empty())
            std::memcpy(vout + fv, piece.vertices.data(),
                        piece.vertices.size() * sizeof(MeshVertex));
        notes[i] = has_nan_position(piece.vertices) ? 1 : 0;
        const std::uint32_t base = static_cast<std::uint32_t>(fv);
        for (std::size_t k = 0; k < piece.indices.size(); ++k)
            iout[fi + k] = piece.indices[k] + base;
    });
    // Starts empty, so the first piece with vertices replaces the old bounds; with no vertices at
    // all they stay.
    Bounds bounds{destination.bounds, true};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Mesh& piece = *pieces[i];
        if (piece.vertices.empty()) continue;
        // If a piece's box holds NaN in x, folding the box would add none of its x values. Folding
        // the vertices singly loses only the NaN coordinates, as the serial path does.
        if (notes[i]) {
            for (const MeshVertex& v : piece.vertices) bounds.fold_point(v.x, v.y, v.z);
        } else {
            bounds.fold_box(piece.bounds);
        }
    }
}

// Describes a replacement model as a part source without copying it. The source points into `draw`
// and its model, so both must stay alive and unmoved while it is in use.
PartSource replacement_source(const gfx::ReplacementDraw& draw) {
    PartSource source;
    const gfx::ReplacementModel& model = *draw.model;
    source.vertex_count = model.vertices.size();
    source.triangles = model.triangles.data();
    source.triangle_count = model.triangles.size();
    const gfx::ReplacementDraw* record = &draw;
    // Fills vertices first to end - 1, with `out` at the first of them. character_mesh may call it
    // for several chunks at once, so it only reads the record. Colour and gore are left to
    // paint_chunk.
    source.producer = [record](std::uint64_t first, std::uint64_t end, MeshVertex* out) {
        const gfx::ReplacementModel& m = *record->model;
        for (std::uint64_t i = first; i < end; ++i) {
            const gfx::SkinnedReplacementVertex s =
                m.skin_vertex(record->palette, record->morph, i);
            MeshVertex& v = out[i - first];
            v.x = s.position[0];
            v.y = s.position[1];
            v.z = s.position[2];
            v.nx = s.normal[0];
            v.ny = s.normal[1];
            v.nz = s.normal[2];
            v.u = m.vertices[i].uv[0];
            v.v = m.vertices[i].uv[1];
        }
    };
    return source;
}

}  // namespace tovik
