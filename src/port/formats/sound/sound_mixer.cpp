#include "sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <emmintrin.h>

namespace tovik::audio {
namespace {

// Frames of a whole clip where frame k + 1 exists for every output frame,
// four at a time: the samples are gathered, the rest runs in SSE2 lanes with
// the very float operations of the one-frame path, so the sums are the same.
// The accumulator is planar here (left row, then right row).

// The fractions of four positions as floats: the high and low halves are
// exact floats, so their sum rounds once, like a direct conversion.
inline __m128 fractions(__m128i low) {
    const __m128i mask = _mm_set1_epi32(0xFFFF);
    const __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(low, 16)), _mm_set1_ps(65536.0f));
    const __m128 f = _mm_add_ps(high, _mm_cvtepi32_ps(_mm_and_si128(low, mask)));
    return _mm_mul_ps(f, _mm_set1_ps(0x1p-32f));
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

// The low 32 bits of four successive positions, and their step per four.
inline __m128i position_fractions(std::uint64_t position, std::uint64_t step) {
    const auto p = static_cast<std::uint32_t>(position), s = static_cast<std::uint32_t>(step);
    return _mm_setr_epi32(static_cast<std::int32_t>(p), static_cast<std::int32_t>(p + s),
                          static_cast<std::int32_t>(p + 2 * s),
                          static_cast<std::int32_t>(p + 3 * s));
}

// Returns how many frames were mixed: `run` rounded down to a multiple of four.
// Mono clips weigh channel 0 only (their channel 1 terms are zero).
template <bool Stereo>
std::uint64_t mix_run(const std::int16_t* samples, std::uint64_t position, std::uint64_t step,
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
        if constexpr (Stereo) {
            // Per output frame: frame k (channels 0, 1) then frame k + 1 (channels 0, 1).
            const __m128i f01 = _mm_unpacklo_epi32(load64(samples + 2 * (p0 >> 32)),
                                                   load64(samples + 2 * (p1 >> 32)));
            const __m128i f23 = _mm_unpacklo_epi32(load64(samples + 2 * (p2 >> 32)),
                                                   load64(samples + 2 * (p3 >> 32)));
            const __m128i a = _mm_unpacklo_epi64(f01, f23);  // frame k of each lane
            const __m128i b = _mm_unpackhi_epi64(f01, f23);  // frame k + 1
            const __m128 c0 = lerp(low_halves(a), low_halves(b), f);
            const __m128 c1 = lerp(high_halves(a), high_halves(b), f);
            l = _mm_add_ps(_mm_mul_ps(c0, g0), _mm_mul_ps(c1, g2));
            r = _mm_add_ps(_mm_mul_ps(c0, g1), _mm_mul_ps(c1, g3));
        } else {
            // Each lane holds frame k and k + 1 of one output frame.
            const __m128i pairs = _mm_unpacklo_epi64(
                _mm_unpacklo_epi32(load32(samples + (p0 >> 32)), load32(samples + (p1 >> 32))),
                _mm_unpacklo_epi32(load32(samples + (p2 >> 32)), load32(samples + (p3 >> 32))));
            const __m128 c = lerp(low_halves(pairs), high_halves(pairs), f);
            l = _mm_mul_ps(c, g0);
            r = _mm_mul_ps(c, g1);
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

// Rounds to the nearest integer, halves away from zero, for |v| below 2^23.
inline std::int16_t round_sample(float v) {
    v = std::clamp(v, -32768.0f, 32767.0f);
    const float t = static_cast<float>(static_cast<std::int32_t>(v));
    const float d = v - t;  // exact
    if (d >= 0.5f) return static_cast<std::int16_t>(t + 1.0f);
    if (d <= -0.5f) return static_cast<std::int16_t>(t - 1.0f);
    return static_cast<std::int16_t>(t);
}

}  // namespace

std::uint32_t Mixer::play_clip(std::shared_ptr<const PcmClip> clip, float left, float right,
                               bool loop) {
    if (!clip || clip->rate == 0 || (clip->channels != 1 && clip->channels != 2))
        throw std::runtime_error("Mixer: only mono or stereo clips are mixed");
    if (loop && clip->frames() == 0) throw std::runtime_error("Mixer: an empty clip cannot loop");
    Source s;
    s.step = (std::uint64_t{clip->rate} << 32) / kOutputRate;
    s.gains[0] = left;
    s.gains[1] = clip->channels == 1 ? right : 0.0f;
    s.gains[2] = 0.0f;
    s.gains[3] = clip->channels == 2 ? right : 0.0f;
    s.loop = loop;
    s.clip = std::move(clip);
    const std::uint32_t id = next_id_++;
    sources_.try_emplace(id, std::move(s));  // an identifier still in use keeps its source
    return id;
}

void Mixer::set_source_gains(std::uint32_t source, std::uint32_t channel, float to_left,
                             float to_right) {
    auto it = sources_.find(source);
    if (it == sources_.end()) return;
    if (channel >= it->second.clip->channels)
        throw std::runtime_error("Mixer: no such source channel");
    it->second.gains[channel * 2] = to_left;
    it->second.gains[channel * 2 + 1] = to_right;
}

void Mixer::set_paused(std::uint32_t source, bool paused) {
    auto it = sources_.find(source);
    if (it != sources_.end()) it->second.paused = paused;
}

std::size_t Mixer::stop(std::uint32_t source) {
    return sources_.erase(source);
}

std::uint64_t Mixer::frames_needed(const PcmClip* clip, std::uint64_t frames) const {
    std::uint64_t most = 0;
    for (const auto& [id, s] : sources_) {
        if (s.paused || s.clip.get() != clip) continue;
        most = std::max(most, ((frames * s.step + s.position) >> 32) + 2);
    }
    return most;
}

void Mixer::mix(std::vector<std::uint32_t>& ended, std::uint64_t frames,
                std::vector<std::int16_t>& out) {
    ended.clear();
    std::vector<float> acc(2 * frames, 0.0f);
    float* left = acc.data();
    float* right = acc.data() + frames;
    for (auto it = sources_.begin(); it != sources_.end();) {
        Source& s = it->second;
        if (s.paused) {
            ++it;
            continue;
        }
        const PcmClip& clip = *s.clip;
        const std::uint64_t n_frames = clip.frames();
        const bool stereo = clip.channels == 2;
        // Whole clips are read directly; streamed ones go through head and ring.
        const std::int16_t* whole = clip.ring_frames == 0 ? clip.samples.data() : nullptr;
        bool done = false;
        for (std::uint64_t i = 0; i < frames;) {
            std::uint64_t k = s.position >> 32;
            if (whole != nullptr && k + 1 < n_frames && n_frames <= 0xFFFFFFFFu) {
                // Inside a whole clip both frames exist: run the output frames up to the
                // clip's last frame without the end tests, one division per run; the
                // last few go through the one-frame path below.
                const std::uint64_t limit = (n_frames - 1) << 32;
                const std::uint64_t run =
                    std::min(frames - i, (limit - 1 - s.position) / s.step + 1);
                const std::uint64_t done_frames =
                    stereo ? mix_run<true>(whole, s.position, s.step, run, s.gains, left + i,
                                           right + i)
                           : mix_run<false>(whole, s.position, s.step, run, s.gains, left + i,
                                            right + i);
                s.position += done_frames * s.step;
                i += done_frames;
                if (done_frames != 0) continue;
            }
            if (k >= n_frames) {
                if (s.loop) {
                    s.position -= n_frames << 32;
                    continue;
                }
                done = true;
                break;
            }
            const float f = static_cast<float>(static_cast<std::uint32_t>(s.position)) * 0x1p-32f;
            std::uint64_t n = k + 1;
            if (n >= n_frames) n = s.loop ? n - n_frames : n_frames - 1;
            const float a0 = clip.sample_at(k, 0);
            const float c0 = a0 + (static_cast<float>(clip.sample_at(n, 0)) - a0) * f;
            float c1 = 0.0f;
            if (stereo) {
                const float a1 = clip.sample_at(k, 1);
                c1 = a1 + (static_cast<float>(clip.sample_at(n, 1)) - a1) * f;
            }
            left[i] += c0 * s.gains[0] + c1 * s.gains[2];
            right[i] += c0 * s.gains[1] + c1 * s.gains[3];
            s.position += s.step;
            ++i;
        }
        if (!done && !s.loop && (s.position >> 32) >= n_frames) done = true;
        if (done) {
            ended.push_back(it->first);
            it = sources_.erase(it);
        } else {
            ++it;
        }
    }
    const std::size_t at = out.size();
    out.resize(at + acc.size());
    std::int16_t* o = out.data() + at;
    std::uint64_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i l = round_samples(_mm_loadu_ps(left + i));
        const __m128i r = round_samples(_mm_loadu_ps(right + i));
        // Both rows fit 16 bits after the clamp; interleave them as left, right.
        const __m128i l16 = _mm_packs_epi32(l, l), r16 = _mm_packs_epi32(r, r);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2 * i), _mm_unpacklo_epi16(l16, r16));
    }
    for (; i < frames; ++i) {
        o[2 * i] = round_sample(left[i]);
        o[2 * i + 1] = round_sample(right[i]);
    }
}

}  // namespace tovik::audio
