#include "console_float.h"

// The console's results are only reproduced with plain IEEE single
// precision: reassociation, reciprocal tricks or flush-to-zero from
// fast-math would all change them.
#if defined(__FAST_MATH__)
#error "tovik_core must not be built with fast-math"
#endif

namespace tovik {

float unfused_multiply_add_probe(float a, float b, float c) {
    return a * b + c;
}

}  // namespace tovik
