/*
 * Checks the chunked copy against a plain memcpy at sizes around the chunk boundaries, with and
 * without worker threads, and then through the hook made from a pool.
 */
#include "parallel_copy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace parallel_copy_test {
namespace {

using tovik::WorkerPool;
using tovik::play::kParallelCopyChunk;
using tovik::play::parallel_copy;
using tovik::play::parallel_copy_chunks;

TEST(ParallelCopy, ChunksOfOneMebibyte) {
    struct Case {
        std::size_t count;
        std::uint64_t chunks;
    };
    // The count is rounded up, so one byte over a full chunk costs another, while zero bytes need
    // none: 3 chunks + 7 bytes give 4.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{kParallelCopyChunk - 1, 1},
                          Case{kParallelCopyChunk, 1}, Case{kParallelCopyChunk + 1, 2},
                          Case{3 * kParallelCopyChunk, 3}, Case{3 * kParallelCopyChunk + 7, 4}}) {
        EXPECT_EQ(parallel_copy_chunks(c.count), c.chunks) << c.count;
    }
}

TEST(ParallelCopy, EqualsMemcpyAroundTheChunkBoundaries) {
    const std::size_t largest = 3 * kParallelCopyChunk + 1;
    // The 16 spare bytes leave room for the offset of 3 and at least 13 bytes behind the longest
    // copy.
    std::vector<unsigned char> source(largest + 16);
    std::uint32_t seed = 12345;
    for (unsigned char& byte : source) {
        seed = seed * 1103515245u + 12345u;
        // Takes the top byte because the low bits of such a generator repeat quickly: the lowest
        // byte has a period of 256, so a chunk copied from the wrong mebibyte would look right.
        byte = static_cast<unsigned char>(seed >> 24);
    }
    const std::size_t sizes[] = {0,
                                 1,
                                 kParallelCopyChunk - 1,
                                 kParallelCopyChunk,
                                 kParallelCopyChunk + 1,
                                 2 * kParallelCopyChunk - 1,
                                 2 * kParallelCopyChunk,
                                 2 * kParallelCopyChunk + 1,
                                 3 * kParallelCopyChunk + 1};
    // With 0 workers the copy still has to be complete when the call returns.
    for (const std::uint32_t workers : {0u, 3u}) {
        WorkerPool pool(workers);
        for (const std::size_t size : sizes) {
            for (const std::size_t offset : {std::size_t{0}, std::size_t{3}}) {
                // Bytes past the copy keep their fill, so an overlong chunk shows.
                std::vector<unsigned char> copied(largest + 16, 0xAB);
                std::vector<unsigned char> expected(largest + 16, 0xAB);
                parallel_copy(pool, copied.data() + offset, source.data() + offset, size);
                if (size != 0) std::memcpy(expected.data() + offset, source.data() + offset, size);
                EXPECT_TRUE(copied == expected) << workers << " workers, " << size << " bytes";
            }
        }
    }
}

TEST(ParallelCopy, TheHookCopiesThroughThePool) {
    WorkerPool pool(3);
    const auto hook = tovik::play::parallel_copy_hook(pool);
    std::vector<unsigned char> source(kParallelCopyChunk + 1, 7);
    // This byte is alone in the second chunk, so a hook that copied just the first would leave a 0
    // there.
    source.back() = 9;
    std::vector<unsigned char> copied(source.size(), 0);
    hook(copied.data(), source.data(), source.size());
    EXPECT_EQ(copied, source);
}

}  // namespace
}  // namespace parallel_copy_test
