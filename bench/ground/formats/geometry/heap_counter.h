#pragma once
// Heap bytes in use, their peak and the number of allocations, counted by this
// executable's replacement of the global operator new and delete.

#include <cstdint>

namespace tovik::bench {

std::uint64_t heap_in_use();
std::uint64_t heap_allocations();
// The peak since the last reset; a reset starts it at the bytes now in use.
std::uint64_t heap_peak();
void reset_heap_peak();

}  // namespace tovik::bench
