#pragma once
// Four float lanes, and four 32-bit integer lanes beside them, for the inner
// loops of animation, sound mixing and model decoding, in two forms with the
// same operations: `PortableLanes` in plain C++ and, on x86-64, `Sse2Lanes`
// in SSE2 registers. Every operation is one IEEE operation per lane (or an
// integer or bit operation), so both give the same bits (but for which
// payload a NaN made from two NaN operands keeps: the processor keeps the
// first operand's, plain C++ either); `FastLanes` is the one the build has.
// This is the one place that names the SSE2 intrinsics.
//
// The integer lanes `I` also hold eight 16-bit lanes: 16-bit lane 2k is the
// low half of 32-bit lane k. Loads and stores are little-endian.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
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
    static V div(const V& a, const V& b) {
        return {a[0] / b[0], a[1] / b[1], a[2] / b[2], a[3] / b[3]};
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
    static bool any_nan(const V& v) {
        return v[0] != v[0] || v[1] != v[1] || v[2] != v[2] || v[3] != v[3];
    }

    // Integer lanes.
    struct I {
        std::array<std::int32_t, 4> w;
    };

    static I load_i(const void* p) {
        I v{};
        const auto* b = static_cast<const std::uint8_t*>(p);
        for (int k = 0; k < 4; ++k) v.w[k] = le32(b + 4 * k);
        return v;
    }
    // Four bytes into lane 0, the other lanes zero.
    static I load_i32(const void* p) {
        return {{le32(static_cast<const std::uint8_t*>(p)), 0, 0, 0}};
    }
    // Eight bytes into lanes 0 and 1, the other lanes zero.
    static I load_i64(const void* p) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return {{le32(b), le32(b + 4), 0, 0}};
    }
    static void store_i(void* p, const I& v) {
        auto* b = static_cast<std::uint8_t*>(p);
        for (int k = 0; k < 4; ++k) {
            const auto u = static_cast<std::uint32_t>(v.w[k]);
            for (int i = 0; i < 4; ++i) b[4 * k + i] = static_cast<std::uint8_t>(u >> (8 * i));
        }
    }
    static I set_i(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w) {
        return {{x, y, z, w}};
    }
    static I splat_i(std::int32_t v) { return {{v, v, v, v}}; }
    static I add_i32(const I& a, const I& b) {
        return map2(a, b, [](std::uint32_t x, std::uint32_t y) { return x + y; });
    }
    static I sub_i32(const I& a, const I& b) {
        return map2(a, b, [](std::uint32_t x, std::uint32_t y) { return x - y; });
    }
    static I and_i(const I& a, const I& b) {
        return map2(a, b, [](std::uint32_t x, std::uint32_t y) { return x & y; });
    }
    static I or_i(const I& a, const I& b) {
        return map2(a, b, [](std::uint32_t x, std::uint32_t y) { return x | y; });
    }
    template <int N>
    static I shift_left_i32(const I& a) {
        return map2(a, a, [](std::uint32_t x, std::uint32_t) { return x << N; });
    }
    // Shifts in the sign bit.
    template <int N>
    static I shift_right_i32(const I& a) {
        I v{};
        for (int k = 0; k < 4; ++k) v.w[k] = a.w[k] >> N;
        return v;
    }
    // Shifts in zeros.
    template <int N>
    static I shift_right_logical_i32(const I& a) {
        return map2(a, a, [](std::uint32_t x, std::uint32_t) { return x >> N; });
    }
    // (a0, b0, a1, b1) of the 32-bit lanes.
    static I unpack_low_i32(const I& a, const I& b) { return {{a.w[0], b.w[0], a.w[1], b.w[1]}}; }
    // (a01, b01) and (a23, b23) of the 64-bit halves.
    static I unpack_low_i64(const I& a, const I& b) { return {{a.w[0], a.w[1], b.w[0], b.w[1]}}; }
    static I unpack_high_i64(const I& a, const I& b) { return {{a.w[2], a.w[3], b.w[2], b.w[3]}}; }
    // (a0, b0, a1, b1, a2, b2, a3, b3) of the 16-bit lanes.
    static I unpack_low_i16(const I& a, const I& b) {
        I v{};
        for (int k = 0; k < 4; ++k) v.w[k] = join16(half16(a, k), half16(b, k));
        return v;
    }
    // The 32-bit lanes of a, then of b, saturated to 16 bits.
    static I pack_i32_to_i16(const I& a, const I& b) {
        const auto sat = [](std::int32_t x) {
            return static_cast<std::int16_t>(x < -32768 ? -32768 : (x > 32767 ? 32767 : x));
        };
        return {{join16(sat(a.w[0]), sat(a.w[1])), join16(sat(a.w[2]), sat(a.w[3])),
                 join16(sat(b.w[0]), sat(b.w[1])), join16(sat(b.w[2]), sat(b.w[3]))}};
    }
    static V to_float(const I& a) {
        return {static_cast<float>(a.w[0]), static_cast<float>(a.w[1]), static_cast<float>(a.w[2]),
                static_cast<float>(a.w[3])};
    }
    // Truncates toward zero; NaN and values outside the 32-bit range give
    // the smallest 32-bit value, as the processor does.
    static I truncate(const V& a) {
        I v{};
        for (int k = 0; k < 4; ++k) {
            const float x = a[k];
            v.w[k] = (x >= -2147483648.0f && x < 2147483648.0f)
                         ? static_cast<std::int32_t>(x)
                         : std::numeric_limits<std::int32_t>::min();
        }
        return v;
    }
    static V as_float(const I& a) {
        return {std::bit_cast<float>(a.w[0]), std::bit_cast<float>(a.w[1]),
                std::bit_cast<float>(a.w[2]), std::bit_cast<float>(a.w[3])};
    }
    static I as_int(const V& a) {
        return {{std::bit_cast<std::int32_t>(a[0]), std::bit_cast<std::int32_t>(a[1]),
                 std::bit_cast<std::int32_t>(a[2]), std::bit_cast<std::int32_t>(a[3])}};
    }
    // a < b ? a : b and a > b ? a : b per lane: b where either is NaN.
    static V min(const V& a, const V& b) {
        return {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1], a[2] < b[2] ? a[2] : b[2],
                a[3] < b[3] ? a[3] : b[3]};
    }
    static V max(const V& a, const V& b) {
        return {a[0] > b[0] ? a[0] : b[0], a[1] > b[1] ? a[1] : b[1], a[2] > b[2] ? a[2] : b[2],
                a[3] > b[3] ? a[3] : b[3]};
    }
    // All bits set in the lanes where a >= b, and where a <= b (never for NaN).
    static V greater_equal(const V& a, const V& b) {
        V out{};
        for (int i = 0; i < 4; ++i) out[i] = std::bit_cast<float>(a[i] >= b[i] ? ~0u : 0u);
        return out;
    }
    static V less_equal(const V& a, const V& b) {
        V out{};
        for (int i = 0; i < 4; ++i) out[i] = std::bit_cast<float>(a[i] <= b[i] ? ~0u : 0u);
        return out;
    }

    // (a0, b0, a1, b1, ..., a7, b7) of the low eight bytes.
    static I unpack_low_i8(const I& a, const I& b) {
        std::uint8_t x[16], y[16], out[16];
        store_i(x, a);
        store_i(y, b);
        for (int k = 0; k < 8; ++k) {
            out[2 * k] = x[k];
            out[2 * k + 1] = y[k];
        }
        return load_i(out);
    }
    // The 32-bit lanes moved N places up (toward lane 3) or down, zeros in.
    template <int N>
    static I shift_lanes_up(const I& a) {
        I v{};
        for (int k = N; k < 4; ++k) v.w[k] = a.w[k - N];
        return v;
    }
    template <int N>
    static I shift_lanes_down(const I& a) {
        I v{};
        for (int k = 0; k + N < 4; ++k) v.w[k] = a.w[k + N];
        return v;
    }
    static I xor_i(const I& a, const I& b) {
        return map2(a, b, [](std::uint32_t x, std::uint32_t y) { return x ^ y; });
    }
    // Lane k of the result is lane (Order >> 2k) & 3 of a.
    template <int Order>
    static I shuffle_i32(const I& a) {
        return {
            {a.w[Order & 3], a.w[(Order >> 2) & 3], a.w[(Order >> 4) & 3], a.w[(Order >> 6) & 3]}};
    }
    // The same order over 16-bit lanes 0-3 (low) or 4-7 (high); the others stay.
    template <int Order>
    static I shuffle_low_i16(const I& a) {
        return shuffle_i16_half<Order, 0>(a);
    }
    template <int Order>
    static I shuffle_high_i16(const I& a) {
        return shuffle_i16_half<Order, 4>(a);
    }
    // (a4, b4, a5, b5, a6, b6, a7, b7) of the 16-bit lanes.
    static I unpack_high_i16(const I& a, const I& b) {
        I v{};
        for (int k = 0; k < 4; ++k) v.w[k] = join16(half16(a, 4 + k), half16(b, 4 + k));
        return v;
    }
    // Per 32-bit lane: the products of its two 16-bit lanes, summed.
    static I multiply_add_i16(const I& a, const I& b) {
        I v{};
        for (int k = 0; k < 4; ++k) {
            const std::int32_t low = std::int32_t{half16(a, 2 * k)} * half16(b, 2 * k);
            const std::int32_t high = std::int32_t{half16(a, 2 * k + 1)} * half16(b, 2 * k + 1);
            v.w[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(low) +
                                               static_cast<std::uint32_t>(high));
        }
        return v;
    }
    static I min_i16(const I& a, const I& b) {
        return map16(a, b, [](std::int16_t x, std::int16_t y) { return x < y ? x : y; });
    }
    // Lane sums limited to -32768..32767.
    static I add_saturate_i16(const I& a, const I& b) {
        return map16(a, b, [](std::int16_t x, std::int16_t y) {
            const int sum = x + y;
            return static_cast<std::int16_t>(sum < -32768 ? -32768 : (sum > 32767 ? 32767 : sum));
        });
    }
    // The sixteen 16-bit lanes of a then b, each limited to 0..255, as bytes.
    static I pack_i16_to_u8(const I& a, const I& b) {
        std::uint8_t x[16], y[16], out[16];
        store_i(x, a);
        store_i(y, b);
        for (int k = 0; k < 8; ++k) {
            const auto lo = static_cast<std::int16_t>(x[2 * k] | (x[2 * k + 1] << 8));
            const auto hi = static_cast<std::int16_t>(y[2 * k] | (y[2 * k + 1] << 8));
            out[k] = static_cast<std::uint8_t>(lo < 0 ? 0 : (lo > 255 ? 255 : lo));
            out[8 + k] = static_cast<std::uint8_t>(hi < 0 ? 0 : (hi > 255 ? 255 : hi));
        }
        return load_i(out);
    }
    // The sixteen bytes' rounded-up means, (a + b + 1) >> 1.
    static I average_u8(const I& a, const I& b) {
        std::uint8_t x[16], y[16];
        store_i(x, a);
        store_i(y, b);
        for (int k = 0; k < 16; ++k) {
            x[k] = static_cast<std::uint8_t>((x[k] + y[k] + 1) >> 1);
        }
        return load_i(x);
    }
    // The sixteen bytes' differences, modulo 256.
    static I sub_i8(const I& a, const I& b) {
        std::uint8_t x[16], y[16];
        store_i(x, a);
        store_i(y, b);
        for (int k = 0; k < 16; ++k) {
            x[k] = static_cast<std::uint8_t>(x[k] - y[k]);
        }
        return load_i(x);
    }
    // The low eight bytes (lanes 0 and 1) to p.
    static void store_i64(void* p, const I& v) {
        std::uint8_t x[16];
        store_i(x, v);
        std::memcpy(p, x, 8);
    }
    static I max_i16(const I& a, const I& b) {
        return map16(a, b, [](std::int16_t x, std::int16_t y) { return x > y ? x : y; });
    }
    // All bits set in the 16-bit lanes where a == b.
    static I equal_i16(const I& a, const I& b) {
        return map16(a, b, [](std::int16_t x, std::int16_t y) {
            return static_cast<std::int16_t>(x == y ? -1 : 0);
        });
    }
    template <int N>
    static I shift_right_i16(const I& a) {
        return map16(
            a, a, [](std::int16_t x, std::int16_t) { return static_cast<std::int16_t>(x >> N); });
    }
    template <int N>
    static I shift_right_logical_i16(const I& a) {
        return map16(a, a, [](std::int16_t x, std::int16_t) {
            return static_cast<std::int16_t>(static_cast<std::uint16_t>(x) >> N);
        });
    }
    // The top bit of each of the 16 bytes: bit k from byte k.
    static int byte_mask(const I& a) {
        std::uint8_t b[16];
        store_i(b, a);
        int mask = 0;
        for (int k = 0; k < 16; ++k) mask |= (b[k] >> 7) << k;
        return mask;
    }
    // A hint that `p` will be read soon.
    static void prefetch(const void*) {}

    // Two double lanes.
    using D = std::array<double, 2>;

    static D load_d(const double* p) { return {p[0], p[1]}; }
    static D splat_d(double v) { return {v, v}; }
    // Float lanes 0 and 1, or 2 and 3, widened (exactly) to double.
    static D widen_low_d(const V& a) { return {double(a[0]), double(a[1])}; }
    static D widen_high_d(const V& a) { return {double(a[2]), double(a[3])}; }
    static void store_low_d(double* p, const D& a) { *p = a[0]; }
    static void store_high_d(double* p, const D& a) { *p = a[1]; }
    static D unpack_low_d(const D& a, const D& b) { return {a[0], b[0]}; }
    static D unpack_high_d(const D& a, const D& b) { return {a[1], b[1]}; }
    static D sub_d(const D& a, const D& b) { return {a[0] - b[0], a[1] - b[1]}; }
    static D mul_d(const D& a, const D& b) { return {a[0] * b[0], a[1] * b[1]}; }
    // All bits set in the lanes where a == b.
    static D equal_d(const D& a, const D& b) {
        return {std::bit_cast<double>(a[0] == b[0] ? ~0ull : 0ull),
                std::bit_cast<double>(a[1] == b[1] ? ~0ull : 0ull)};
    }
    static D and_d(const D& a, const D& b) {
        return {std::bit_cast<double>(std::bit_cast<std::uint64_t>(a[0]) &
                                      std::bit_cast<std::uint64_t>(b[0])),
                std::bit_cast<double>(std::bit_cast<std::uint64_t>(a[1]) &
                                      std::bit_cast<std::uint64_t>(b[1]))};
    }
    // The lanes' sign bits: bit k from lane k.
    static int sign_mask_d(const D& a) {
        return static_cast<int>((std::bit_cast<std::uint64_t>(a[0]) >> 63) |
                                ((std::bit_cast<std::uint64_t>(a[1]) >> 63) << 1));
    }

