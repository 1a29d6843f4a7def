/*
 * Reads and writes the register of the calling thread, so a guard must be destroyed on the thread
 * that built it.
 */
#include "fp_control.h"

#include "sse_register.h"

namespace tovik {

namespace {
constexpr std::uint32_t kStickyFlags = 0x003F;
}

void enable_flush_to_zero() {
    write_sse_register(read_sse_register() | kFlushToZero | kDenormalsAreZero);
}

std::uint64_t current_fp_control() {
    return read_sse_register() & kFpControlMask;
}

ScopedFpControl::ScopedFpControl(std::uint64_t control_bits)
    : saved_(read_sse_register()), changed_(false) {
    const auto wanted = static_cast<std::uint32_t>(control_bits) & kFpControlMask;
    if ((saved_ & kFpControlMask) != wanted) {
        write_sse_register((saved_ & kStickyFlags) | wanted);
        changed_ = true;
    }
}

ScopedFpControl::~ScopedFpControl() {
    if (changed_) {
        // Flags come from the register as it is now, control bits from the saved value: current
        // 0x1FA1 and saved 0x9FC0 give 0x9FE1.
        write_sse_register((read_sse_register() & kStickyFlags) | (saved_ & kFpControlMask));
    }
}

}  // namespace tovik
