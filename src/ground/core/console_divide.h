#pragma once
// The console's single-precision a / b under the one name the translated
// routines use: a denormal result becomes a zero of its sign; b = 0 gives the
// largest finite float, negative when a is not 0 (or not a number) and the
// signs differ, else positive (0 / 0 included).

#include "console_float.h"

namespace tovik {

inline float console_divide(float a, float b) {
    return div_flush_denormal(a, b);
}

}  // namespace tovik
