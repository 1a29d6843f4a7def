#pragma once
// The renderer's bulk copy on the worker pool: one job per 1 MiB chunk, the
// calling thread taking part.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "worker_pool.h"

namespace tovik::play {

inline constexpr std::size_t kParallelCopyChunk = 0x100000;

// (count + 0xFFFFF) >> 20: no job for 0 bytes, two for 0x100001.
constexpr std::uint64_t parallel_copy_chunks(std::size_t count) {
    return (static_cast<std::uint64_t>(count) + (kParallelCopyChunk - 1)) >> 20;
}

// Copies `count` bytes of `source` to `destination` (which must not overlap)
// and returns when every chunk is done.
void parallel_copy(WorkerPool& pool, void* destination, const void* source, std::size_t count);

// The hook the renderer is given when the pool has threads.
std::function<void(void*, const void*, std::size_t)> parallel_copy_hook(WorkerPool& pool);

}  // namespace tovik::play
