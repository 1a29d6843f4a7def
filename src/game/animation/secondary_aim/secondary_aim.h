#pragma once
// The per-actor secondary aim solve of the combat actors: from the actor's
// two secondary states, its root transform, its skeleton node matrices and its
// aim rotation and origin it works out where the actor aims, limits the aim
// rotation by state, smooths it through a quaternion curve, adds a random
// recoil kick that springs back, moves two node-following layers and returns
// the aim, body and heading results for the combat code.
//
// A translated console routine: all arithmetic is guarded (aim_arithmetic.h)
// and every failure is a std::runtime_error "Secondary aim: " plus a text.
// The solve works on copies of the state and target records and stores them
// only when it finished, so a failure leaves both as they were.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "animation_float.h"
#include "camera_curve.h"
#include "vector_curve.h"

namespace tovik {

// Secondary states whose entry in the console's state table (0049f790) is 1.
inline constexpr std::size_t kSecondaryStateCount = 25;
bool secondary_state_aims(std::uint8_t state);

inline constexpr Float4 kAimIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// A vector curve at rest at (0, 0, 0, 1) with no time left.
VectorCurve resting_unit_vector_curve();

struct SecondaryAimLayer {
    Float4 rotation_offset{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 position_offset{0.0f, 0.0f, 0.0f, 1.0f};
    std::int8_t node = -1;  // -1: follows no node
    CameraCurve rotation_curve{kAimIdentity, {}, false, 0.0f};
    VectorCurve position_curve = resting_unit_vector_curve();

    bool operator==(const SecondaryAimLayer&) const = default;
};

struct SecondaryAimState {
    Float4 smoothed_rotation{0.0f, 0.0f, 0.0f, 1.0f};  // relative to the actor
    Float4 previous_relative{0.0f, 0.0f, 0.0f, 1.0f};  // hemisphere reference
    CameraCurve aim_curve{kAimIdentity, {}, false, 0.0f};
    CameraCurve kick_curve{kAimIdentity, {}, false, 0.0f};
    float back_timer = 0.0f;  // seconds aimed into the rear hemisphere
    float goal = 1.0f;
    float follower_slow = 1.0f;  // follows goal at most 1.8 per second
    float follower_fast = 1.0f;  // follows goal at most 3 per second
    float kick_strength = 0.0f;  // pending recoil kick, 0 for none
    float kick_blend = 0.0f;     // 0..1, how hard the kick curve is held
    std::array<SecondaryAimLayer, 2> layers;
    bool settled_before = false;
    bool settled = false;  // no layer curve has time left

    bool operator==(const SecondaryAimState&) const = default;
};

struct SecondaryAimTarget {
    std::uint8_t valid = 0;
    std::array<std::uint8_t, 3> reserved{};
    Float4 point{};  // world-space point to aim at
    // The rest of the combat code's record, carried unchanged.
    std::vector<std::uint8_t> carried;
};

struct SecondaryAimInput {
    std::uint8_t state_a = 0;
    std::uint8_t state_b = 0;
    float dt = 0.0f;
    Matrix16 world = kIdentityMatrix16;  // the actor's root transform
    std::span<const Matrix16> nodes;     // skeleton node matrices
    Float4 node0_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 aim_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 aim_origin{};
    // The game's random source; may be empty while no kick is pending.
    std::function<std::int32_t()> random;
};

struct SecondaryAimResult {
    float heading = 0.0f;  // radians
    bool clamped = false;
    Float4 point{};  // target point in the actor's frame
    Float4 up{};
    Float4 aim{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 body{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 relative{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 offset{};
};

SecondaryAimState make_secondary_animation_state();

// Moves the layer's curves toward its offsets, placed by its node when it
// follows one.
void update_aim_layer(SecondaryAimLayer& layer, std::span<const Matrix16> nodes, float dt,
                      float inverse_dt);
// Applies the pending kick to `kicked` (three draws of `random`) and clears
// it; returns whether a kick was applied.
bool apply_recoil_kick(SecondaryAimState& state, Float4& kicked,
                       const std::function<std::int32_t()>& random);
// Sets a kick of `strength`; an `amount` above 4 holds the kick curve harder.
// Returns the unclamped blend (0 for an amount of at most 4).
float set_recoil_kick(SecondaryAimState& state, float strength, float amount);

SecondaryAimResult solve_secondary_aim(SecondaryAimState& state, SecondaryAimTarget& target,
                                       const SecondaryAimInput& input);

}  // namespace tovik
