/*
 * Builds a quad-strip mesh and a renderer that has already drawn one frame, so a test can start
 * from the recorded calls. The mesh is generated from two counts; the renderer takes its device
 * and swap chain from a recording display and shares that device with the caller.
 */
#include "render_test_meshes.h"

namespace tovik::test {

// With one or more surfaces, `materials` must be nonzero, since it is the divisor in s %
// materials.
Mesh strip_mesh(std::uint32_t surfaces, std::uint32_t materials) {
    Mesh mesh;
    mesh.part_entries.resize(materials);
    for (std::uint32_t s = 0; s < surfaces; ++s) {
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int k = 0; k < 4; ++k) {
            MeshVertex v;
            // Bit 0 of k picks the right edge and bit 1 the top, so corner 3 of surface 2 is (3,
            // 1).
            v.x = float(s) + float(k & 1);
            v.y = float(k >> 1);
            v.nz = 1.0f;
            v.r = v.g = v.b = v.a = 1.0f;
            mesh.vertices.push_back(v);
        }
        // Both triangles wind counterclockwise seen from +z, matching the normal.
        for (std::uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) mesh.indices.push_back(base + i);
        mesh.surfaces.push_back({s % materials, s * 6, 6, 0});
    }
    return mesh;
}

std::unique_ptr<SceneRenderer> recording_scene(std::uint32_t width, std::uint32_t height,
                                               const Mesh& mesh,
                                               const SceneCollisionGeometry& collision,
                                               const std::vector<Texture>& textures,
                                               std::shared_ptr<gfx::RecordingDevice>& device) {
    gfx::Display d = gfx::make_recording_display(width, height);
    device = std::dynamic_pointer_cast<gfx::RecordingDevice>(d.device);
    auto scene = std::make_unique<SceneRenderer>(SharedDisplay{d.device, d.swap_chain, "recording"},
                                                 mesh, collision, textures);
    PreviewCamera view;
    view.explicit_camera = true;
    view.forward = {0, 0, -1};
    view.up = {0, 1, 0};
    // Half of 90 degrees, in radians.
    view.half_fov = 0.7853982f;
    view.near_plane = 0.5f;
    view.far_plane = 100.0f;
    scene->draw_plan(view, DrawOptions{});
    return scene;
}

}  // namespace tovik::test
