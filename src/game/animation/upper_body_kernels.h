#pragma once
// The vector, quaternion and matrix kernels of the upper-body pose layers and
// limb solvers. Every kernel passes its intermediate results through the
// upper-body float rule F (`pose_value`): an infinity or NaN throws
// "Upper-body pose: nonfinite arithmetic", a subnormal becomes a zero of the
// same sign. Operations are grouped exactly as the console grouped them, so
// the same inputs always give the same bits. A product written inside a
// ruled sum without a rule of its own is the plain single-precision product.
//
// Errors are std::runtime_error with the prefix "Upper-body pose: "; tagged
// messages start with the console address the calling layer passes ("001d190c
// divides by a zero length"). A kernel that throws writes nothing.

#include <array>
#include <string_view>
#include <utility>

#include "animation_float.h"

namespace tovik {

// The first three rows of a row-vector matrix.
using Matrix12 = std::array<float, 12>;

inline constexpr Float4 kPoseIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// F(F(b t + F(a)) - a t): both products unruled single-precision products.
float pose_lerp_step(float a, float b, float t);

Float4 pose_quat_mul(const Float4& a, const Float4& b);
// (F(-x), F(-y), F(-z), w).
Float4 pose_conjugate(const Float4& q);
Float4 pose_negate4(const Float4& v);
// Negates q when its four-component dot product with r has the sign bit set
// (-0 included).
void pose_align_hemisphere(Float4& q, const Float4& r);
bool pose_opposite4(const Float4& q, const Float4& r);
bool pose_sign(float x);
Float4 pose_lerp3(const Float4& a, const Float4& b, float t);
Float4 pose_lerp4(const Float4& a, const Float4& b, float t);
Float4 pose_aligned_lerp4(float t, const Float4& a, Float4 b);
Float4 pose_nlerp(const Float4& a, const Float4& b, float t);
float pose_dot3(const Float4& a, const Float4& b);
Float4 pose_cross3(const Float4& a, const Float4& b);
float pose_length_sq3(const Float4& v);
// Returns the length; a zero one throws tag + " divides by a zero length".
float pose_normalize3(Float4& v, std::string_view tag);
// A zero vector throws tag + " RSQRT of zero".
void pose_normalize3_rsqrt(Float4& v, std::string_view tag);
// A zero vector stays zero.
void pose_normalize3_saturating(Float4& v);
bool pose_is_zero4(const Float4& v);
// u placed at t: u.w not exactly 1 scales t by u.w first.
Float4 pose_frame_point(const Float4& u, const Float4& t);
Float4 pose_transform_point(const Float4& q, const Float4& t, const Float4& v);
// (a + b) rotated by q, plus c (x, y, z).
Float4 pose_rotate_offset(const Float4& q, const Float4& a, const Float4& b, const Float4& c);
Float4 pose_matrix_vector4(const Matrix16& m, const Float4& v);
Float4 pose_rotate_point3(const Matrix12& m, const Float4& p);
Float4 pose_matrix_point(const Matrix16& m, const Float4& v);
Matrix12 pose_quat_matrix3x4(const Float4& q);
Matrix16 pose_quat_matrix4(const Float4& q);
// The rotation that turns unit vector a onto unit vector b; opposite vectors
// give (1, 0, 0, 0).
Float4 pose_arc_quat(const Float4& a, const Float4& b, std::string_view tag);
// Keeps q's swing inside the ellipsoid of the limit coefficients (kx, ky,
// kz; each 1 / sin^2 of half the largest swing about that axis). Returns the
// limited rotation and whether it was clamped.
std::pair<Float4, bool> pose_limit_swing(const Float4& q, const Float4& limits);
// The rotation of the console's Euler matrix with angles 0, 1.5707964 and a.
Float4 pose_euler_quat(float angle);
// pose_euler_quat(1.5707964) and pose_euler_quat(-1.5707964), each built once.
const Float4& pose_quarter_turn();
const Float4& pose_negative_quarter_turn();
float pose_smoothstep(float t);
// Turns the third axis onto `direction` and returns the rotation of the
// turned rows.
Float4 pose_aim_basis(const Float4& a0, const Float4& a1, const Float4& a2,
                      const Float4& direction);
// The rotation that looks from point p, placed by m, at target t, with m's
// z column as the up vector.
Float4 pose_look_quat(const Float4& target, const Matrix16& m, const Float4& p);

}  // namespace tovik
