// Counts the heap bytes in use and their peak, so a benchmark can report the
// peak heap of one operation. Replaces the global allocation functions of this
// benchmark executable only.
#include "heap_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> peak{0};

// Every block carries its size in front, so delete can count it.
constexpr std::size_t kPrefix = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
    auto* block = static_cast<unsigned char*>(std::malloc(size + kPrefix));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t now = in_use.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    return block + kPrefix;
}

void counted_free(void* p) {
    if (!p) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kPrefix;
    in_use.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

namespace tovik::bench {

std::size_t heap_in_use() {
    return in_use.load(std::memory_order_relaxed);
}

void reset_heap_peak() {
    peak.store(in_use.load(std::memory_order_relaxed));
}

std::size_t heap_peak() {
    return peak.load(std::memory_order_relaxed);
}

}  // namespace tovik::bench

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
void operator delete(void* p, std::size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    counted_free(p);
}
