#pragma once
// The number rules of the console's vector units on 32-bit float patterns.
// The units have no denormals, infinities or NaNs: an operand with biased
// exponent 0 counts as a zero of its sign, exponent 255 is an ordinary huge
// value (console_float_to_double), a denormal result becomes a zero of its
// sign and a result beyond the single range is recomputed in double
// precision and saturates. The particle microprogram machine and the box
// clip test share these rules; each names its own errors through a `Rules`
// type with two [[noreturn]] static members, `nan_result()` and
// `max_of_signed_zeros()`.
//
// The common case is one single-precision operation through the flushed
// helpers (which give the IEEE result and the flush whatever the thread's
// control bits hold) and two exponent tests; only exponent-255 operands and
// results leave it.

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "console_float.h"

namespace tovik::vector_unit {

// The largest magnitude the units hold.
inline constexpr std::uint32_t kLargestMagnitude = 0x7FFFFFFFu;
inline constexpr std::uint32_t kSignBit = 0x80000000u;

inline std::uint32_t biased_exponent(std::uint32_t p) {
    return (p >> 23) & 0xFFu;
}

// A pattern with exponent 0 as the zero of its sign, others unchanged.
inline std::uint32_t zero_if_denormal(std::uint32_t p) {
    return biased_exponent(p) == 0 ? (p & kSignBit) : p;
}

inline std::uint32_t bits_of(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

// A double result as a vector-unit value: |x| rounded to single precision;
// past the single range the exponent 255 encoding of |x| x 0.5 rounded, and
// past that the largest magnitude; a denormal result flushed; the sign of x
// kept, on zeros too. False for a NaN, which has no value.
inline bool pattern_of_double(double x, std::uint32_t& out) {
    if (std::isnan(x)) return false;
    const std::uint32_t sign = std::signbit(x) ? kSignBit : 0u;
    const double magnitude = std::fabs(x);
    // Rounded by hand below the normal range, as the flushed helpers do, so
    // the thread's flush-to-zero bit cannot touch it.
    const float m = console_float_detail::round_and_flush(magnitude);
    const std::uint32_t mb = bits_of(m);
    if (biased_exponent(mb) != 0xFFu) {
        out = sign | (biased_exponent(mb) == 0 ? 0u : mb);
        return true;
    }
    const float h = static_cast<float>(magnitude * 0.5);
    out = sign | (std::isinf(h) ? kLargestMagnitude : bits_of(h) + 0x00800000u);
    return true;
}

// The signed key by which MAX and MINI order patterns: the magnitude bits,
// negated when the sign bit is set.
inline std::int64_t order_key(std::uint32_t p) {
    const auto magnitude = static_cast<std::int64_t>(p & kLargestMagnitude);
    return (p & kSignBit) != 0 ? -magnitude : magnitude;
}

template <typename Rules>
struct Arithmetic {
    static std::uint32_t from_double(double x) {
        std::uint32_t out = 0;
        if (!pattern_of_double(x, out)) Rules::nan_result();
        return out;
    }

    static std::uint32_t add(std::uint32_t a, std::uint32_t b) {
        if (biased_exponent(a) != 0xFFu && biased_exponent(b) != 0xFFu) [[likely]] {
            const std::uint32_t r =
                bits_of(add_flush_denormal(std::bit_cast<float>(zero_if_denormal(a)),
                                           std::bit_cast<float>(zero_if_denormal(b))));
            if (biased_exponent(r) != 0xFFu) [[likely]]
                return r;
        }
        return from_double(console_float_to_double(a) + console_float_to_double(b));
    }

    static std::uint32_t sub(std::uint32_t a, std::uint32_t b) {
        if (biased_exponent(a) != 0xFFu && biased_exponent(b) != 0xFFu) [[likely]] {
            const std::uint32_t r =
                bits_of(sub_flush_denormal(std::bit_cast<float>(zero_if_denormal(a)),
                                           std::bit_cast<float>(zero_if_denormal(b))));
            if (biased_exponent(r) != 0xFFu) [[likely]]
                return r;
        }
        return from_double(console_float_to_double(a) - console_float_to_double(b));
    }

    static std::uint32_t mul(std::uint32_t a, std::uint32_t b) {
        if (biased_exponent(a) != 0xFFu && biased_exponent(b) != 0xFFu) [[likely]] {
            const std::uint32_t r =
                bits_of(mul_flush_denormal(std::bit_cast<float>(zero_if_denormal(a)),
                                           std::bit_cast<float>(zero_if_denormal(b))));
            if (biased_exponent(r) != 0xFFu) [[likely]]
                return r;
        }
        return from_double(console_float_to_double(a) * console_float_to_double(b));
    }

    // The larger (max) or smaller pattern by order_key, copied unchanged; a
    // positive and a negative zero have equal keys and different bits.
    static std::uint32_t max(std::uint32_t a, std::uint32_t b) {
        const std::int64_t ka = order_key(a);
        const std::int64_t kb = order_key(b);
        if (ka == kb && a != b) Rules::max_of_signed_zeros();
        return ka >= kb ? a : b;
    }
    static std::uint32_t min(std::uint32_t a, std::uint32_t b) {
        const std::int64_t ka = order_key(a);
        const std::int64_t kb = order_key(b);
        if (ka == kb && a != b) Rules::max_of_signed_zeros();
        return ka <= kb ? a : b;
    }
};

// Four components at once: ADD, SUB and MUL on four patterns. Operands are
// read with their denormals as zeros and the hardware result is flushed by
// its bits; a lane whose operands or result leave the common case (exponent
// 255, or a product that may have met flush-to-zero: a zero from two
// nonzero factors) is computed again by the scalar rules of Arithmetic,
// which also raise the errors. Lanes outside `selected` are not checked.
using Lanes = std::array<std::uint32_t, 4>;
enum class LaneOp { add, sub, mul };

[[gnu::always_inline]] inline __m128i lanes_load(const Lanes& q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q.data()));
}
[[gnu::always_inline]] inline Lanes lanes_store(__m128i v) {
    Lanes q;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q.data()), v);
    return q;
}
// All ones in the lanes a component mask selects (x = lane 0 = bit 8, y 4,
// z 2, w 1).
[[gnu::always_inline]] inline __m128i lanes_selection(unsigned mask) {
    return _mm_set_epi32((mask & 1u) ? -1 : 0, (mask & 2u) ? -1 : 0, (mask & 4u) ? -1 : 0,
                         (mask & 8u) ? -1 : 0);
}
[[gnu::always_inline]] inline __m128i lanes_exponent(__m128i v) {
    return _mm_and_si128(v, _mm_set1_epi32(0x7F800000));
}
// Exponent-0 patterns as zeros of their sign.
[[gnu::always_inline]] inline __m128i lanes_zero_denormals(__m128i v) {
    const __m128i tiny = _mm_cmpeq_epi32(lanes_exponent(v), _mm_setzero_si128());
    return _mm_andnot_si128(_mm_and_si128(tiny, _mm_set1_epi32(0x7FFFFFFF)), v);
}
// The selected lanes of `value` into `target`.
[[gnu::always_inline]] inline void lanes_write(Lanes& target, const Lanes& value,
                                               __m128i selected) {
    target = lanes_store(_mm_or_si128(_mm_and_si128(selected, lanes_load(value)),
                                      _mm_andnot_si128(selected, lanes_load(target))));
}

