#include "render_test_meshes.h"

namespace tovik::test {

Mesh strip_mesh(std::uint32_t surfaces, std::uint32_t materials) {
    Mesh mesh;
    mesh.part_entries.resize(materials);
    for (std::uint32_t s = 0; s < surfaces; ++s) {
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int k = 0; k < 4; ++k) {
            MeshVertex v;
            v.x = float(s) + float(k & 1);
            v.y = float(k >> 1);
            v.nz = 1.0f;
            v.r = v.g = v.b = v.a = 1.0f;
            mesh.vertices.push_back(v);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
        mesh.surfaces.push_back({s % materials, s * 6, 6, 0});
    }
    return mesh;
}

}  // namespace tovik::test
