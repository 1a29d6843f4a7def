#include "sse_register.h"

#include <xmmintrin.h>

namespace tovik {

// _mm_getcsr and _mm_setcsr are the Windows compilers' documented way to
// reach MXCSR on x64; _controlfp would hide denormals-are-zero behind its
// own flag layout.
std::uint32_t read_sse_register() {
    return _mm_getcsr();
}

void write_sse_register(std::uint32_t value) {
    _mm_setcsr(value);
}

}  // namespace tovik
