/*
 * Merges one piece of terrain into a growing model and collision mesh, and moves an object's
 * geometry into place by its basis and position. Merging appends the piece's arrays and shifts
 * each stored reference by the size its target array had beforehand, so the bases are taken before
 * anything is appended. Placement rewrites its model in place, so a second call would apply the
 * transform again. Both report bad input as std::runtime_error and keep the declared bounds equal
 * to the computed ones whenever they update them.
 */
#include "terrain_aggregate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tovik {

// Appends the piece to both aggregates, leaving the piece unchanged. The size check precedes the
// first write, so exceeding a limit leaves the aggregates as they were; a total exactly at a limit
// is accepted.
void build_terrain_aggregate(WxmModel& aggregate, ColMesh& aggregate_collision,
                             const WxmModel& piece, const ColMesh& piece_collision) {
    using Limits = TerrainAggregateLimits;
    if (aggregate.vertices.size() + piece.vertices.size() > Limits::model_vertices ||
        aggregate.indices.size() + piece.indices.size() > Limits::model_indices ||
        aggregate_collision.vertices.size() + piece_collision.vertices.size() >
            Limits::collision_vertices) {
        throw std::runtime_error("Terrain aggregate exceeds supported limits");
    }
    // The limits keep every count below 2^32, so the shifted references fit.
    const auto vertex_base = static_cast<std::uint32_t>(aggregate.vertices.size());
    const auto index_base = static_cast<std::uint32_t>(aggregate.indices.size());
    const auto texture_base = static_cast<std::uint32_t>(aggregate.textures.size());
    const auto material_base = static_cast<std::uint32_t>(aggregate.materials.size());
    const auto collision_base = static_cast<std::uint32_t>(aggregate_collision.vertices.size());
    // Read before the append below: afterwards the index array would be non-empty for any piece
    // with indices, and the first piece's bounds would be merged with the aggregate's initial ones
    // instead of replacing them.
    const bool had_indices = !aggregate.indices.empty();

    aggregate.vertices.insert(aggregate.vertices.end(), piece.vertices.begin(),
                              piece.vertices.end());
    aggregate.indices.reserve(aggregate.indices.size() + piece.indices.size());
    // With 100 vertices already present, the piece's index 5 becomes 105.
    for (const std::uint32_t index : piece.indices)
        aggregate.indices.push_back(index + vertex_base);
    aggregate.textures.insert(aggregate.textures.end(), piece.textures.begin(),
                              piece.textures.end());
    for (WxmMaterial material : piece.materials) {
        // The material and its passes each hold their own texture index, so both need the same
        // shift.
        material.texture += texture_base;
        for (WxmMaterialPass& pass : material.passes) pass.texture += texture_base;
        aggregate.materials.push_back(std::move(material));
    }
    for (WxmMesh mesh : piece.meshes) {
        // A mesh refers to two arrays, each with its own base: with 3 materials and 600 indices
        // present, material 0 starting at index 30 becomes material 3 starting at index 630.
        mesh.material += material_base;
        mesh.first_index += index_base;
        aggregate.meshes.push_back(mesh);
    }
    aggregate.batch_count += piece.batch_count;
    for (WxmStripInfo info : piece.strip_infos) {
        info.first_vertex += vertex_base;
        aggregate.strip_infos.push_back(info);
    }
    for (WxmColourPatch patch : piece.colour_patches) {
        for (WxmColourPatchSpan& span : patch.spans) span.first_vertex += vertex_base;
        aggregate.colour_patches.push_back(std::move(patch));
    }
    // A piece without indices leaves the bounds alone, so zero bounds on an empty model cannot
    // stretch the aggregate to the origin.
    if (!piece.indices.empty()) {
        if (!had_indices) {
            aggregate.bounds_min = piece.bounds_min;
            aggregate.bounds_max = piece.bounds_max;
        } else {
            for (int k = 0; k < 3; ++k) {
                if (piece.bounds_min[k] < aggregate.bounds_min[k])
                    aggregate.bounds_min[k] = piece.bounds_min[k];
                if (piece.bounds_max[k] > aggregate.bounds_max[k])
                    aggregate.bounds_max[k] = piece.bounds_max[k];
            }
        }
        aggregate.declared_min = aggregate.bounds_min;
        aggregate.declared_max = aggregate.bounds_max;
    }
    aggregate_collision.vertices.insert(aggregate_collision.vertices.end(),
                                        piece_collision.vertices.begin(),
                                        piece_collision.vertices.end());
    for (ColMeshTriangle triangle : piece_collision.triangles) {
        // Collision triangles index the collision vertices, whose count differs from the model's,
        // hence the separate base.
        triangle.v0 += collision_base;
        triangle.v1 += collision_base;
        triangle.v2 += collision_base;
        aggregate_collision.triangles.push_back(triangle);
    }
}

namespace {

using Row = std::array<float, 3>;

// x * rows[0] + y * rows[1] + z * rows[2], summed in that order.
Row map_by_rows(const std::array<Row, 3>& rows, float x, float y, float z) {
    Row out{};
    for (int k = 0; k < 3; ++k) out[k] = x * rows[0][k] + y * rows[1][k] + z * rows[2][k];
    return out;
}

// Returns its argument so that a result can be checked within the expression that computes it.
Row terrain_aggregate_checked(const Row& value) {
    for (const float c : value) {
        if (!std::isfinite(c)) throw std::runtime_error("Nonfinite transformed object geometry");
    }
    return value;
}

}  // namespace

