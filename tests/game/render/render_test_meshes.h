#pragma once
// Meshes and scenes the scene renderer's tests draw: a row of unit quads,
// one surface (two triangles, six indices) each, and a scene on a recording
// display.

#include <cstdint>
#include <memory>
#include <vector>

#include "recording_device.h"
#include "scene_mesh.h"
#include "scene_renderer.h"

namespace tovik::test {

// `surfaces` quads side by side along x, white, normal +z; surface s uses
// material s % materials.
Mesh strip_mesh(std::uint32_t surfaces, std::uint32_t materials);

// A scene renderer on a recording display of width x height that has drawn
// one frame from the origin looking down -z with y up and a 90-degree view
// (near 0.5, far 100); `device` receives the recording device. The mesh,
// collision and textures must outlive the renderer.
std::unique_ptr<SceneRenderer> recording_scene(std::uint32_t width, std::uint32_t height,
                                               const Mesh& mesh,
                                               const SceneCollisionGeometry& collision,
                                               const std::vector<Texture>& textures,
                                               std::shared_ptr<gfx::RecordingDevice>& device);

}  // namespace tovik::test
