#pragma once
// Single-precision steps of the combat routines that check every value they
// form: the console's operation (a subnormal result flushed to zero of the
// same sign), then the routine's own guard, which fails in its own words on
// a value that is not finite.

#include "console_float.h"

namespace tovik {

template <float (*Guard)(float)>
struct GuardedFloat {
    static float add(float a, float b) { return Guard(add_flush_denormal(a, b)); }
    static float sub(float a, float b) { return Guard(sub_flush_denormal(a, b)); }
    static float mul(float a, float b) { return Guard(mul_flush_denormal(a, b)); }
    static float div(float a, float b) { return Guard(div_flush_denormal(a, b)); }
    // A value formed outside the four operations (a root, a sine).
    static float value(float v) { return Guard(flush_denormal(v)); }
    // a + (b - a) x t, with b - a formed first.
    static float lerp(float a, float b, float t) { return add(a, mul(sub(b, a), t)); }
};

}  // namespace tovik
