/*
 * Splits a byte copy into fixed-size chunks that a worker pool runs as indexed jobs, called
 * directly or through a returned hook.
 */
#include "parallel_copy.h"

#include <algorithm>
#include <cstring>

namespace tovik::play {

void parallel_copy(WorkerPool& pool, void* destination, const void* source, std::size_t count) {
    const std::uint64_t chunks = parallel_copy_chunks(count);
    if (chunks == 0) return;
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    pool.for_each_index(chunks, [=](std::uint64_t chunk) {
        const std::size_t begin = static_cast<std::size_t>(chunk) * kParallelCopyChunk;
        // The last chunk may be short: for 0x100001 bytes, chunk 1 copies the single byte at
        // 0x100000.
        const std::size_t end = std::min(count, begin + kParallelCopyChunk);
        std::memcpy(to + begin, from + begin, end - begin);
    });
}

std::function<void(void*, const void*, std::size_t)> parallel_copy_hook(WorkerPool& pool) {
    // The pool is captured by reference and must outlive the hook.
    return [&pool](void* destination, const void* source, std::size_t count) {
        parallel_copy(pool, destination, source, count);
    };
}

}  // namespace tovik::play
