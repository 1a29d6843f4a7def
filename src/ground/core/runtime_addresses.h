#pragma once
// Console addresses of the console runtime's routines (memory manager, kernel
// and C library) that translated code of every area calls through its host and
// the port serves. An area's own routines and globals live in its own
// `<area>_addresses.h`.

#include <cstdint>

namespace tovik::console {

// Memory manager: (0, size, file tag, line) -> block; (0, block, file tag, line).
inline constexpr std::uint32_t kAllocate = 0x36B180;
inline constexpr std::uint32_t kFree = 0x36B130;
// The C++ runtime's operator delete: (block, flags).
inline constexpr std::uint32_t kOperatorDelete = 0x100740;

// Kernel: mask and unmask an interrupt line (line); thread priority
// (thread, priority).
inline constexpr std::uint32_t kMaskInterrupt = 0x10DC40;
inline constexpr std::uint32_t kUnmaskInterrupt = 0x10DCA8;
inline constexpr std::uint32_t kChangeThreadPriority = 0x10CFF0;

// C library: string compare (a, b) and copy (to, from).
inline constexpr std::uint32_t kStringCompare = 0x128E80;
inline constexpr std::uint32_t kStringCopy = 0x129360;

}  // namespace tovik::console
