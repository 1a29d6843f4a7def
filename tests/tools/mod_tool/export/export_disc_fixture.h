#pragma once
// One xorriso-made disc image for the exporter tests: a common skeleton
// archive, MORPH.HOG with shape tables, a face and its shapes, MANSKM.HOG
// and MANTEX.HOG, a weapon archive of two guns, and two level folders with
// model and texture archives. The pieces are written by the disc, format,
// skinned-model and gun archive fixture writers.

#include <filesystem>
#include <string>
#include <vector>

#include "mod_tool_options.h"
#include "skeleton_definition.h"

namespace tovik::export_test {

// The image's path, made once per test program; empty when xorriso or
// isoinfo is missing.
const std::filesystem::path& export_disc();

// The four-bone skeleton stored as MALE.SKEL: 0 root at (0, 0, 1), 1 below
// 0 at (0, 0, 2), 2 below 1 at (0.5, 0, 2), 3 below 0 at (-0.5, 0, 1).
SkeletonDefinition male_skeleton();

// Options of a run over the image into `out` with the given arguments.
mod_tool::Options run_options(const std::string& command, const std::filesystem::path& out,
                              std::vector<std::string> paths);

}  // namespace tovik::export_test
