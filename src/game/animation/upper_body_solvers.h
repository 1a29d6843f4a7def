#pragma once
// The limb solvers of the upper-body pose, run between the compose and the
// output layer: the aim tracker turns two aim nodes toward a look target, the
// arm layer reaches the arm chains ending at nodes 20 and 19 toward per-state
// points and end rotations, the hand layer places the hands (end nodes 16 and
// 12) on their contact points and the head layer turns node 14 and its parent
// toward the look rotation. Each solver writes node targets (new local
// rotations) and saved world frames. Translated console routines: the
// routine's address leads each message, all behind "Upper-body pose: ".

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "animation_float.h"
#include "upper_body_layers.h"

namespace tovik {

// Carried from frame to frame by the pass's owner; -1 names no node.
struct UpperBodyAimRecord {
    std::int32_t node1 = -1;
    std::int32_t base_parent = -1;
    std::int32_t node2 = -1;
    std::uint8_t active = 0;
    std::uint8_t tracking = 0;
    Float4 target_point{};
    Float4 world_rotation1{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 relative1{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 world_rotation2{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 relative2{0.0f, 0.0f, 0.0f, 1.0f};
    float amount = 0.0f;  // 0..1

    bool operator==(const UpperBodyAimRecord&) const = default;
};

struct ArmInput {
    std::uint32_t from_state = 0;
    std::uint32_t to_state = 0;
    float smoothed = 0.0f;
    std::array<Float4, 6> targets{};  // T0 to T5
    Float4 point1{};
    Float4 point2{};
};

struct ArmOutput {
    float weight = 0.0f;                        // weight of the last chain reached
    Float4 rotation20{0.0f, 0.0f, 0.0f, 1.0f};  // end rotation of the chain of node 20
    Float4 rotation19{0.0f, 0.0f, 0.0f, 1.0f};  // ... of node 19
};

struct HandRecord {
    float level1 = 0.0f;
    Float4 up1{};
    float valid1 = 0.0f;
    float level2 = 0.0f;
    Float4 up2{};
    float valid2 = 0.0f;
    std::array<Matrix16, 4> frames{};
    Float4 point1{};
    Float4 point2{};
};

struct HandTargets {
    Float4 up1{};
    Float4 up2{};
    Float4 point1{};
    Float4 point2{};
    // The third and fourth are the hand rotations of nodes 16 and 12.
    std::array<Float4, 4> rotations{};
    std::uint8_t flag1 = 0;
    std::uint8_t flag2 = 0;
};

struct TwoBoneBone {
    Float4 world_position{};
    Float4 local{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 limits{};
    Float4 rest{0.0f, 0.0f, 0.0f, 1.0f};
};

// Optional results of the arm sources and blends.
struct ArmPoint {
    bool found = false;
    Float4 point{};
    float weight = 0.0f;
};
struct ArmRotation {
    bool found = false;
    Float4 rotation{};
};

HandTargets prepare_hand_targets(const HandRecord& hands, const Matrix16& m1, const Matrix16& m2);
void track_aim(UpperBodyAimRecord& aim, std::span<const UpperBodyNode> nodes,
               const Matrix16& placement, const Float4& eye, float elapsed);
// Returns the result word: bit 0 when the chain of node 20 ran, bit 8 when
// that of node 19 ran, bits 16-23 1 when the first found an end rotation and
// bits 24-31 1 when the second did.
std::uint32_t solve_arms(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                         const ArmInput& input, ArmOutput& output);
void save_node_frame(std::span<UpperBodyNode> nodes, std::int32_t k);
void solve_hand(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                std::uint8_t hand_type, const Float4& hand_point, const Float4& hand_rotation,
                std::int32_t k, bool enabled);
void apply_head_look(std::span<UpperBodyNode> nodes, const Float4& look, const Float4& relative1,
                     const Float4& relative2, std::int32_t k, float weight);

// Inner operations.
void solve_arm_chain(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                     const Float4& point, std::int32_t k, float weight);
// New upper and lower locals that bring the chain's end to `target`.
std::pair<Float4, Float4> solve_two_bone(const Float4& target, const TwoBoneBone& upper,
                                         const TwoBoneBone& lower, const Float4& chain_rotation,
                                         const Float4& end);
void solve_hand_chain(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                      std::uint8_t hand_type, const Float4& hand_point, std::int32_t k,
                      bool enabled);
void set_hand_rotation(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                       const Float4& hand_rotation, std::int32_t k, bool enabled);
void set_end_rotation(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                      const Float4& rotation, std::int32_t k);
void refresh_saved_frame(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                         std::int32_t k);
Float4 limited_local_rotation(const Float4& world, const Float4& parent, const Float4& rest,
                              const Float4& limits);
Float4 parent_relative_rotation(std::span<const UpperBodyNode> nodes, std::int32_t k,
                                const Float4& q, const char* tag);
Float4 hand_rotation_from_targets(std::span<const UpperBodyNode> nodes, std::int32_t k,
                                  const Float4& q0, const Float4& t0, const Float4& point,
                                  const Float4& up, const Float4& base, const char* tag);
Float4 key_point_in_node_frame(std::span<const UpperBodyNode> nodes, std::int32_t n,
                               std::int32_t x);
ArmPoint arm_point_source_20(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                             std::uint32_t state);
ArmPoint arm_point_source_19(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                             std::uint32_t state);
ArmRotation arm_rotation_source_20(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                                   std::uint32_t state);
ArmRotation arm_rotation_source_19(std::span<const UpperBodyNode> nodes, const ArmInput& input,
                                   std::uint32_t state);
ArmPoint arm_point_20(std::span<const UpperBodyNode> nodes, const ArmInput& input);
ArmPoint arm_point_19(std::span<const UpperBodyNode> nodes, const ArmInput& input);
ArmRotation arm_rotation_20(std::span<const UpperBodyNode> nodes, const ArmInput& input);
ArmRotation arm_rotation_19(std::span<const UpperBodyNode> nodes, const ArmInput& input);

}  // namespace tovik
