#include "sound_mix_span.h"

#include <cstring>

// Four output frames at a time in SSE2 lanes where the compiler offers them
// (every x86-64 target); elsewhere the one-frame loops do all the work. Both
// run the very same float operations in the same order, so the sums agree.
#if defined(__SSE2__) || defined(_M_X64)
#define TOVIK_SOUND_LANES 1
#include <emmintrin.h>
#else
#define TOVIK_SOUND_LANES 0
#endif

namespace tovik::audio {
namespace {

template <MixLayout L>
void plain_run(const std::int16_t* s, std::uint64_t position, std::uint64_t step, std::uint64_t run,
               const float* g, float* left, float* right) {
    for (std::uint64_t j = 0; j < run; ++j, position += step) {
        const std::uint64_t k = position >> 32;
        const float f = static_cast<float>(static_cast<std::uint32_t>(position)) * 0x1p-32f;
        if constexpr (L == MixLayout::mono) {
            const float a = s[k];
            const float c = a + (static_cast<float>(s[k + 1]) - a) * f;
            left[j] += c * g[0];
            right[j] += c * g[1];
        } else {
            const float a0 = s[2 * k], a1 = s[2 * k + 1];
            const float c0 = a0 + (static_cast<float>(s[2 * k + 2]) - a0) * f;
            const float c1 = a1 + (static_cast<float>(s[2 * k + 3]) - a1) * f;
            if constexpr (L == MixLayout::stereo) {
                left[j] += c0 * g[0] + c1 * g[2];
                right[j] += c0 * g[1] + c1 * g[3];
            } else {
                left[j] += c0 * g[0];
                right[j] += c1 * g[3];
            }
        }
    }
}

// Clamps as the lanes' max then min do: a sum that is not a number becomes
// the lower bound.
inline float clamp_sample(float v) {
    v = v > -32768.0f ? v : -32768.0f;
    return v < 32767.0f ? v : 32767.0f;
}

// Rounds to the nearest integer, halves away from zero; |v| is at most 2^15.
inline std::int16_t round_sample(float v) {
    v = clamp_sample(v);
    const float t = static_cast<float>(static_cast<std::int32_t>(v));
    const float d = v - t;  // exact
    if (d >= 0.5f) return static_cast<std::int16_t>(t + 1.0f);
    if (d <= -0.5f) return static_cast<std::int16_t>(t - 1.0f);
    return static_cast<std::int16_t>(t);
}

void plain_store(const float* left, const float* right, std::uint64_t count, std::int16_t* out) {
    for (std::uint64_t i = 0; i < count; ++i) {
        out[2 * i] = round_sample(left[i]);
        out[2 * i + 1] = round_sample(right[i]);
    }
}

#if TOVIK_SOUND_LANES

// The fractions of four positions as floats. The high and low halves go into
// float mantissas as 2^7 + high * 2^-16 and 2^-9 + low * 2^-32, both exact; so
// is taking 2^7 + 2^-9 off the first, and the sum then rounds once, like a
// direct conversion scaled by 2^-32.
inline __m128 fractions(__m128i low) {
    const __m128i high_bits = _mm_or_si128(_mm_srli_epi32(low, 16), _mm_set1_epi32(0x43000000));
    const __m128i low_bits =
        _mm_or_si128(_mm_and_si128(low, _mm_set1_epi32(0xFFFF)), _mm_set1_epi32(0x3B000000));
    const __m128 high = _mm_sub_ps(_mm_castsi128_ps(high_bits), _mm_set1_ps(0x1p7f + 0x1p-9f));
    return _mm_add_ps(high, _mm_castsi128_ps(low_bits));
}

inline __m128 lerp(__m128i a, __m128i b, __m128 f) {
    const __m128 fa = _mm_cvtepi32_ps(a);
    return _mm_add_ps(fa, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(b), fa), f));
}

