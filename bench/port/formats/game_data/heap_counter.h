#pragma once
// Heap bytes in use by this benchmark executable (see heap_counter.cpp).

#include <cstddef>

namespace tovik::bench {

std::size_t heap_in_use();
// Starts a new peak from the bytes in use now.
void reset_heap_peak();
std::size_t heap_peak();

}  // namespace tovik::bench
