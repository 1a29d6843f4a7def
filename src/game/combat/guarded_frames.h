#pragma once
// Row vectors and frames under a routine's own checked arithmetic: `F`
// supplies add, sub, mul, div and value (a result formed outside the four
// operations), each failing in the routine's words (GuardedFloat, or a
// routine's own set). The order of every sum is the console's.

#include <cmath>

#include "weapon_discharge.h"

namespace tovik {

// x row 0 + y row 1 + z row 2 + w row 3, each partial sum checked.
template <class F>
CombatPoint guarded_row_times(const CombatPoint& v, const CombatMatrix& m) {
    CombatPoint out{};
    for (std::size_t k = 0; k < 4; ++k)
        out[k] = F::add(
            F::add(F::add(F::mul(v[0], m[0][k]), F::mul(v[1], m[1][k])), F::mul(v[2], m[2][k])),
            F::mul(v[3], m[3][k]));
    return out;
}

// a x b, w 0; x = b.z a.y - a.z b.y and likewise.
template <class F>
CombatPoint guarded_cross(const CombatPoint& a, const CombatPoint& b) {
    return {F::sub(F::mul(b[2], a[1]), F::mul(a[2], b[1])),
            F::sub(F::mul(b[0], a[2]), F::mul(a[0], b[2])),
            F::sub(F::mul(b[1], a[0]), F::mul(a[1], b[0])), 0.0f};
}

// z z + (y y + x x).
template <class F>
float guarded_length_squared(const CombatPoint& v) {
    return F::add(F::mul(v[2], v[2]), F::add(F::mul(v[1], v[1]), F::mul(v[0], v[0])));
}

// x, y and z times 1 / the length, or by the largest float when the squared
// length is exactly zero (so a zero vector stays zero); w unchanged.
template <class F>
CombatPoint guarded_normalize(const CombatPoint& v) {
    const float squared = guarded_length_squared<F>(v);
    const float scale =
        squared == 0.0f ? 3.4028235e38f : F::div(1.0f, F::value(std::sqrt(std::fabs(squared))));
    return {F::mul(v[0], scale), F::mul(v[1], scale), F::mul(v[2], scale), v[3]};
}

// The frame a throw is aimed with: row 1 along d (w = d.w), row 0
// horizontal (d crossed with the z axis; with d vertical, crossed with x, or
// with z when |d.z| is below 0.707), row 2 = row 0 x row 1, row 3 the origin.
// A zero d gives the identity rows.
template <class F>
CombatMatrix guarded_frame_along(const CombatPoint& d, const CombatPoint& origin) {
    const CombatPoint r = guarded_cross<F>(d, CombatPoint{0, 0, 1, 0});
    const bool r_zero = r[0] == 0.0f && r[1] == 0.0f && r[2] == 0.0f;
    const bool d_zero = d[0] == 0.0f && d[1] == 0.0f && d[2] == 0.0f;
    if (r_zero && d_zero)
        return {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0}, origin};
    CombatPoint right;
    if (!r_zero) {
        right = guarded_normalize<F>(r);
    } else {
        const CombatPoint axis =
            std::fabs(d[2]) < 0.707f ? CombatPoint{0, 0, 1, 0} : CombatPoint{1, 0, 0, 0};
        right = guarded_normalize<F>(guarded_cross<F>(d, axis));
    }
    CombatPoint forward = guarded_normalize<F>(d);
    forward[3] = d[3];
    const CombatPoint up = guarded_cross<F>(right, forward);
    right[3] = 0.0f;
    return {right, forward, up, origin};
}

}  // namespace tovik
