#pragma once
// The console-float steps the smoke and weather fields are written in, on
// top of the particle routines' flushed arithmetic (particle_float.h).

#include <cstdint>
#include <string>

#include "particle_float.h"

namespace tovik::particle {

// a / b flushed; a zero divisor gives +3.4028235e38 when a and b have the
// same sign bit, else -3.4028235e38.
float console_divide(float a, float b);

// x truncated toward zero when |x| < 2^31; anything else (NaN too) raises
// `prefix` + "cvt.w.s out of range".
std::int32_t word_conversion(float x, const std::string& prefix);

// sqrt |z^2 + (y^2 + x^2)|, each square and sum flushed.
inline float field_length(const Quad& v) {
    return vec3_length(v);
}

// The identity axes with `position` as the last row.
inline QuadMatrix identity_at(const Quad& position) {
    return {Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}, position};
}

}  // namespace tovik::particle
