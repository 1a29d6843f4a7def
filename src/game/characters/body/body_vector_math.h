#pragma once
// The few vector steps the body queries share, each with the console's
// grouping of terms (single precision, no fused multiply-add), and their one
// way of failing.

#include <cmath>
#include <stdexcept>

#include "console_matrix.h"

namespace tovik::body_math {

[[noreturn]] inline void fail(const char* message) {
    throw std::runtime_error(message);
}

// ((v.x m0c + v.y m1c) + v.z m2c) + v.w m3c per column c.
inline ConsoleVector transform_point(const ConsoleVector& v, const ConsoleMatrix& m) {
    ConsoleVector out{};
    for (int c = 0; c < 4; ++c)
        out[c] = ((v[0] * m[c] + v[1] * m[4 + c]) + v[2] * m[8 + c]) + v[3] * m[12 + c];
    return out;
}

// The cross product of the first three components; w = 0.
inline ConsoleVector cross3(const ConsoleVector& a, const ConsoleVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0.0f};
}

// (x^2 + y^2) + z^2.
inline float squared_length3(const ConsoleVector& v) {
    return (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
}

// 1 / sqrtf(|s|).
inline float reciprocal_length(float squared) {
    return 1.0f / std::sqrt(std::fabs(squared));
}

// v.xyz scaled by k, w given.
inline ConsoleVector scaled3(const ConsoleVector& v, float k, float w) {
    return {v[0] * k, v[1] * k, v[2] * k, w};
}

}  // namespace tovik::body_math
