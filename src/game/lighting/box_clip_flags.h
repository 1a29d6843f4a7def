#pragma once
// The console routine at 003c8990: a model's bounding box against a clip
// matrix on the vector unit. Every value is a 32-bit pattern under the
// unit's number rules (vector_unit_float.h): denormal operands are signed
// zeros, exponent 255 is an ordinary huge value, results beyond the single
// range are recomputed in double precision and saturate.
//
// Errors are runtime errors: "003c8990: WX0 NaN result (not ported)" when a
// recomputation gives a NaN (zero times an exponent-255 value) and
// "003c8990: VMAX of +0 and -0 (not ported)" when the corner maximum meets a
// positive and a negative zero.

#include <array>
#include <cstdint>

#include "console_matrix.h"

namespace tovik {

using WxMatrix = std::array<std::uint32_t, 16>;  // row-major patterns
using WxVector = std::array<std::uint32_t, 4>;

std::uint32_t wx_add(std::uint32_t a, std::uint32_t b);
std::uint32_t wx_sub(std::uint32_t a, std::uint32_t b);
std::uint32_t wx_mul(std::uint32_t a, std::uint32_t b);
// The larger pattern as sign and magnitude.
std::uint32_t wx_max(std::uint32_t a, std::uint32_t b);
std::uint32_t wx_float_from_double(double x);
// v x M: column j is ((M0j v.x + M1j v.y) + M2j v.z) + M3j v.w.
WxVector wx_transform_vector(const WxMatrix& m, const WxVector& v);

// The model whose box is tested: its transform when it has one.
struct ClipObject {
    ConsoleMatrix transform = kConsoleIdentity;
    bool has_transform = false;
};

// Clip codes of the low word.
inline constexpr std::uint32_t kClipOutside = 128;  // every corner outside one plane
inline constexpr std::uint32_t kClipInside = 1;
inline constexpr std::uint32_t kClipSides = 2;             // some corner outside, none beyond near
inline constexpr std::uint32_t kClipNear = 4;              // some corner with z < -|w|
inline constexpr std::uint32_t kClipBeyondThreshold = 16;  // largest z - threshold >= 0

// The box's eight corners through (the object's transform and) the clip
// matrix: the low 32 bits the clip code (kClipOutside, or kClipInside,
// kClipSides or kClipNear plus kClipBeyondThreshold), the high 32 bits the
// pattern of the negated largest clip-space z of the corners.
std::uint64_t clip_box_flags(const ConsoleMatrix& clip, float threshold,
                             const std::array<float, 3>& minimum,
                             const std::array<float, 3>& maximum, const ClipObject& object);

}  // namespace tovik
