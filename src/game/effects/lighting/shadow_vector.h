#pragma once
// The vector operations, frame builders and levels the character-shadow pass
// and the shadow scene share. They are translated console code: every result
// named below is flushed (a denormal becomes a zero of its sign) exactly
// where the console's code rounds, and nowhere else, so the projections come
// out bit for bit. Errors are runtime errors "shadow: <text>".

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

#include "console_matrix.h"

namespace tovik {

// Zero of either sign, tested on the bits so that a thread running with
// denormals-are-zero does not read a denormal as zero.
inline bool shadow_zero(float v) {
    return (std::bit_cast<std::uint32_t>(v) << 1) == 0;
}
// Biased exponent 255: what the shadow code counts as not finite.
inline bool shadow_not_finite(float v) {
    return (std::bit_cast<std::uint32_t>(v) & 0x7F800000u) == 0x7F800000u;
}

ConsoleVector vec_add_flushed(const ConsoleVector& a, const ConsoleVector& b);
ConsoleVector vec_sub_flushed(const ConsoleVector& a, const ConsoleVector& b);
ConsoleVector vec_scale_flushed(const ConsoleVector& v, float s);
// 0 - v per component: a zero comes out a positive zero.
ConsoleVector vec_negate_flushed(const ConsoleVector& v);
// flush(flush(z z') + flush(flush(y y') + flush(x x'))); w ignored.
float dot3_flushed(const ConsoleVector& a, const ConsoleVector& b);
float length_squared_flushed(const ConsoleVector& v);
// flush(sqrtf(|length_squared_flushed(v)|)).
float length_flushed(const ConsoleVector& v);
// u x v, the first product of each component flushed, the second not; w 0.
ConsoleVector cross_flushed(const ConsoleVector& u, const ConsoleVector& v);
// v scaled by flush(1 / sqrt|q|) in x, y, z, w copied; a zero length raises
// "shadow: " + text.
ConsoleVector normalize_or_fail(const ConsoleVector& v, std::string_view text);
// flush(a / b); b equal to zero (either sign) raises "shadow: division by zero".
float shadow_divide(float a, float b);
// Raise "shadow: " + text when a component has biased exponent 255.
void require_finite_vector(const ConsoleVector& v, std::string_view text);
void require_finite_matrix(const ConsoleMatrix& m, std::string_view text);
[[noreturn]] void raise_shadow_error(std::string_view text);

// The view matrix of a projector at `position` looking along `direction`:
// a point times it has its right, forward and up coordinates in x, y, z.
ConsoleMatrix shadow_look_at(const ConsoleVector& position, const ConsoleVector& direction);

struct ProjectorParameters {
    float half_angle = 0.0f;  // radians
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
    float near = 0.0f;
    float far = 0.0f;
    float x_aspect = 0.0f;
    float y_aspect = 0.0f;
    float depth_level = 0.0f;
};

// A perspective matrix with the texture mapping the renderer applies to a
// projected point (clip x/w, y/w times scale plus offset).
struct ProjectorFrame {
    ConsoleMatrix matrix{};
    ConsoleVector scale{};
    ConsoleVector offset{};
};

ProjectorFrame projector_frame(const ProjectorParameters& p);

// The box against a clip matrix: 128 when it lies wholly outside one plane,
// else 4 (a corner behind the near plane), 2 (crossing a side) or 1, plus 16
// when some corner is not in front of `threshold`.
std::uint32_t clip_box_flags_flushed(const ConsoleMatrix& m, const ConsoleVector& min,
                                     const ConsoleVector& max, float threshold);

// near_term + far_term / w of the point's clip w, clamped to [0, 255]; a zero
// w takes the largest float with far_term's sign against w's.
float depth_fog_level(const ConsoleMatrix& m, float near_term, float far_term,
                      const ConsoleVector& point);

// strength x 127 x fog / 255 + 1, truncated toward zero with saturation.
std::int32_t silhouette_level(float strength, float fog_level);

}  // namespace tovik
