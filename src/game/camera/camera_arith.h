#pragma once
// The checked single-precision steps the camera's routines are built from.
// Each routine family has its own message for a value that left the finite
// range, so one small checker carries that message through a routine:
// `Checked c{"Camera rig requires finite arithmetic"}; c.mul(a, b)`.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "animation_float.h"

namespace tovik::camera_arith {

[[noreturn]] inline void raise(const char* text) {
    throw std::runtime_error(text);
}

// A magnitude below the smallest normal float becomes a zero of its sign.
inline float flush(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    if ((bits & 0x7F800000u) == 0) return std::bit_cast<float>(bits & 0x80000000u);
    return v;
}

struct Checked {
    const char* message;

    float ok(float v) const {
        if (!std::isfinite(v)) raise(message);
        return v;
    }
    void ok4(const Float4& v) const {
        for (float c : v) ok(c);
    }
    float add(float a, float b) const { return ok(a + b); }
    float sub(float a, float b) const { return ok(a - b); }
    float mul(float a, float b) const { return ok(a * b); }
    // A zero divisor raises `zero_message`.
    float div(float a, float b, const char* zero_message) const {
        if (b == 0.0f) raise(zero_message);
        return ok(a / b);
    }
    Float4 add4(const Float4& a, const Float4& b) const {
        return {add(a[0], b[0]), add(a[1], b[1]), add(a[2], b[2]), add(a[3], b[3])};
    }
    Float4 sub4(const Float4& a, const Float4& b) const {
        return {sub(a[0], b[0]), sub(a[1], b[1]), sub(a[2], b[2]), sub(a[3], b[3])};
    }
    Float4 scale4(const Float4& a, float k) const {
        return {mul(a[0], k), mul(a[1], k), mul(a[2], k), mul(a[3], k)};
    }
};

// v M for four rows, unchecked, summed from row 0 up. Sums and products only:
// a step that leaves the finite range leaves its result non-finite, so
// checking the results checks every step.
inline Float4 row_times_unchecked(const Float4& v, const std::array<Float4, 4>& m) {
    Float4 out{};
    for (int i = 0; i < 4; ++i)
        out[i] = ((v[0] * m[0][i] + v[1] * m[1][i]) + v[2] * m[2][i]) + v[3] * m[3][i];
    return out;
}

// The same with every result flushed as well.
struct Flushed {
    const char* message;

    float ok(float v) const {
        if (!std::isfinite(v)) raise(message);
        return flush(v);
    }
    float add(float a, float b) const { return ok(a + b); }
    float sub(float a, float b) const { return ok(a - b); }
    float mul(float a, float b) const { return ok(a * b); }
};

}  // namespace tovik::camera_arith
