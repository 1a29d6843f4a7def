#pragma once
// Footsteps follow the animation, not a timer: the gait sample's phase turns
// into step events, the foot is placed on the support plane, the material row
// of the surface underfoot picks the sound and effect, and the effect is
// oriented by a frame built from the surface normal.
//
// Unless said otherwise the vector operations flush a denormal product or
// difference to a zero of its sign, as the console's float unit does.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "material_table.h"
#include "solo_actor_animation.h"

namespace tovik {

using FootstepVector = std::array<float, 4>;
using EffectFrame = std::array<float, 16>;  // four rows of four floats

struct StepEvent {
    float phase = 0.0f;
    std::uint8_t kind = 0;  // 0 none, 1 and 2 the two feet (1 for a shimmy step)
    std::uint8_t loud = 0;
    bool operator==(const StepEvent&) const = default;
};

struct FootPlaneContact {
    FootstepVector point{0, 0, 0, 1};
    std::uint8_t near = 0;
    bool operator==(const FootPlaneContact&) const = default;
};

// A foot's x, y and height, asked for by node kind (7 the first foot, 11 the
// second).
struct FootPosition {
    float x = 0.0f;
    float y = 0.0f;
    float height = 0.0f;
};
using FootQuery = std::function<FootPosition(std::uint32_t node_kind)>;

struct FootstepSurface {
    std::uint32_t kind = 0;  // 0 no sound, 1 a named default sound, 2 the row's sound
    std::int32_t sound_id = 0;
    std::string sound_name;
    std::int32_t effect = -1;  // -1 none, -2 "none", else a particle effect id
    std::uint8_t effect_pending = 0;
    bool operator==(const FootstepSurface&) const = default;
};

StepEvent footstep_phase_step(float previous_phase, const GaitSample& sample, bool enabled,
                              bool allowed);
StepEvent shimmy_phase_step(float previous_phase, const GaitSample& sample);

// The point under the foot on the support plane (a, b, c, d), and whether the
// foot is within `height_limit` above it.
FootPlaneContact foot_plane_contact(bool on_support, std::uint32_t foot,
                                    const FootstepVector& plane, float height_limit,
                                    const FootQuery& query);

FootstepSurface select_footstep_surface(const MaterialRow& row, std::uint32_t actor_flags,
                                        std::uint32_t posture, bool loud);

// Rows: side, normal, third axis, position.
EffectFrame effect_frame_from_normal(const FootstepVector& normal, const FootstepVector& position);

// Plain float arithmetic, not flushed.
FootstepVector plane_from_normal_and_point(const FootstepVector& n, const FootstepVector& p);

FootstepVector cross_product(const FootstepVector& a, const FootstepVector& b);
bool is_zero_vector3(const FootstepVector& v);

}  // namespace tovik
