#pragma once
// Every heap allocation the core's benchmarks make, counted by the
// replacement operator new of core_bench_allocations.cpp.

#include <atomic>
#include <cstdint>

namespace tovik::lan::bench {

extern std::atomic<std::uint64_t> allocations;

}  // namespace tovik::lan::bench
