/*
 * Provides stateless operations on a four-float value type, so an algorithm written against one
 * lane type also compiles with the other. Values are loaded from memory or built from constants,
 * pass through lane-wise arithmetic and bit operations, and are stored back. Comparisons yield
 * masks that the bit operations can use to select or clear lanes. A change to an operation in one
 * form needs the same change in the other, or their results drift apart.
 */
#pragma once
// Four float lanes for the animation inner loops, in two forms with the
// same operations: `PortableLanes` in plain C++ and, on x86-64, `Sse2Lanes`
// in SSE2 registers. Every operation is one IEEE operation per lane (or a
// bit operation), so both give the same bits; `FastLanes` is the one the
// build has.

#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Decides both whether `Sse2Lanes` exists and which type `FastLanes` names.
#define TOVIK_FLOAT_LANES_SSE2 1
#endif

namespace tovik {

struct PortableLanes {
    using V = std::array<float, 4>;

    static V load(const float* p) { return {p[0], p[1], p[2], p[3]}; }
    // Three floats, the fourth lane zero.
    static V load3(const float* p) { return {p[0], p[1], p[2], 0.0f}; }
    static void store(float* p, const V& v) {
        for (int i = 0; i < 4; ++i) p[i] = v[i];
    }
    static V splat(float v) { return {v, v, v, v}; }
    static float first(const V& v) { return v[0]; }
    static V set(float x, float y, float z, float w) { return {x, y, z, w}; }
    // Takes raw bit patterns, for masks that are awkward to write as floats. 0x80000000 in a lane
    // is a sign mask: `bit_xor` with it negates that lane.
    static V bits(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
        return {std::bit_cast<float>(x), std::bit_cast<float>(y), std::bit_cast<float>(z),
                std::bit_cast<float>(w)};
    }
    static V add(const V& a, const V& b) {
        return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
    }
    static V sub(const V& a, const V& b) {
        return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]};
    }
    static V mul(const V& a, const V& b) {
        return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
    }
    static V bit_and(const V& a, const V& b) {
        return combine(a, b, [](std::uint32_t x, std::uint32_t y) { return x & y; });
    }
    static V bit_or(const V& a, const V& b) {
        return combine(a, b, [](std::uint32_t x, std::uint32_t y) { return x | y; });
    }
    static V bit_xor(const V& a, const V& b) {
        return combine(a, b, [](std::uint32_t x, std::uint32_t y) { return x ^ y; });
    }
    // All bits set in the lanes where a < b (never for NaN).
    static V less(const V& a, const V& b) {
        // An all-ones lane is itself a NaN pattern, so a mask belongs in the bit operations;
        // arithmetic on it gives NaN, and `any_nan` reports it.
        V out{};
        for (int i = 0; i < 4; ++i) out[i] = std::bit_cast<float>(a[i] < b[i] ? ~0u : 0u);
        return out;
    }
    template <int Lane>
    static V broadcast(const V& v) {
        return splat(v[Lane]);
    }
    // ((v0 + v1) + v2) + v3 in every lane.
    static V ordered_sum(const V& v) { return splat(((v[0] + v[1]) + v[2]) + v[3]); }
    // NaN is the only value that compares unequal to itself.
    static bool any_nan(const V& v) {
        return v[0] != v[0] || v[1] != v[1] || v[2] != v[2] || v[3] != v[3];
    }

private:
    // C++ has no bitwise operators on floats, so each lane is viewed as an integer, combined and
    // viewed as a float again.
    template <typename Op>
    static V combine(const V& a, const V& b, Op op) {
        V out{};
        for (int i = 0; i < 4; ++i) {
            out[i] = std::bit_cast<float>(
                op(std::bit_cast<std::uint32_t>(a[i]), std::bit_cast<std::uint32_t>(b[i])));
        }
        return out;
    }
};

#if defined(TOVIK_FLOAT_LANES_SSE2)

struct Sse2Lanes {
    using V = __m128;

    // The unaligned load and store let `p` be any float address; the aligned forms would fault off
    // a 16-byte boundary.
    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V load3(const float* p) {
        // Reads two floats and then one, so nothing past p[2] is touched. The single load clears
        // its upper lanes, which makes the fourth lane zero.
        const V xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
        return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
    }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V splat(float v) { return _mm_set1_ps(v); }
    static float first(V v) { return _mm_cvtss_f32(v); }
    // The `setr` form puts the first argument in lane 0, matching the array order of the portable
    // version.
    static V set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    static V bits(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
        return _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(x), static_cast<int>(y),
                                               static_cast<int>(z), static_cast<int>(w)));
    }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V bit_and(V a, V b) { return _mm_and_ps(a, b); }
    static V bit_or(V a, V b) { return _mm_or_ps(a, b); }
    static V bit_xor(V a, V b) { return _mm_xor_ps(a, b); }
    static V less(V a, V b) { return _mm_cmplt_ps(a, b); }
    template <int Lane>
    static V broadcast(V v) {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
    }
    // Adds strictly from left to right in the lowest lane, because float addition depends on
    // grouping. For 1, 1e8, -1e8, 0 this order gives 0, as the 1 is lost in rounding, while adding
    // the middle pair first would give 1.
    static V ordered_sum(V v) {
        V s = _mm_add_ss(v, broadcast<1>(v));
        // `_mm_movehl_ps` brings lane 2 down to lane 0, the only lane the scalar add sums.
        s = _mm_add_ss(s, _mm_movehl_ps(v, v));
        s = _mm_add_ss(s, broadcast<3>(v));
        return broadcast<0>(s);
    }
    // The unordered compare of v with itself marks the NaN lanes, and the move mask gathers one
    // bit from each.
    static bool any_nan(V v) { return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0; }
};

using FastLanes = Sse2Lanes;

#else

using FastLanes = PortableLanes;

#endif

}  // namespace tovik
