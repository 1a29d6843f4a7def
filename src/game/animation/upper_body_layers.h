#pragma once
// The blending layers of the upper-body pose (21 nodes: the root, spine, head
// and both arms): clip keys, state weights, compose and output, with their
// fixed node templates and the 25 upper-body states, plus the two small
// routines the combat throws use. Each layer is a translated console routine
// whose address leads its messages; all arithmetic follows the upper-body
// float rule and kernels (upper_body_kernels.h). Every failure throws
// std::runtime_error "Upper-body pose: " plus the text. A layer that fails
// leaves the records as it had written them so far.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "animation_float.h"

namespace tovik {

inline constexpr std::size_t kUpperBodyNodeCount = 21;
inline constexpr std::size_t kUpperBodyStateCount = 25;

// One node's work record for a run of the pass.
struct UpperBodyNode {
    Float4 limits{};  // swing limit coefficients kx, ky, kz; w 0
    Float4 rest{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 inverse_rest{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 key_rotation{0.0f, 0.0f, 0.0f, 1.0f};        // local rotation from the clips
    Float4 key_frame_rotation{0.0f, 0.0f, 0.0f, 1.0f};  // accumulated from the root
    Float4 key_position{};                              // accumulated from the root
    std::uint8_t keyed = 0;                             // takes clip keys
    Float4 local{0.0f, 0.0f, 0.0f, 1.0f};               // chosen by the compose layer
    Float4 world_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 world_position{};
    Float4 target{0.0f, 0.0f, 0.0f, 1.0f};  // chosen by the limb solvers
    Float4 saved_world_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 saved_world_position{};
    std::uint8_t mode_from = 0;  // compose mode in the state blended from
    std::uint8_t mode_to = 0;    // ... and in the state blended to
    float weight = 0.0f;         // blend weight of compose modes 5 and 6
    // Compose modes 5 and 6 take the output rotation as hemisphere reference.
    std::uint8_t own_rotation = 0;
    std::int32_t parent = -1;
};

// One node of the caller's pose.
struct UpperBodyPose {
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 translation{};
    Float4 output_rotation{};       // zero on input, written by the output layer
    std::array<float, 3> offset{};  // from the parent
};

struct UpperBodyNodeTemplate {
    Float4 limits{};
    Float4 rest{};
    std::uint8_t keyed = 0;
    std::uint8_t own_rotation = 0;
};

struct UpperBodyState {
    std::array<std::uint8_t, kUpperBodyNodeCount> compose_modes{};  // mode A
    std::array<std::uint8_t, kUpperBodyNodeCount> output_modes{};   // mode B
    std::array<float, kUpperBodyNodeCount> weights{};
    // Byte 2 enables the arm chain ending at node 19, byte 3 the one ending
    // at node 20; bytes 0 and 1 are carried.
    std::array<std::uint8_t, 4> flags{};
};

// Reads one node's keys per call from a clip's float keys (4 floats a key).
struct ClipKeyCursor {
    std::uint8_t active = 0;
    std::uint32_t root_height_only = 0;    // node 0 keeps only its height
    std::uint32_t skip_root_rotation = 0;  // node 0's rotation key is skipped
    std::uint32_t translation_mask = 0;    // bit i: node i has a translation key
    std::uint32_t rotation_mask = 0;       // bit i: node i has a rotation key
    std::span<const float> keys;
    std::int32_t node_limit = 0;
    std::int32_t current_node = 0;
    float t = 0.0f;          // blend position between key A and key B
    std::int32_t key_a = 0;  // float index of key A
    std::int32_t key_b = 0;  // float index of key B
};

struct ClipKey {
    Float4 translation{};
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

// The pose record the combat throws start from.
struct DefaultPoseRecord {
    std::array<std::uint8_t, 6> bytes{0x0E, 0x09, 0x05, 0x0E, 0x01, 0x00};
    Float4 vector{};
    std::array<Float4, 4> rotations{{{0.0f, 0.0f, 0.0f, 1.0f},
                                     {0.0f, 0.0f, 0.0f, 1.0f},
                                     {0.0f, 0.0f, 0.0f, 1.0f},
                                     {0.0f, 0.0f, 0.0f, 1.0f}}};
    float value = 0.0f;
};

// A combat throw's easing target.
struct PoseEaseTarget {
    Float4 first{};
    Float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 second{};
    std::uint8_t present = 0;
};

// Both tables are built once per process, on first use, and never change.
const std::array<UpperBodyNodeTemplate, kUpperBodyNodeCount>& upper_body_node_templates();
const std::array<UpperBodyState, kUpperBodyStateCount>& upper_body_states();
// The state's row; a state outside 0..24 throws "001ce080 state out of range".
const UpperBodyState& upper_body_state(std::uint32_t state);

// Parent bytes to indexes: 255 becomes -1.
std::array<std::int32_t, kUpperBodyNodeCount> upper_body_parents(
    const std::array<std::uint8_t, kUpperBodyNodeCount>& bytes);
// Fresh work records from the templates and the parents.
std::array<UpperBodyNode, kUpperBodyNodeCount> make_upper_body_nodes(
    const std::array<std::int32_t, kUpperBodyNodeCount>& parents);

ClipKey read_clip_keys(ClipKeyCursor& cursor);
void apply_clip_keys(ClipKeyCursor& a, ClipKeyCursor& b, float raw_factor, float smoothed,
                     const Float4& root_rotation, std::span<UpperBodyNode> nodes,
                     std::span<const UpperBodyPose> poses);
void blend_state_weights(const UpperBodyState& from, const UpperBodyState& to, float smoothed,
                         std::span<UpperBodyNode> nodes);
std::optional<Float4> blend_hand_point(std::uint32_t from_state, std::uint32_t to_state,
                                       float smoothed, const Float4& hand_point,
                                       const Float4& default_point);
void compose_upper_body(std::span<UpperBodyNode> nodes, std::span<const UpperBodyPose> poses,
                        float smoothed, const Float4& root_rotation);
void write_output_rotations(std::span<UpperBodyPose> poses, std::span<const UpperBodyNode> nodes,
                            std::span<const std::uint8_t> from_modes,
                            std::span<const std::uint8_t> to_modes, bool states_differ,
                            float smoothed);

void ease_toward_pose(Float4& rotation, Float4& point, const PoseEaseTarget& target, float elapsed);
DefaultPoseRecord default_pose_record();

}  // namespace tovik
