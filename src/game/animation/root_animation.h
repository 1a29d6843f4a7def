#pragma once
// Root motion: each root anchor's heading (accumulated yaw) and position
// (accumulated displacement), advanced once per frame from the weighted root
// samples of the playing clips, and the small rigid-transform arithmetic and
// setters through which actors and motion effects place a root directly.
//
// Quaternions are (x, y, z, w), positions homogeneous (x, y, z, w). Every
// operand and every intermediate must be finite ("Root animation: nonfinite
// arithmetic or input"); subnormal values pass. Evaluation and the setters
// change the state only when they succeed.

#include <array>
#include <cstdint>

#include "animation_float.h"

namespace tovik {

struct RootTransform {
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
};

struct RootAnimationState {
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 displacement{};
    Float4 world_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 world_position{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 pose_rotation{};
    bool pose_rotation_set = false;
    std::uint32_t steps = 0;
    bool placed = false;
    bool evaluated = false;
    bool world_set = false;
};

struct RootMotionConstraint {
    std::int32_t kind = 0;  // 0 none, 1 plane (remove the axis part), 2 line (keep it)
    std::array<float, 3> axis{};
    float value = 0.0f;  // checked, not used here
};

// The weighted sums of one anchor's root samples.
struct RootAccumulationSums {
    float weight = 0.0f;
    Float4 rotation_sum{};
    Float4 translation_sum{};
    float yaw_sum = 0.0f;
    std::array<Float4, 4> bucket_sums{};
};

struct RootAnimationResult {
    bool applied = false;
    Float4 rotation{};
    bool rotation_set = false;
    Float4 position{};
    bool position_set = false;
};

RootAnimationResult evaluate_root_animation(RootAnimationState& state,
                                            const RootAccumulationSums& sums,
                                            const RootMotionConstraint& constraint,
                                            const RootTransform* reference = nullptr);
RootTransform make_root_pose(const RootTransform& source, const RootTransform* reference = nullptr);
void check_root_vector(RootAnimationState& state, const Float4& rotation, const Float4& position);
void place_root_rotation(RootAnimationState& state, const Float4& rotation,
                         const Float4* reference_rotation = nullptr);
void place_root_transform(RootAnimationState& state, const RootTransform& transform,
                          const RootTransform* reference = nullptr);
void place_root_position(RootAnimationState& state, const Float4& position,
                         const RootTransform* reference = nullptr);
RootTransform invert_root_transform(const RootTransform& transform);
Float4 apply_root_transform(const RootTransform& transform, const Float4& v);
Float4 apply_root_constraint(const Float4& v, const RootMotionConstraint& constraint);

// The rigid arithmetic of root motion with the caller's error sentence for a
// nonfinite operand or result (root clip sampling shares it).
namespace root_math {
Float4 product(const Float4& a, const Float4& b, const char* message);
Float4 rotate(const Float4& v, const Float4& q, const char* message);
}  // namespace root_math

}  // namespace tovik
