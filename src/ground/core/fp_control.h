#pragma once
// Floating-point control of host threads. The game thread runs with
// flush-to-zero and denormals-are-zero, like the console's float unit; work
// handed to another thread runs with the control bits of the thread that
// handed it over, so results do not depend on which thread did the work.
//
// Control bits are bits 6 to 15 of MXCSR (denormals-are-zero, the six
// exception masks, rounding control, flush-to-zero). Bits 0 to 5 are the
// sticky exception flags and are never copied between threads.

#include <cstdint>

namespace tovik {

inline constexpr std::uint32_t kFpControlMask = 0xFFC0;
inline constexpr std::uint32_t kFlushToZero = 0x8000;
inline constexpr std::uint32_t kDenormalsAreZero = 0x0040;

// Sets flush-to-zero and denormals-are-zero on the calling thread.
void enable_flush_to_zero();

// The calling thread's control bits (MXCSR AND 0xFFC0).
std::uint64_t current_fp_control();

// Applies the given control bits to the calling thread for the guard's
// lifetime; the thread's own bits come back at destruction. Sticky flags
// raised meanwhile stay raised.
class ScopedFpControl {
public:
    explicit ScopedFpControl(std::uint64_t control_bits);
    ~ScopedFpControl();
    ScopedFpControl(const ScopedFpControl&) = delete;
    ScopedFpControl& operator=(const ScopedFpControl&) = delete;

private:
    std::uint32_t saved_;
    bool changed_;
};

}  // namespace tovik
