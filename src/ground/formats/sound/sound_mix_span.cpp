#include "sound_mix_span.h"

#include "float_lanes.h"

// Four output frames at a time in the lanes (SSE2 on every x86-64 target);
// the one-frame loops take the rest. Both run the very same float operations
// in the same order, so the sums agree.

namespace tovik::audio {
namespace {

template <MixLayout Layout>
void plain_run(const std::int16_t* s, std::uint64_t position, std::uint64_t step, std::uint64_t run,
               const float* g, float* left, float* right) {
    for (std::uint64_t j = 0; j < run; ++j, position += step) {
        const std::uint64_t k = position >> 32;
        const float f = static_cast<float>(static_cast<std::uint32_t>(position)) * 0x1p-32f;
        if constexpr (Layout == MixLayout::mono) {
            const float a = s[k];
            const float c = a + (static_cast<float>(s[k + 1]) - a) * f;
            left[j] += c * g[0];
            right[j] += c * g[1];
        } else {
            const float a0 = s[2 * k], a1 = s[2 * k + 1];
            const float c0 = a0 + (static_cast<float>(s[2 * k + 2]) - a0) * f;
            const float c1 = a1 + (static_cast<float>(s[2 * k + 3]) - a1) * f;
            if constexpr (Layout == MixLayout::stereo) {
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

using L = FastLanes;

// The fractions of four positions as floats. The high and low halves go into
// float mantissas as 2^7 + high * 2^-16 and 2^-9 + low * 2^-32, both exact; so
// is taking 2^7 + 2^-9 off the first, and the sum then rounds once, like a
// direct conversion scaled by 2^-32.
inline L::V fractions(L::I low) {
    const L::I high_bits = L::or_i(L::shift_right_logical_i32<16>(low), L::splat_i(0x43000000));
    const L::I low_bits = L::or_i(L::and_i(low, L::splat_i(0xFFFF)), L::splat_i(0x3B000000));
    const L::V high = L::sub(L::as_float(high_bits), L::splat(0x1p7f + 0x1p-9f));
    return L::add(high, L::as_float(low_bits));
}

inline L::V lerp(L::I a, L::I b, L::V f) {
    const L::V fa = L::to_float(a);
    return L::add(fa, L::mul(L::sub(L::to_float(b), fa), f));
}

// The low and high 16-bit halves of each 32-bit lane, sign-extended.
inline L::I low_halves(L::I v) {
    return L::shift_right_i32<16>(L::shift_left_i32<16>(v));
}

inline L::I high_halves(L::I v) {
    return L::shift_right_i32<16>(v);
}

// The low 32 bits of four successive positions.
inline L::I position_fractions(std::uint64_t position, std::uint64_t step) {
    const auto p = static_cast<std::uint32_t>(position), s = static_cast<std::uint32_t>(step);
    return L::set_i(static_cast<std::int32_t>(p), static_cast<std::int32_t>(p + s),
                    static_cast<std::int32_t>(p + 2 * s), static_cast<std::int32_t>(p + 3 * s));
}

// Returns how many frames were mixed: `run` rounded down to a multiple of
// four. The samples are gathered; the rows are planar.
template <MixLayout Layout>
std::uint64_t lane_run(const std::int16_t* samples, std::uint64_t position, std::uint64_t step,
                       std::uint64_t run, const float* g, float* left, float* right) {
    const L::V g0 = L::splat(g[0]), g1 = L::splat(g[1]), g2 = L::splat(g[2]), g3 = L::splat(g[3]);
    L::I low = position_fractions(position, step);
    const L::I low_step = L::splat_i(static_cast<std::int32_t>(4 * step));
    std::uint64_t j = 0;
    for (; j + 4 <= run; j += 4) {
        const std::uint64_t p0 = position, p1 = p0 + step, p2 = p1 + step, p3 = p2 + step;
        position = p3 + step;
        const L::V f = fractions(low);
        low = L::add_i32(low, low_step);
        L::V l, r;
        if constexpr (Layout == MixLayout::mono) {
            // Each lane holds frame k and k + 1 of one output frame.
            const L::I pairs =
                L::unpack_low_i64(L::unpack_low_i32(L::load_i32(samples + (p0 >> 32)),
                                                    L::load_i32(samples + (p1 >> 32))),
                                  L::unpack_low_i32(L::load_i32(samples + (p2 >> 32)),
                                                    L::load_i32(samples + (p3 >> 32))));
            const L::V c = lerp(low_halves(pairs), high_halves(pairs), f);
            l = L::mul(c, g0);
            r = L::mul(c, g1);
        } else {
            // Per output frame: frame k (channels 0, 1) then frame k + 1 (channels 0, 1).
            const L::I f01 = L::unpack_low_i32(L::load_i64(samples + 2 * (p0 >> 32)),
                                               L::load_i64(samples + 2 * (p1 >> 32)));
            const L::I f23 = L::unpack_low_i32(L::load_i64(samples + 2 * (p2 >> 32)),
                                               L::load_i64(samples + 2 * (p3 >> 32)));
            const L::I a = L::unpack_low_i64(f01, f23);   // frame k of each lane
            const L::I b = L::unpack_high_i64(f01, f23);  // frame k + 1
            const L::V c0 = lerp(low_halves(a), low_halves(b), f);
            const L::V c1 = lerp(high_halves(a), high_halves(b), f);
            if constexpr (Layout == MixLayout::stereo) {
                l = L::add(L::mul(c0, g0), L::mul(c1, g2));
                r = L::add(L::mul(c0, g1), L::mul(c1, g3));
            } else {
                l = L::mul(c0, g0);
                r = L::mul(c1, g3);
            }
        }
        L::store(left + j, L::add(L::load(left + j), l));
        L::store(right + j, L::add(L::load(right + j), r));
    }
    return j;
}

// Four sums clamped and rounded to the nearest integer, halves away from zero.
inline L::I round_samples(L::V v) {
    v = L::min(L::max(v, L::splat(-32768.0f)), L::splat(32767.0f));
    const L::I t = L::truncate(v);
    const L::V d = L::sub(v, L::to_float(t));  // exact
    // The comparisons give -1 in lanes that round up (away from zero upwards)
    // and in lanes that round down.
    const L::I up = L::as_int(L::greater_equal(d, L::splat(0.5f)));
    const L::I down = L::as_int(L::less_equal(d, L::splat(-0.5f)));
    return L::add_i32(L::sub_i32(t, up), down);
}

std::uint64_t lane_store(const float* left, const float* right, std::uint64_t count,
                         std::int16_t* out) {
    std::uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const L::I l = round_samples(L::load(left + i));
        const L::I r = round_samples(L::load(right + i));
        // Both rows fit 16 bits after the clamp; interleave them as left, right.
        const L::I l16 = L::pack_i32_to_i16(l, l), r16 = L::pack_i32_to_i16(r, r);
        L::store_i(out + 2 * i, L::unpack_low_i16(l16, r16));
    }
    return i;
}

template <MixLayout Layout>
void span_run(bool lanes, const std::int16_t* s, std::uint64_t position, std::uint64_t step,
              std::uint64_t run, const float* g, float* left, float* right) {
    const std::uint64_t j = lanes ? lane_run<Layout>(s, position, step, run, g, left, right) : 0;
    plain_run<Layout>(s, position + j * step, step, run - j, g, left + j, right + j);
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
    const std::uint64_t i = lane_store(left, right, count, out);
    plain_store(left + i, right + i, count - i, out + 2 * i);
}

void store_rounded_plain(const float* left, const float* right, std::uint64_t count,
                         std::int16_t* out) {
    plain_store(left, right, count, out);
}

}  // namespace tovik::audio
