/*
 * Replaces the program's global operator new and delete with malloc and free, adding one to a
 * shared count for each request.
 */
#include "core_bench_allocations.h"

#include <cstdlib>
#include <new>

namespace tovik::lan::bench {

std::atomic<std::uint64_t> allocations{0};

}  // namespace tovik::lan::bench

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    tovik::lan::bench::allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for zero bytes, which would throw here.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
