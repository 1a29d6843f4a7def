/*
 * Replaces the global operator new and delete with a malloc and free pair that keeps running
 * totals in atomics. The size stored in front of each block lets any form of delete subtract what
 * new added.
 */
#include "heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> g_in_use{0};
std::atomic<std::uint64_t> g_peak{0};
std::atomic<std::uint64_t> g_count{0};

// Each block carries its size in front of it, 16 bytes so alignment holds.
constexpr std::size_t kPrefix = 16;

// A request for 100 bytes takes 116 from malloc and returns the address 16 bytes in.
void* counted_alloc(std::size_t size) {
    void* raw = std::malloc(size + kPrefix);
    if (!raw) throw std::bad_alloc();
    *static_cast<std::size_t*>(raw) = size;
    const std::uint64_t now = g_in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::uint64_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread stores its value or
    // another has stored one at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    g_count.fetch_add(1, std::memory_order_relaxed);
    return static_cast<char*>(raw) + kPrefix;
}

void counted_free(void* p) {
    if (!p) return;
    // Steps back to the address malloc gave, so p must come from counted_alloc.
    void* raw = static_cast<char*>(p) - kPrefix;
    g_in_use.fetch_sub(*static_cast<std::size_t*>(raw), std::memory_order_relaxed);
    std::free(raw);
}

}  // namespace

void* operator new(std::size_t size) {
    return counted_alloc(size);
}
void* operator new[](std::size_t size) {
    return counted_alloc(size);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
// The size argument is ignored because the prefix already holds it.
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}

namespace tovik::bench {

std::uint64_t heap_in_use() {
    return g_in_use.load();
}
std::uint64_t heap_allocations() {
    return g_count.load();
}
std::uint64_t heap_peak() {
    return g_peak.load();
}
void reset_heap_peak() {
    g_peak.store(g_in_use.load());
}

}  // namespace tovik::bench
