#include "console_matrix.h"

#include <emmintrin.h>

#include "console_float.h"

namespace tovik {
namespace {

// Four lanes of the flushed product's arithmetic. A lane's product is the
// IEEE one under any control bits when its exponent is 1 to 254 or one of
// its factors is an exact zero; such a product added to a flushed sum gives
// the IEEE sum, so one flush of the bits completes each step. Lanes that
// leave this (denormal, infinite or NaN products) are collected, and the
// caller computes the whole matrix again with the scalar helpers.
struct FlushedLanes {
    __m128i unsure = _mm_setzero_si128();

    static __m128i exponent_bits(__m128 v) {
        return _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7F800000));
    }
    static __m128i zero_mask(__m128 v) {
        return _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7FFFFFFF)),
                               _mm_setzero_si128());
    }
    static __m128 flush(__m128 v) {
        const __m128i tiny = _mm_cmpeq_epi32(exponent_bits(v), _mm_setzero_si128());
        return _mm_castsi128_ps(
            _mm_andnot_si128(_mm_and_si128(tiny, _mm_set1_epi32(0x7FFFFFFF)), _mm_castps_si128(v)));
    }
    __m128 product(__m128 a, __m128 b, __m128i zero_factor) {
        const __m128 p = _mm_mul_ps(a, b);
        const __m128i e = exponent_bits(p);
        const __m128i odd = _mm_or_si128(_mm_cmpeq_epi32(e, _mm_setzero_si128()),
                                         _mm_cmpeq_epi32(e, _mm_set1_epi32(0x7F800000)));
        unsure = _mm_or_si128(unsure, _mm_andnot_si128(zero_factor, odd));
        return p;
    }
    bool all_sure() const { return _mm_movemask_epi8(unsure) == 0; }
};

ConsoleMatrix multiply_matrices_flushed_scalar(const ConsoleMatrix& a, const ConsoleMatrix& b) {
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        const ConsoleVector row = transform_vector_flushed(
            a, ConsoleVector{b[4 * i], b[4 * i + 1], b[4 * i + 2], b[4 * i + 3]});
        for (int j = 0; j < 4; ++j) out[4 * i + j] = row[j];
    }
    return out;
}

}  // namespace

ConsoleVector rotate_vector_flushed(const ConsoleMatrix& m, const ConsoleVector& v, float w) {
    ConsoleVector out{};
    for (int j = 0; j < 3; ++j) {
        float s = mul_flush_denormal(v[0], m[j]);
        s = mul_add_flush(s, v[1], m[4 + j]);
        s = mul_add_flush(s, v[2], m[8 + j]);
        out[j] = s;
    }
    out[3] = w;
    return out;
}

ConsoleVector transform_vector_flushed(const ConsoleMatrix& m, const ConsoleVector& v) {
    ConsoleVector out{};
    for (int j = 0; j < 4; ++j) {
        float s = mul_flush_denormal(v[0], m[j]);
        s = mul_add_flush(s, v[1], m[4 + j]);
        s = mul_add_flush(s, v[2], m[8 + j]);
        s = mul_add_flush(s, v[3], m[12 + j]);
        out[j] = s;
    }
    return out;
}

ConsoleMatrix multiply_matrices_flushed(const ConsoleMatrix& a, const ConsoleMatrix& b) {
    // Row i of the result is row i of b through a, the four columns at once:
    // s = flush(b_i0 a_0), then s = flush(b_ik a_k + s) for k = 1 to 3.
    __m128 rows[4];
    __m128i row_zero[4];
    for (int k = 0; k < 4; ++k) {
        rows[k] = _mm_loadu_ps(&a[4 * k]);
        row_zero[k] = FlushedLanes::zero_mask(rows[k]);
    }
    FlushedLanes lanes;
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        const __m128 v = _mm_loadu_ps(&b[4 * i]);
        const __m128i v_zero = FlushedLanes::zero_mask(v);
        const __m128 p0 = lanes.product(_mm_shuffle_ps(v, v, 0x00), rows[0],
                                        _mm_or_si128(row_zero[0], _mm_shuffle_epi32(v_zero, 0x00)));
        __m128 s = FlushedLanes::flush(p0);
        const __m128 p1 = lanes.product(_mm_shuffle_ps(v, v, 0x55), rows[1],
                                        _mm_or_si128(row_zero[1], _mm_shuffle_epi32(v_zero, 0x55)));
        s = FlushedLanes::flush(_mm_add_ps(p1, s));
        const __m128 p2 = lanes.product(_mm_shuffle_ps(v, v, 0xAA), rows[2],
                                        _mm_or_si128(row_zero[2], _mm_shuffle_epi32(v_zero, 0xAA)));
        s = FlushedLanes::flush(_mm_add_ps(p2, s));
        const __m128 p3 = lanes.product(_mm_shuffle_ps(v, v, 0xFF), rows[3],
                                        _mm_or_si128(row_zero[3], _mm_shuffle_epi32(v_zero, 0xFF)));
        s = FlushedLanes::flush(_mm_add_ps(p3, s));
        _mm_storeu_ps(&out[4 * i], s);
    }
    if (lanes.all_sure()) [[likely]] {
        return out;
    }
    return multiply_matrices_flushed_scalar(a, b);
}

ConsoleMatrix multiply_matrices(const ConsoleMatrix& a, const ConsoleMatrix& b) {
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[4 * i + j] =
                ((a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j]) +
                a[4 * i + 3] * b[12 + j];
        }
    }
    return out;
}

ConsoleMatrix invert_rigid_matrix(const ConsoleMatrix& m) {
    ConsoleMatrix out = m;
    out[1] = m[4];
    out[4] = m[1];
    out[2] = m[8];
    out[8] = m[2];
    out[6] = m[9];
    out[9] = m[6];
    if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f) return out;
    const ConsoleVector t = {sub_flush_denormal(0.0f, m[12]), sub_flush_denormal(0.0f, m[13]),
                             sub_flush_denormal(0.0f, m[14]), 0.0f};
    const ConsoleVector row = rotate_vector_flushed(out, t, m[15]);
    for (int j = 0; j < 4; ++j) out[12 + j] = row[j];
    return out;
}

}  // namespace tovik
