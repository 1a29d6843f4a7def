#pragma once
// Digests of the math library's results: one 64-bit value pins millions of
// results, so a constant one unit off or a reordered operation shows. Shared
// by the tests and by the benchmark executable, which derives the pinned
// values of the reduction range again from the independent reference
// implementation (zh_math_reference.h).

#include "worker_pool.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace tovik::zh_math::digest {

// FNV-1a over the bytes of 32-bit words, lowest byte first. A refused call
// adds the length of its message in place of a result.
class ResultDigest {
public:
    void add_word(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            value_ = (value_ ^ ((v >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
        }
    }
    void add_float(float v) { add_word(std::bit_cast<std::uint32_t>(v)); }
    template <typename F>
    void add(F&& compute) {
        try {
            add_float(compute());
        } catch (const std::runtime_error& e) {
            add_word(static_cast<std::uint32_t>(std::string(e.what()).size()));
        }
    }
    std::uint64_t value() const { return value_; }

private:
    std::uint64_t value_ = 0xCBF29CE484222325ull;
};

// Every float from 2^15 to 2^17, both included: the large-argument
// reduction with the high chunk's rounding bit at each of its positions
// (2^15 to 2^16 is where it is taken by a shift). The range is cut into 16
// chunks of 2^20 arguments (the last also holds 2^17); a function's digest
// is the digest of its 16 chunk digests in order, so chunks can run in
// parallel.
inline constexpr std::uint32_t kRangeFirst = 0x47000000u;
inline constexpr std::uint32_t kRangeLast = 0x48000000u;
inline constexpr std::uint32_t kChunks = 16;
inline constexpr std::uint32_t kChunkSize = (kRangeLast - kRangeFirst) / kChunks;

struct RangeDigests {
    std::uint64_t sinf = 0;
    std::uint64_t cosf = 0;
    std::uint64_t tanf = 0;
    std::uint64_t rem_pio2f = 0;  // n, y0 and y1 of every argument
};

// The reference implementation's digests of the range, pinned. Before the
// routines followed the published kernel exactly (the high chunk's rounding
// bit taken by the shift when it is the first fractional chunk) the library
// gave other results on about half the arguments below 2^16.
inline constexpr RangeDigests kPinnedRange = {
    0x0109F95531DE3F70ull,
    0x8CC3118ABE9775F3ull,
    0x9BDDCD35BEB4BA4Dull,
    0x779A84438848C908ull,
};

// Digests of the range for the given functions (each a callable of one
// float; `reduce` returns something with n, y0 and y1). The chunks run on
// the pool, whose workers take the caller's control bits.
template <typename Sin, typename Cos, typename Tan, typename Reduce>
RangeDigests range_digests(WorkerPool& pool, Sin sinf, Cos cosf, Tan tanf, Reduce reduce) {
    RangeDigests chunks[kChunks];
    pool.for_each_index(kChunks, [&](std::uint64_t chunk) {
        ResultDigest s, c, t, r;
        const std::uint32_t first = kRangeFirst + static_cast<std::uint32_t>(chunk) * kChunkSize;
        const std::uint32_t last = chunk + 1 == kChunks ? kRangeLast : first + kChunkSize - 1;
        for (std::uint32_t b = first;; ++b) {
            const float x = std::bit_cast<float>(b);
            s.add([&] { return sinf(x); });
            c.add([&] { return cosf(x); });
            t.add([&] { return tanf(x); });
            const auto reduced = reduce(x);
            r.add_word(static_cast<std::uint32_t>(reduced.n));
            r.add_float(reduced.y0);
            r.add_float(reduced.y1);
            if (b == last) {
                break;
            }
        }
        chunks[chunk] = {s.value(), c.value(), t.value(), r.value()};
    });
    ResultDigest s, c, t, r;
    for (const RangeDigests& d : chunks) {
        for (auto [digest, value] :
             {std::pair{&s, d.sinf}, {&c, d.cosf}, {&t, d.tanf}, {&r, d.rem_pio2f}}) {
            digest->add_word(static_cast<std::uint32_t>(value));
            digest->add_word(static_cast<std::uint32_t>(value >> 32));
        }
    }
    return {s.value(), c.value(), t.value(), r.value()};
}

}  // namespace tovik::zh_math::digest
