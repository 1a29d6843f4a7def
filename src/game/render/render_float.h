#pragma once
// The console's single-precision operations under the short names the
// render area's translated routines use: every result in the denormal range
// becomes a zero of its sign, and a division by zero gives the largest
// finite float.

#include "console_float.h"

namespace tovik::render {

inline float mul(float a, float b) {
    return mul_flush_denormal(a, b);
}
inline float add(float a, float b) {
    return add_flush_denormal(a, b);
}
inline float sub(float a, float b) {
    return sub_flush_denormal(a, b);
}
inline float quo(float a, float b) {
    return div_flush_denormal(a, b);
}

}  // namespace tovik::render
