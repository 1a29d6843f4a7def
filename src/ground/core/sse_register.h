#pragma once
// The processor's SSE control and status register (MXCSR) of the calling
// thread. Each platform file reads and writes it with that platform's
// compiler intrinsics; fp_control.h builds the control-bit rules on top.

#include <cstdint>

namespace tovik {

std::uint32_t read_sse_register();
void write_sse_register(std::uint32_t value);

}  // namespace tovik
