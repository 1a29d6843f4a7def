#pragma once
// The one conversion of a rigid placement (rotation quaternion plus
// translation) into a 4x4 matrix, the checked matrix and vector products used
// around it, model node placement and the gaze point of the face.
//
// Matrices here are read as columns: element (row r, column c) sits at index
// 4c + r, the translation in elements 12, 13, 14 (the same storage as the
// row-vector matrices elsewhere, so A x B here is B x A there). Every operand
// and every intermediate result must be finite and normal or zero; anything
// else fails with "Invalid morph resource arithmetic".

#include <cstdint>
#include <optional>
#include <span>

#include "animation_float.h"

namespace tovik {

// Rotation quaternion (x, y, z, w), then translation (x, y, z, w).
using RigidPose = std::array<float, 8>;

Matrix16 pose_matrix(const RigidPose& pose);
// The same with every step checked one by one: pose_matrix's path for
// operands outside the range its plain steps are exact in.
Matrix16 pose_matrix_checked(const RigidPose& pose);
// pose_matrix(pose) x nodes[index].
Matrix16 model_node_matrix(const RigidPose& pose, std::span<const Matrix16> nodes,
                           std::int32_t index);
// pose_matrix(pose) x the node matrix's column 3.
Float4 model_node_offset(const RigidPose& pose, std::span<const Matrix16> nodes,
                         std::int32_t index);
// A rotation that eases toward a heading shrinks one quaternion component
// by a constant factor each frame (the animation player's root turn, the
// heading step's floor root in the aim view); once two such components
// multiply to a subnormal, every pose built from the rotation refuses it and
// the level ends. The console's unit flushes those products to zero, so a
// component too small for its square to be a normal float (below 2^-63) is
// taken as a zero of its sign here, before the rotation is stored.
Float4 settled_rotation(Float4 q);
Matrix16 matrix_product(const Matrix16& a, const Matrix16& b);
Float4 transform_vec4(const Matrix16& m, const Float4& p);
// (1 - a) - b.
float one_minus_two(float a, float b);

// Raises "Gaze transform must be affine" unless elements 3, 7, 11 are 0 and
// element 15 is 1.
void check_gaze_transform(const Matrix16& m);

struct GazePoint {
    std::array<float, 3> point{};
    bool valid = false;
};

// The gaze target in the head's frame: the target point (or the fallback)
// through the rigid inverse of head x parent.
GazePoint gaze_point(const Matrix16& head, const std::optional<Matrix16>& parent,
                     const std::optional<Float4>& target, const Float4& fallback);

}  // namespace tovik
