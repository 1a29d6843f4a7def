#pragma once
// The console's float rules as the particle routines use them: every stored
// result flushed, division by zero saturating to the signed largest float,
// the small vector operations built on them, the effect bounds with the
// vector unit's operand checks and the bounds scale with the FPU's.

#include <array>
#include <cstdint>
#include <string_view>

#include "console_float.h"

namespace tovik::particle {

using Quad = std::array<float, 4>;
using QuadMatrix = std::array<Quad, 4>;

struct EffectBounds {
    Quad min{};
    Quad max{};
};

// The flushed scalar steps every particle routine is written in.
namespace flushed {
inline float add(float a, float b) { return add_flush_denormal(a, b); }
inline float sub(float a, float b) { return sub_flush_denormal(a, b); }
inline float mul(float a, float b) { return mul_flush_denormal(a, b); }
}  // namespace flushed

// Raises "particle runtime: unhosted <reason> (<code>)".
[[noreturn]] void raise_particle_error(std::string_view reason, std::uint32_t code);

// a / b: the flushed quotient, or for a zero divisor the largest float with
// the sign of a' x b, where a' is a, or +1 when a is zero.
float particle_div(float a, float b);
// Truncating conversion: >= 2147483647 gives 2^31-1, <= -2^31 and NaN -2^31.
std::int32_t particle_to_int(float value);

Quad vec4_add(const Quad& a, const Quad& b);
Quad vec4_sub(const Quad& a, const Quad& b);
Quad vec4_scale(const Quad& a, float s);
Quad vec4_madd(const Quad& a, const Quad& b, float s);
Quad vec4_negate(const Quad& a);
Quad vec3_cross(const Quad& a, const Quad& b);
float vec3_dot(const Quad& a, const Quad& b);
float vec3_length_squared(const Quad& a);
float vec3_length(const Quad& a);
Quad vec3_normalize(const Quad& a);
Quad vec3_normalize_checked(const Quad& a);
Quad vec3_clamp_difference(const Quad& a, const Quad& b, float limit);
QuadMatrix axis_angle_matrix(float a, float b, float c, float angle);
// Rows 0 to 2 of a basis whose row 1 lies along `v`.
std::array<Quad, 3> basis_from_direction(const Quad& v);

// Row vector times the three axis rows: v.x row0 + v.y row1 + v.z row2,
// with `w` as the fourth component.
Quad apply_axes(const Quad& row0, const Quad& row1, const Quad& row2, const Quad& v, float w);

// Row k of the result = sum over j of placement[k][j] x rows[j].
QuadMatrix place_rows(const QuadMatrix& placement, const QuadMatrix& rows);
// A row vector through a matrix: ((x row0 + y row1) + z row2) + w row3.
Quad transform_point(const QuadMatrix& m, const Quad& p);

// The box of a local box moved by an offset, joined with the local box,
// under the vector unit's VADD and VMINI / VMAX operand checks.
EffectBounds join_translated_bounds(const EffectBounds& local, const Quad& offset);

// One animated sky layer's drift (84 bytes).
struct SkyLayerDrift {
    std::uint8_t flags = 0;  // 0x04 wrap the phase, 0x08 hold the drift values
    std::array<std::uint8_t, 3> reserved0{};
    Quad drift{};
    Quad rates{};
    Quad outputs{0, 0, 0, 1.0f};
    Quad coefficients{};
    float phase = 0;
    float phase_rate = 0;
    float wrap_limit = 0;
    float last_heading = 0;  // heading-coupled layers: the camera heading last seen
};
static_assert(sizeof(SkyLayerDrift) == 84);

// The layer's step of one frame, every result through the sky's guard
// ("Skybox: nonfinite arithmetic"); returns coefficient 3 x phase.
float sky_layer_drift_step(SkyLayerDrift& layer);
// The play session's per-frame step of a layer.
inline void advance_sky_layer(SkyLayerDrift& layer) { (void)sky_layer_drift_step(layer); }

// x and y of both corners scaled by k under the FPU's checks; z and w kept.
EffectBounds scale_effect_bounds(const EffectBounds& bounds, float k);

}  // namespace tovik::particle
