#pragma once
// The upper-body pass of a throw: the blending layers and limb solvers run
// over one actor's upper body (21 nodes). The translated routines read some
// words that the console never set, so the pass runs them four times, each
// with its own random fill of those words (MT19937 seeded by the run index),
// and publishes only what all four runs agree on: an essential output that
// differs fails the pass with "<name> depends on unknown words"; a node whose
// matrix or rotation differs is left out. With a current worker pool on the
// calling thread (worker_pool_scope.h) the four runs share it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "animation_float.h"
#include "upper_body_kernels.h"
#include "upper_body_layers.h"
#include "upper_body_solvers.h"

namespace tovik {

struct UpperBodyPassInput {
    std::uint8_t state_a = 0;  // upper-body state blended from, at most 24
    std::uint8_t state_b = 0;  // ... and to
    float blend_input = 0.0f;  // raw blend factor; smoothed into the result's blend_value
    std::array<std::uint8_t, kUpperBodyNodeCount> parents{};  // 255 for none
    std::array<UpperBodyPose, kUpperBodyNodeCount> node_records{};
    std::array<std::uint8_t, kUpperBodyNodeCount> node_known{};  // 0: rotation unset
    std::array<ClipKeyCursor, 2> cursors{};
    Float4 root_rotation{0.0f, 0.0f, 0.0f, 1.0f};  // of the clip keys and the compose layer
    Float4 hand_point{};                           // held by states 12 and 16
    Float4 default_hand_point{};                   // for the other states
    std::array<Float4, 6> arm_targets{};           // T0 to T5 of the arm layer
    Float4 arm_point1{};
    Float4 arm_point2{};
    float carried_weight = 0.0f;                   // the arm output's weight before the run
    Float4 look_rotation{0.0f, 0.0f, 0.0f, 1.0f};  // of the head layer
    UpperBodyAimRecord aim;
    std::uint8_t targets_known = 1;          // 0: the aim record's rotations and amount are unset
    Matrix16 placement = kIdentityMatrix16;  // the aim tracker's placement matrix
    Float4 eye_point{0.0f, 0.0f, 0.0f, 1.0f};
    float elapsed = 0.0f;
    HandRecord hands;
    Matrix16 hand_matrix1 = kIdentityMatrix16;
    Matrix16 hand_matrix2 = kIdentityMatrix16;
    std::uint8_t hand_type = 0;
};

// What one run produces; a default record is what a run that writes nothing
// would leave (zero matrices and zero rotations, not identities).
struct UpperBodyJobResult {
    Float4 offset{};  // the blended hand point of states 12 and 16
    bool has_offset = false;
    std::array<Matrix12, kUpperBodyNodeCount> node_matrices{};
    std::array<Float4, kUpperBodyNodeCount> node_rotations{};
    float carried_value = 0.0f;  // the arm output's weight after the run
    std::array<ClipKeyCursor, 2> cursors{};
    std::uint32_t solve_flags = 0;  // the arm layer's result word
    UpperBodyAimRecord pose;        // the aim record after the run
};

struct UpperBodyPassResult {
    bool ok = false;
    std::string error;
    float blend_value = 0.0f;
    std::optional<Float4> node0_value;
    std::array<std::optional<Matrix12>, kUpperBodyNodeCount> node_matrices{};
    std::array<std::optional<Float4>, kUpperBodyNodeCount> node_rotations{};
    float cursor_word = 0.0f;
    std::array<ClipKeyCursor, 2> cursors{};
    std::uint32_t solve_flags = 0;
    std::optional<UpperBodyAimRecord> tail;
};

// One run with the random fill of `run_index`.
UpperBodyJobResult upper_body_run(const UpperBodyPassInput& input, const HandTargets& hands,
                                  float blend_value, std::uint64_t run_index);
// Compares the four runs and publishes what they agree on into `result`.
void publish_upper_body_runs(const std::array<UpperBodyJobResult, 4>& runs,
                             UpperBodyPassResult& result);
// A state above 24 throws "Upper-body pass: state outside the table" before
// any run; every other failure is the result's error.
UpperBodyPassResult run_upper_body_pass(const UpperBodyPassInput& input);

}  // namespace tovik