private:
    static std::int32_t le32(const std::uint8_t* b) {
        return static_cast<std::int32_t>(std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 |
                                         std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24);
    }
    static std::int16_t half16(const I& a, int lane16) {
        return static_cast<std::int16_t>(static_cast<std::uint32_t>(a.w[lane16 / 2]) >>
                                         (16 * (lane16 % 2)));
    }
    static std::int32_t join16(std::int16_t low, std::int16_t high) {
        return static_cast<std::int32_t>(
            static_cast<std::uint16_t>(low) |
            static_cast<std::uint32_t>(static_cast<std::uint16_t>(high)) << 16);
    }
    template <int Order, int Base>
    static I shuffle_i16_half(const I& a) {
        std::int16_t h[8];
        for (int k = 0; k < 8; ++k) h[k] = half16(a, k);
        std::int16_t out[8];
        for (int k = 0; k < 8; ++k) out[k] = h[k];
        for (int k = 0; k < 4; ++k) out[Base + k] = h[Base + ((Order >> (2 * k)) & 3)];
        return {{join16(out[0], out[1]), join16(out[2], out[3]), join16(out[4], out[5]),
                 join16(out[6], out[7])}};
    }
    template <typename Op>
    static I map16(const I& a, const I& b, Op op) {
        I v{};
        for (int k = 0; k < 4; ++k) {
            v.w[k] = join16(op(half16(a, 2 * k), half16(b, 2 * k)),
                            op(half16(a, 2 * k + 1), half16(b, 2 * k + 1)));
        }
        return v;
    }
    template <typename Op>
    static I map2(const I& a, const I& b, Op op) {
        I v{};
        for (int k = 0; k < 4; ++k) {
            v.w[k] = static_cast<std::int32_t>(
                op(static_cast<std::uint32_t>(a.w[k]), static_cast<std::uint32_t>(b.w[k])));
        }
        return v;
    }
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

    static V load(const float* p) { return _mm_loadu_ps(p); }
    static V load3(const float* p) {
        const V xy = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
        return _mm_movelh_ps(xy, _mm_load_ss(p + 2));
    }
    static void store(float* p, V v) { _mm_storeu_ps(p, v); }
    static V splat(float v) { return _mm_set1_ps(v); }
    static float first(V v) { return _mm_cvtss_f32(v); }
    static V set(float x, float y, float z, float w) { return _mm_setr_ps(x, y, z, w); }
    static V bits(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t w) {
        return _mm_castsi128_ps(_mm_setr_epi32(static_cast<int>(x), static_cast<int>(y),
                                               static_cast<int>(z), static_cast<int>(w)));
    }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V div(V a, V b) { return _mm_div_ps(a, b); }
    static V bit_and(V a, V b) { return _mm_and_ps(a, b); }
    static V bit_or(V a, V b) { return _mm_or_ps(a, b); }
    static V bit_xor(V a, V b) { return _mm_xor_ps(a, b); }
    static V less(V a, V b) { return _mm_cmplt_ps(a, b); }
    template <int Lane>
    static V broadcast(V v) {
        return _mm_shuffle_ps(v, v, _MM_SHUFFLE(Lane, Lane, Lane, Lane));
    }
    static V ordered_sum(V v) {
        V s = _mm_add_ss(v, broadcast<1>(v));
        s = _mm_add_ss(s, _mm_movehl_ps(v, v));
        s = _mm_add_ss(s, broadcast<3>(v));
        return broadcast<0>(s);
    }
    static bool any_nan(V v) { return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0; }

    using I = __m128i;

    static I load_i(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    static I load_i32(const void* p) {
        std::int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
    static I load_i64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    static void store_i(void* p, I v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
    static I set_i(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t w) {
        return _mm_setr_epi32(x, y, z, w);
    }
    static I splat_i(std::int32_t v) { return _mm_set1_epi32(v); }
    static I add_i32(I a, I b) { return _mm_add_epi32(a, b); }
    static I sub_i32(I a, I b) { return _mm_sub_epi32(a, b); }
    static I and_i(I a, I b) { return _mm_and_si128(a, b); }
    static I or_i(I a, I b) { return _mm_or_si128(a, b); }
    template <int N>
    static I shift_left_i32(I a) {
        return _mm_slli_epi32(a, N);
    }
    template <int N>
    static I shift_right_i32(I a) {
        return _mm_srai_epi32(a, N);
    }
    template <int N>
    static I shift_right_logical_i32(I a) {
        return _mm_srli_epi32(a, N);
    }
    static I unpack_low_i32(I a, I b) { return _mm_unpacklo_epi32(a, b); }
    static I unpack_low_i64(I a, I b) { return _mm_unpacklo_epi64(a, b); }
    static I unpack_high_i64(I a, I b) { return _mm_unpackhi_epi64(a, b); }
    static I unpack_low_i16(I a, I b) { return _mm_unpacklo_epi16(a, b); }
    static I pack_i32_to_i16(I a, I b) { return _mm_packs_epi32(a, b); }
    static V to_float(I a) { return _mm_cvtepi32_ps(a); }
    static I truncate(V a) { return _mm_cvttps_epi32(a); }
    static V as_float(I a) { return _mm_castsi128_ps(a); }
    static I as_int(V a) { return _mm_castps_si128(a); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    static V greater_equal(V a, V b) { return _mm_cmpge_ps(a, b); }
    static V less_equal(V a, V b) { return _mm_cmple_ps(a, b); }
    static I unpack_low_i8(I a, I b) { return _mm_unpacklo_epi8(a, b); }
    static I xor_i(I a, I b) { return _mm_xor_si128(a, b); }
    template <int Order>
    static I shuffle_i32(I a) {
        return _mm_shuffle_epi32(a, Order);
    }
    template <int Order>
    static I shuffle_low_i16(I a) {
        return _mm_shufflelo_epi16(a, Order);
    }
    template <int Order>
    static I shuffle_high_i16(I a) {
        return _mm_shufflehi_epi16(a, Order);
    }
    static I unpack_high_i16(I a, I b) { return _mm_unpackhi_epi16(a, b); }
    static I multiply_add_i16(I a, I b) { return _mm_madd_epi16(a, b); }
    static I min_i16(I a, I b) { return _mm_min_epi16(a, b); }
    static I add_saturate_i16(I a, I b) { return _mm_adds_epi16(a, b); }
    static I pack_i16_to_u8(I a, I b) { return _mm_packus_epi16(a, b); }
    static I average_u8(I a, I b) { return _mm_avg_epu8(a, b); }
    static I sub_i8(I a, I b) { return _mm_sub_epi8(a, b); }
    static void store_i64(void* p, I v) { _mm_storel_epi64(static_cast<__m128i*>(p), v); }
    static I max_i16(I a, I b) { return _mm_max_epi16(a, b); }
    static I equal_i16(I a, I b) { return _mm_cmpeq_epi16(a, b); }
    template <int N>
    static I shift_right_i16(I a) {
        return _mm_srai_epi16(a, N);
    }
    template <int N>
    static I shift_right_logical_i16(I a) {
        return _mm_srli_epi16(a, N);
    }
    static int byte_mask(I a) { return _mm_movemask_epi8(a); }
    template <int N>
    static I shift_lanes_up(I a) {
        return _mm_slli_si128(a, 4 * N);
    }
    template <int N>
    static I shift_lanes_down(I a) {
        return _mm_srli_si128(a, 4 * N);
    }
    static void prefetch(const void* p) { _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0); }

    using D = __m128d;

    static D load_d(const double* p) { return _mm_loadu_pd(p); }
    static D splat_d(double v) { return _mm_set1_pd(v); }
    static D widen_low_d(V a) { return _mm_cvtps_pd(a); }
    static D widen_high_d(V a) { return _mm_cvtps_pd(_mm_movehl_ps(a, a)); }
    static void store_low_d(double* p, D a) { _mm_storel_pd(p, a); }
    static void store_high_d(double* p, D a) { _mm_storeh_pd(p, a); }
    static D unpack_low_d(D a, D b) { return _mm_unpacklo_pd(a, b); }
    static D unpack_high_d(D a, D b) { return _mm_unpackhi_pd(a, b); }
    static D sub_d(D a, D b) { return _mm_sub_pd(a, b); }
    static D mul_d(D a, D b) { return _mm_mul_pd(a, b); }
    static D equal_d(D a, D b) { return _mm_cmpeq_pd(a, b); }
    static D and_d(D a, D b) { return _mm_and_pd(a, b); }
    static int sign_mask_d(D a) { return _mm_movemask_pd(a); }
};

using FastLanes = Sse2Lanes;

#else

using FastLanes = PortableLanes;

#endif

}  // namespace tovik
