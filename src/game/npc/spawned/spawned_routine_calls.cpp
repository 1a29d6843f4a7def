/*
 * Carries out heap work and checked conversions for spawned-actor routines, sending allocation,
 * freeing and interrupt masking through the host by console address. The heap calls sit between
 * lock() and unlock(), which must stay paired for the depth word to return to its earlier value.
 */
#include "spawned_routine_calls.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "runtime_addresses.h"

namespace tovik {

float SpawnedRoutineCalls::read_float(std::uint32_t address) {
    return std::bit_cast<float>(read(address));
}

void SpawnedRoutineCalls::lock() {
    if (read(kHeapLockInUse, 1) != 0) call(console::kMaskInterrupt, 9);
    word(kHeapLockDepth, read(kHeapLockDepth) + 1);
}

void SpawnedRoutineCalls::unlock() {
    if (read(kHeapLockInUse, 1) != 0) call(console::kUnmaskInterrupt, 9);
    word(kHeapLockDepth, read(kHeapLockDepth) - 1);
}

std::uint32_t SpawnedRoutineCalls::allocate(std::uint32_t size, std::uint32_t file,
                                            std::uint32_t line) {
    lock();
    const std::uint32_t block = call(console::kAllocate, 0, size, file, line);
    unlock();
    return block;
}

void SpawnedRoutineCalls::free(std::uint32_t block, std::uint32_t file, std::uint32_t line) {
    lock();
    call(console::kFree, 0, block, file, line);
    unlock();
}

void SpawnedRoutineCalls::release(std::uint32_t object, std::uint32_t file, std::uint32_t line) {
    // The object's first word addresses its table, and table +8 holds the destructor: for a table
    // at 0x4d9380 the routine is read from 0x4d9388.
    destroy(object, file, line, read(read(object) + 8), 0xFFFFFFFFu);
}

std::span<const std::uint32_t> spawned_routine_arguments(std::span<const std::uint32_t> args,
                                                         std::size_t count, const char* message) {
    if (args.size() != count) throw std::invalid_argument(message);
    return args;
}

// 2.9 gives 2, and -2.9 gives -2, returned as 0xFFFFFFFE.
std::uint32_t spawned_cvt_w_s(float value, const char* routine) {
    if (std::isnan(value)) {
        throw std::runtime_error(std::string(routine) + ": cvt.w.s of NaN is undefined");
    }
    return static_cast<std::uint32_t>(cvt_w_s(value));
}

}  // namespace tovik