// Moves vertices, normals, collision points and material axes, then rebuilds the bounds. The basis
// and position are checked before the first write; a nonfinite result or a bad index throws after
// some of the data has already been changed.
void transform_object_geometry(WxmModel& model, std::vector<std::array<float, 3>>& collision,
                               const PopulationObject& object) {
    const PopulationBasis& b = object.basis;
    for (const float value : b) {
        if (!std::isfinite(value)) throw std::runtime_error("Nonfinite object basis");
    }
    const Row position{object.position.x, object.position.y, object.position.z};
    for (const float value : position) {
        if (!std::isfinite(value)) throw std::runtime_error("Nonfinite object position");
    }
    const std::array<Row, 3> rows{Row{b[0], b[1], b[2]}, Row{b[3], b[4], b[5]},
                                  Row{b[6], b[7], b[8]}};
    bool orthonormal = true;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const float dot =
                rows[i][0] * rows[j][0] + rows[i][1] * rows[j][1] + rows[i][2] * rows[j][2];
            const float expected = i == j ? 1.0f : 0.0f;
            // A row scaled to 1.0001 gives a dot product of about 1.0002 and fails the tolerance.
            // Large finite entries can overflow to infinity here, which also counts as not
            // orthonormal.
            if (!std::isfinite(dot) || !(std::fabs(dot - expected) <= 0.0001f)) orthonormal = false;
        }
    }
    const float det = (b[8] * b[4] - b[7] * b[5]) * b[0] - (b[8] * b[1] - b[7] * b[2]) * b[3] +
                      (b[5] * b[1] - b[4] * b[2]) * b[6];
    // The determinant is a divisor below. It shrinks with the cube of a uniform scale: 0.002 gives
    // 8e-9 and is rejected.
    if (!std::isfinite(det) || std::fabs(det) < 1e-8f) {
        throw std::runtime_error("Singular object basis is unsupported");
    }
    // Normals need the inverse transpose of the basis, which for orthonormal rows is the basis
    // itself, mirrored or not.
    std::array<Row, 3> normal_rows = rows;
    if (!orthonormal) {
        // Cofactors over the determinant give the inverse transpose, keeping normals perpendicular
        // to stretched surfaces. For a scale of 2 along x the determinant is 2 and the first row
        // becomes (0.5, 0, 0); lengths are not restored to one.
        normal_rows = {Row{(b[4] * b[8] - b[5] * b[7]) / det, (b[5] * b[6] - b[3] * b[8]) / det,
                           (b[3] * b[7] - b[4] * b[6]) / det},
                       Row{(b[2] * b[7] - b[1] * b[8]) / det, (b[0] * b[8] - b[2] * b[6]) / det,
                           (b[1] * b[6] - b[0] * b[7]) / det},
                       Row{(b[1] * b[5] - b[2] * b[4]) / det, (b[2] * b[3] - b[0] * b[5]) / det,
                           (b[0] * b[4] - b[1] * b[3]) / det}};
    }
    // Applies the basis first, then the translation. Vertices and collision points share it, so
    // the two stay aligned.
    const auto place = [&](float x, float y, float z) {
        Row p = map_by_rows(rows, x, y, z);
        for (int k = 0; k < 3; ++k) p[k] = p[k] + position[k];
        return terrain_aggregate_checked(p);
    };

    for (WxmVertex& vertex : model.vertices) {
        const Row p = place(vertex.x, vertex.y, vertex.z);
        const Row n =
            terrain_aggregate_checked(map_by_rows(normal_rows, vertex.nx, vertex.ny, vertex.nz));
        vertex.x = p[0], vertex.y = p[1], vertex.z = p[2];
        vertex.nx = n[0], vertex.ny = n[1], vertex.nz = n[2];
    }
    for (std::array<float, 3>& point : collision) point = place(point[0], point[1], point[2]);
    // A negative determinant means the basis mirrors, which clears the flag even when the rows are
    // orthonormal.
    const bool keeps_axis_flag = orthonormal && det > 0.0f;
    for (WxmMaterial& material : model.materials) {
        material.axis = terrain_aggregate_checked(
            map_by_rows(normal_rows, material.axis[0], material.axis[1], material.axis[2]));
        // Any nonzero flag that is kept becomes 1.
        material.axis_flag = material.axis_flag != 0 && keeps_axis_flag ? 1 : 0;
    }

    model.bounds_min = {0, 0, 0};
    model.bounds_max = {0, 0, 0};
    if (!model.indices.empty()) {
        constexpr float inf = std::numeric_limits<float>::infinity();
        // Starting from opposite infinities lets the first referenced vertex set both corners.
        model.bounds_min = {inf, inf, inf};
        model.bounds_max = {-inf, -inf, -inf};
        // Only vertices reached through an index count, so an unreferenced one does not widen the
        // box. The positions read here are already transformed.
        for (const std::uint32_t index : model.indices) {
            if (index >= model.vertices.size()) {
                throw std::runtime_error("Object mesh index out of range");
            }
            const WxmVertex& v = model.vertices[index];
            const Row p{v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                model.bounds_min[k] = std::min(model.bounds_min[k], p[k]);
                model.bounds_max[k] = std::max(model.bounds_max[k], p[k]);
            }
        }
    }
    model.declared_min = model.bounds_min;
    model.declared_max = model.bounds_max;
}

}  // namespace tovik