inline __m128i load32(const std::int16_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline __m128i load64(const std::int16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// The low and high 16-bit halves of each 32-bit lane, sign-extended.
inline __m128i low_halves(__m128i v) {
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

inline __m128i high_halves(__m128i v) {
    return _mm_srai_epi32(v, 16);
}

// The low 32 bits of four successive positions.
inline __m128i position_fractions(std::uint64_t position, std::uint64_t step) {
    const auto p = static_cast<std::uint32_t>(position), s = static_cast<std::uint32_t>(step);
    return _mm_setr_epi32(static_cast<std::int32_t>(p), static_cast<std::int32_t>(p + s),
                          static_cast<std::int32_t>(p + 2 * s),
                          static_cast<std::int32_t>(p + 3 * s));
}

// Returns how many frames were mixed: `run` rounded down to a multiple of
// four. The samples are gathered; the rows are planar.
template <MixLayout L>
std::uint64_t lane_run(const std::int16_t* samples, std::uint64_t position, std::uint64_t step,
                       std::uint64_t run, const float* g, float* left, float* right) {
    const __m128 g0 = _mm_set1_ps(g[0]), g1 = _mm_set1_ps(g[1]), g2 = _mm_set1_ps(g[2]),
                 g3 = _mm_set1_ps(g[3]);
    __m128i low = position_fractions(position, step);
    const __m128i low_step = _mm_set1_epi32(static_cast<std::int32_t>(4 * step));
    std::uint64_t j = 0;
    for (; j + 4 <= run; j += 4) {
        const std::uint64_t p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
        position = p3 + step;
        const __m128 f = fractions(low);
        low = _mm_add_epi32(low, low_step);
        __m128 l, r;
        if constexpr (L == MixLayout::mono) {
            // Each lane holds frame k and k + 1 of one output frame.
            const __m128i pairs = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(load32(samples + (p0 >> 32)), load32(samples + (p1 >> 32))),
                _mm_unpacklo_epi32(load32(samples + (p2 >> 32)), load32(samples + (p3 >> 32))));
            const __m128 c = lerp(low_halves(pairs), high_halves(pairs), f);
            l = _mm_mul_ps(c, g0);
            r = _mm_mul_ps(c, g1);
        } else {
            // Per output frame: frame k (channels 0, 1) then frame k + 1 (channels 0, 1).
            const __m128i f01 = _mm_unpacklo_epi32(load64(samples + 2 * (p0 >> 32)),
                                                   load64(samples + 2 * (p1 >> 32)));
            const __m128i f23 = _mm_unpacklo_epi32(load64(samples + 2 * (p2 >> 32)),
                                                   load64(samples + 2 * (p3 >> 32)));
            const __m128i a = _mm_unpacklo_epi64(f01, f23);  // frame k of each lane
            const __m128i b = _mm_unpackhi_epi64(f01, f23);  // frame k + 1
            const __m128 c0 = lerp(low_halves(a), low_halves(b), f);
            const __m128 c1 = lerp(high_halves(a), high_halves(b), f);
            if constexpr (L == MixLayout::stereo) {
                l = _mm_add_ps(_mm_mul_ps(c0, g0), _mm_mul_ps(c1, g2));
                r = _mm_add_ps(_mm_mul_ps(c0, g1), _mm_mul_ps(c1, g3));
            } else {
                l = _mm_mul_ps(c0, g0);
                r = _mm_mul_ps(c1, g3);
            }
        }
        _mm_storeu_ps(left + j, _mm_add_ps(_mm_loadu_ps(left + j), l));
        _mm_storeu_ps(right + j, _mm_add_ps(_mm_loadu_ps(right + j), r));
    }
    return j;
}

// Four sums clamped and rounded to the nearest integer, halves away from zero.
inline __m128i round_samples(__m128 v) {
    v = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    const __m128i t = _mm_cvttps_epi32(v);
    const __m128 d = _mm_sub_ps(v, _mm_cvtepi32_ps(t));  // exact
    // The comparisons give -1 in lanes that round up (away from zero upwards)
    // and in lanes that round down.
    const __m128i up = _mm_castps_si128(_mm_cmpge_ps(d, _mm_set1_ps(0.5f)));
    const __m128i down = _mm_castps_si128(_mm_cmple_ps(d, _mm_set1_ps(-0.5f)));
    return _mm_add_epi32(_mm_sub_epi32(t, up), down);
}

std::uint64_t lane_store(const float* left, const float* right, std::uint64_t count,
                         std::int16_t* out) {
    std::uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i l = round_samples(_mm_loadu_ps(left + i));
        const __m128i r = round_samples(_mm_loadu_ps(right + i));
        // Both rows fit 16 bits after the clamp; interleave them as left, right.
        const __m128i l16 = _mm_packs_epi32(l, l), r16 = _mm_packs_epi32(r, r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(l16, r16));
    }
    return i;
}

#endif

template <MixLayout L>
void span_run(bool lanes, const std::int16_t* s, std::uint64_t position, std::uint64_t step,
              std::uint64_t run, const float* g, float* left, float* right) {
    std::uint64_t j = 0;
#if TOVIK_SOUND_LANES
    if (lanes) j = lane_run<L>(s, position, step, run, g, left, right);
#else
    (void)lanes;
#endif
    plain_run<L>(s, position + j * step, step, run - j, g, left + j, right + j);
}

void layout_run(bool lanes, MixLayout layout, const std::int16_t* frames, std::uint64_t position,
                std::uint64_t step, std::uint64_t run, const float* gains, float* left,
                float* right) {
    switch (layout) {
        case MixLayout::mono:
            return span_run<MixLayout::mono>(lanes, frames, position, step, run, gains, left,
                                             right);
        case MixLayout::stereo:
            return span_run<MixLayout::stereo>(lanes, frames, position, step, run, gains, left,
                                               right);
        case MixLayout::stereo_straight:
            return span_run<MixLayout::stereo_straight>(lanes, frames, position, step, run, gains,
                                                        left, right);
    }
}

}  // namespace

void mix_span(MixLayout layout, const std::int16_t* frames, std::uint64_t position,
              std::uint64_t step, std::uint64_t run, const float* gains, float* left,
              float* right) {
    layout_run(true, layout, frames, position, step, run, gains, left, right);
}

void mix_span_plain(MixLayout layout, const std::int16_t* frames, std::uint64_t position,
                    std::uint64_t step, std::uint64_t run, const float* gains, float* left,
                    float* right) {
    layout_run(false, layout, frames, position, step, run, gains, left, right);
}

void store_rounded(const float* left, const float* right, std::uint64_t count, std::int16_t* out) {
    std::uint64_t i = 0;
#if TOVIK_SOUND_LANES
    i = lane_store(left, right, count, out);
#endif
    plain_store(left + i, right + i, count - i, out + 2 * i);
}

void store_rounded_plain(const float* left, const float* right, std::uint64_t count,
                         std::int16_t* out) {
    plain_store(left, right, count, out);
}

}  // namespace tovik::audio
