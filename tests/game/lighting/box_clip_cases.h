#pragma once
// Expected results of the box clip test, made by make_box_clip_cases.py at
// build time with a brute-force numpy model of the eight corners.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

// The two errors as results.
inline constexpr std::uint64_t kBoxClipNanError = 0xEEEEEEEEEEEEEEEEull;
inline constexpr std::uint64_t kBoxClipVmaxError = 0xDDDDDDDDDDDDDDDDull;

// Case k of the random run takes input s (0 to 39) from the pattern
// box_clip_input(k, s) (see the test); the digest sums result_k * (2k + 1) *
// 0x9E3779B97F4A7C15 modulo 2^64 over 100,000 cases.
extern const std::uint64_t kBoxClipDigest;

struct BoxClipCount {
    std::uint64_t code;  // the low word, or an error
    std::size_t count;
};
extern const BoxClipCount kBoxClipCounts[];
extern const std::size_t kBoxClipCountCount;

struct BoxClipEdge {
    const char* what;
    std::uint32_t clip[16];
    std::uint32_t threshold;
    std::uint32_t minimum[3];
    std::uint32_t maximum[3];
    std::uint32_t transform[16];
    bool has_transform;
    std::uint64_t result;
};
extern const BoxClipEdge kBoxClipEdges[];
extern const std::size_t kBoxClipEdgeCount;

}  // namespace tovik::test