template <typename Rules, LaneOp op>
[[gnu::always_inline]] inline Lanes lanes_apply(const Lanes& qa, const Lanes& qb,
                                                __m128i selected) {
    const __m128i a = lanes_load(qa);
    const __m128i b = lanes_load(qb);
    const __m128i huge = _mm_set1_epi32(0x7F800000);
    __m128i odd = _mm_or_si128(_mm_cmpeq_epi32(lanes_exponent(a), huge),
                               _mm_cmpeq_epi32(lanes_exponent(b), huge));
    const __m128 fa = _mm_castsi128_ps(lanes_zero_denormals(a));
    const __m128 fb = _mm_castsi128_ps(lanes_zero_denormals(b));
    __m128i r;
    if constexpr (op == LaneOp::add) {
        r = _mm_castps_si128(_mm_add_ps(fa, fb));
    } else if constexpr (op == LaneOp::sub) {
        r = _mm_castps_si128(_mm_sub_ps(fa, fb));
    } else {
        r = _mm_castps_si128(_mm_mul_ps(fa, fb));
        const __m128i magnitude = _mm_set1_epi32(0x7FFFFFFF);
        const __m128i zero = _mm_setzero_si128();
        const __m128i zero_factor =
            _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(fa), magnitude), zero),
                         _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(fb), magnitude), zero));
        odd = _mm_or_si128(odd,
                           _mm_andnot_si128(zero_factor, _mm_cmpeq_epi32(lanes_exponent(r), zero)));
    }
    odd = _mm_and_si128(_mm_or_si128(odd, _mm_cmpeq_epi32(lanes_exponent(r), huge)), selected);
    Lanes out = lanes_store(lanes_zero_denormals(r));
    const int lanes_odd = _mm_movemask_ps(_mm_castsi128_ps(odd));
    if (lanes_odd != 0) [[unlikely]] {
        for (int k = 0; k < 4; ++k) {
            if ((lanes_odd & (1 << k)) == 0) continue;
            if constexpr (op == LaneOp::add) {
                out[k] = Arithmetic<Rules>::add(qa[k], qb[k]);
            } else if constexpr (op == LaneOp::sub) {
                out[k] = Arithmetic<Rules>::sub(qa[k], qb[k]);
            } else {
                out[k] = Arithmetic<Rules>::mul(qa[k], qb[k]);
            }
        }
    }
    return out;
}

// The six judgement bits of CLIP for a point (x, y, z, w): bit 2k when
// component k is above |w|, bit 2k + 1 when below -|w| (k = 0, 1, 2), the
// values read as the unit reads them. A float compare of the patterns with
// their denormals as zeros gives the same answers unless a component has
// exponent 255; then the values are compared in double precision.
inline std::uint32_t clip_judgement(const Lanes& p) {
    const __m128i v = lanes_load(p);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(lanes_exponent(v), _mm_set1_epi32(0x7F800000))) != 0) {
        const double w = std::fabs(console_float_to_double(p[3]));
        std::uint32_t bits = 0;
        for (int k = 0; k < 3; ++k) {
            const double c = console_float_to_double(p[k]);
            if (c > w) bits |= 1u << (2 * k);
            if (-w > c) bits |= 2u << (2 * k);
        }
        return bits;
    }
    const __m128 f = _mm_castsi128_ps(lanes_zero_denormals(v));
    const __m128 w =
        _mm_and_ps(_mm_shuffle_ps(f, f, 0xFF), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    const int above = _mm_movemask_ps(_mm_cmpgt_ps(f, w));
    const int below = _mm_movemask_ps(_mm_cmplt_ps(f, _mm_xor_ps(w, _mm_set1_ps(-0.0f))));
    std::uint32_t bits = 0;
    for (int k = 0; k < 3; ++k) {
        bits |= static_cast<std::uint32_t>((above >> k) & 1) << (2 * k);
        bits |= static_cast<std::uint32_t>((below >> k) & 1) << (2 * k + 1);
    }
    return bits;
}

}  // namespace tovik::vector_unit
