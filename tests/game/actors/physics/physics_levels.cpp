/*
 * Builds small collision meshes in memory, turns them into COL5 bytes and loads those into a
 * collision world that tests can query. Quads append vertices and triangles to a mesh, level_col5
 * serializes it, and PhysicsLevel adds the bytes to its world and gathers candidates from there.
 * Triangle order ties the steps together, since it selects the surface, the leaf entry and the
 * place of the edge flags.
 */
#include "physics_levels.h"

#include <cmath>

#include "col5_fixture.h"

namespace tovik::test {

void LevelMesh::quad(const std::array<float, 3>& a, const std::array<float, 3>& b,
                     const std::array<float, 3>& c, const std::array<float, 3>& d,
                     std::uint8_t surface_flags, std::array<std::uint8_t, 3> first_edges,
                     std::array<std::uint8_t, 3> second_edges) {
    // Taken before the corners are added, so indices start at this quad's own vertices. They have
    // 16 bits, which limits a mesh to 65536 vertices.
    const auto base = std::uint16_t(vertices.size());
    for (const auto& p : {a, b, c, d}) vertices.push_back({p[0], p[1], p[2], 1.0f});
    triangles.push_back(
        {{base, std::uint16_t(base + 1), std::uint16_t(base + 2)}, first_edges, surface_flags});
    triangles.push_back(
        {{base, std::uint16_t(base + 2), std::uint16_t(base + 3)}, second_edges, surface_flags});
}

LevelMesh ledge_level(std::uint8_t ledge_flags) {
    LevelMesh m;
    m.quad({-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0});
    // Corner order sets the facing: the edges (8, 0, 0) and (8, 0, 3) have the cross product (0,
    // -24, 0), which points to -y.
    m.quad({-4, 0, 0}, {4, 0, 0}, {4, 0, 3}, {-4, 0, 3});
    m.quad({-4, 0, 3}, {4, 0, 3}, {4, 8, 3}, {-4, 8, 3}, 0, {ledge_flags, 0, 0});
    return m;
}

std::vector<std::uint8_t> level_col5(const LevelMesh& mesh) {
    Col5Desc desc;
    desc.vertices = mesh.vertices;
    Col5LeafDesc leaf;
    for (std::uint32_t t = 0; t < mesh.triangles.size(); ++t) {
        const LevelTriangle& tri = mesh.triangles[t];
        const auto& p0 = mesh.vertices.at(tri.vertices[0]);
        const auto& p1 = mesh.vertices.at(tri.vertices[1]);
        const auto& p2 = mesh.vertices.at(tri.vertices[2]);
        const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        // This is twice the triangle's area, 24 for the wall's first triangle, whose coefficient
        // is then 1/24. A triangle without area would divide by zero.
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        desc.triangles.push_back(
            {float(1.0 / length), tri.vertices, std::uint8_t(t), false, false});
        desc.surfaces.push_back({tri.surface_flags, 0, 'F', '_', 'X'});
        leaf.triangles.push_back(t);
    }
    desc.leaves = {leaf};
    desc.nodes = {{{}, {}, {Col5ChildDesc{true, 0, std::nullopt}}}};
    fit_col5_bounds(desc);
    Col5File file = write_col5(desc);
    // The flags are written into the finished bytes, so this must follow write_col5. With 16-byte
    // records, edge 0 of triangle 4 lies 16 * 4 + 11 = 75 bytes into the table.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        for (std::size_t e = 0; e < 3; ++e)
            file.bytes[file.layout.triangle_table + 16 * t + 11 + e] =
                mesh.triangles[t].edge_flags[e];
    return file.bytes;
}

CollisionTransform level_placement(float yaw_quarter_turns, const std::array<float, 3>& offset) {
    // The fraction is cut off and the rest wraps to 0 to 3, so 5 acts as 1 and -1 as 3. The tables
    // keep the axes exact, where sine and cosine calls would leave rounding.
    const int q = int(yaw_quarter_turns) & 3;
    const float c[4] = {1, 0, -1, 0};
    const float s[4] = {0, 1, 0, -1};
    return {c[q], s[q], 0, 0, -s[q], c[q], 0, 0, 0, 0, 1, 0, offset[0], offset[1], offset[2], 1};
}

std::uint64_t PhysicsLevel::add(const LevelMesh& mesh, const std::string& name,
                                std::optional<CollisionTransform> placement) {
    return world.add_geometry(level_col5(mesh), name, placement);
}

// Returns the level's own batch, so a later call writes into the same object.
CollisionCandidateBatch& PhysicsLevel::gather(const Bounds& bounds) {
    CollisionCandidateBatch::xyz_query(world.expand(bounds, scratch, 0), batch);
    return batch;
}

}  // namespace tovik::test
