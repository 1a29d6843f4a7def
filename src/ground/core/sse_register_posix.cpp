/*
 * Reads and writes the calling thread's MXCSR through compiler builtins; the build stops on
 * processors without that register.
 */
#include "sse_register.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "The SSE control register exists only on x86 processors."
#endif

namespace tovik {

std::uint32_t read_sse_register() {
    return __builtin_ia32_stmxcsr();
}

void write_sse_register(std::uint32_t value) {
    __builtin_ia32_ldmxcsr(value);
}

}  // namespace tovik
