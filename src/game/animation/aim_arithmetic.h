#pragma once
// The console vector unit's arithmetic for the translated aim and upper-body
// pose layers. Every product, sum, difference and quotient passes through the
// layer's value guard: NaN or infinity is an error, a subnormal result becomes
// a zero of the same sign, anything else passes. Operations are grouped
// exactly as the console grouped them, so results match it bit for bit.
//
// Errors are std::runtime_error: "Secondary aim: " (aim layer) or "Upper-body
// pose: " (pose layer) followed by a short text ("nonfinite arithmetic",
// "division by zero", "zero look direction", ...).
//
// Vectors and quaternions are (x, y, z, w); 4x4 matrices are stored by rows,
// rows 0-2 the axes and row 3 the translation, points are row vectors (p x M).

#include <string_view>

#include "animation_float.h"

namespace tovik {

[[noreturn]] void raise_aim_error(std::string_view text);
[[noreturn]] void raise_pose_error(std::string_view text);

float aim_value(float v);
float pose_value(float v);

// One guarded operation each: the IEEE result, then the guard (the thread's
// flush-to-zero bits do not change it).
float aim_add(float a, float b);
float aim_sub(float a, float b);
float aim_mul(float a, float b);
float pose_add(float a, float b);
float pose_sub(float a, float b);
float pose_mul(float a, float b);
// The IEEE single-precision product with no guard and no flush, for products
// that are only checked as part of the sum they enter.
float pose_raw_mul(float a, float b);

float aim_divide(float a, float b);
Float4 aim_cross(const Float4& u, const Float4& v);
float aim_dot4(const Float4& u, const Float4& v);
Float4 aim_normalize3(const Float4& v, std::string_view zero_text);
Float4 aim_quaternion_product(const Float4& a, const Float4& b);
Float4 aim_rotate(const Float4& q, const Float4& v);
Float4 pose_rotate(const Float4& q, const Float4& v);
Matrix16 rigid_inverse(const Matrix16& m);
Float4 transform_row(const Float4& v, const Matrix16& m);
Float4 aim_offset(const Float4& q, const Matrix16& m);
Float4 matrix_to_quaternion(const Matrix16& m);
Matrix16 look_at_frame(const Float4& direction, const Float4& up);
Matrix16 look_at_frame_with_fallback(const Float4& direction, const Float4& up, float threshold);
// Limits q's rotation angle: with limit a = sin g and scale b = cos g a unit
// quaternion keeps unit length and turns at most 180 - 2g degrees. Returns
// whether q changed.
bool clamp_rotation(Float4& q, float limit, float scale);
// The player's rotation accumulator: the accumulated quaternion normalised,
// or when it is zero the fallback, or when that is zero too the conjugate of
// the matrix's rotation.
Float4 accumulate_rotation(const Float4& accumulated, const Float4& fallback,
                           const Matrix16& matrix);

}  // namespace tovik
