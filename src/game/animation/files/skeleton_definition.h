#pragma once
// Skeleton files (MALE.SKEL, FEMALE.SKEL and the other skeleton archive
// members) and the two pose functions over them.
//
// File layout (little-endian): u32 node count (1..256), three header words
// kept as they stand, then one 32-byte record per node: parent byte (255 = no
// parent), mirror partner byte, 6 bytes, local offset x, y, z (f32), 12 bytes.
// The file is exactly 16 + 32 x count bytes long.
//
// Matrices are row-vector 4x4 (rows 0-2 the basis, row 3 the translation); a
// child's model matrix is its local matrix times its parent's.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "animation_float.h"
#include "binary_reader.h"

namespace tovik {

struct SkeletonNode {
    std::int32_t parent = -1;  // -1: no parent
    std::array<float, 3> offset{};
    std::array<std::uint8_t, 32> record{};  // the node's whole file record

    // The node this one trades places with when a clip plays mirrored.
    std::uint8_t mirror_partner() const { return record[1]; }
};

struct SkeletonDefinition {
    std::array<std::uint32_t, 3> header{};
    std::vector<SkeletonNode> nodes;
};

struct SkeletonBindBone {
    std::int32_t parent = -1;
    Matrix16 bind{};
    Matrix16 inverse_bind{};
};

// Reads a skeleton file; raises std::runtime_error with one sentence on any
// malformed input ("Skeleton parent cycle", "Invalid skeleton parent index", ...).
std::shared_ptr<const SkeletonDefinition> read_skeleton_definition(ByteSpan bytes);

// Each node's model-space bind matrix and its rigid inverse, in node order.
std::vector<SkeletonBindBone> skeleton_bind_pose(const SkeletonDefinition& skeleton);

// Composes one local matrix per node into model-space matrices, in node order.
std::vector<Matrix16> skeleton_world_pose(const SkeletonDefinition& skeleton,
                                          std::span<const Matrix16> locals);
// The same into `world`, reusing its storage; on failure `world` holds no
// meaningful value.
void skeleton_world_pose_into(const SkeletonDefinition& skeleton, std::span<const Matrix16> locals,
                              std::vector<Matrix16>& world);

}  // namespace tovik
