#pragma once
// Meshes the scene renderer's tests draw: a row of unit quads, one surface
// (two triangles, six indices) each.

#include <cstdint>

#include "scene_mesh.h"

namespace tovik::test {

// `surfaces` quads side by side along x, white, normal +z; surface s uses
// material s % materials.
Mesh strip_mesh(std::uint32_t surfaces, std::uint32_t materials);

}  // namespace tovik::test
