#pragma once
// Members the figure tests and the look-change tests build levels from: a
// 21-node skeleton, a face part, a hard mesh with one attach marker and a
// motion set of one idle leaf.

#include <cstdint>
#include <string>
#include <vector>

#include "graph_manifest.h"

namespace tovik::figure_test {

using Bytes = std::vector<std::uint8_t>;

// 21 nodes, each the child of the one before.
Bytes skeleton_file();
// A face part: one chunk of the face morph program, eight vertices on node 0.
Bytes face_part_file();
// A hard mesh with one attach marker: a triangle lifted by `z` whose first
// vertex's texture coordinates (0.5, 0) name slot 2.
Bytes hard_part_file(float z = 0.0f);
// One "idle" leaf under the root "Idle", anchored at "flor".
AnimationGraphManifest motion_set(std::string source);

}  // namespace tovik::figure_test
