#pragma once

#include <cstdint>

namespace tovik::audio {

// How a source's frames reach the two output rows: a mono clip weighs its one
// channel by gains 0 and 1; a stereo clip sends channel 0 by gains 0 and 1 and
// channel 1 by gains 2 and 3, or, with both cross gains zero, channel 0 to the
// left only and channel 1 to the right only.
enum class MixLayout { mono, stereo, stereo_straight };

// Adds `run` output frames of linearly interpolated clip frames, weighed by
// `gains`, onto `left` and `right`. `frames` points at interleaved frames
// stored one after another; `position` is a 32.32 frame position relative to
// it, advancing by `step` per output frame, and frame (position >> 32) + 1
// must exist for every one of the `run` output frames.
void mix_span(MixLayout layout, const std::int16_t* frames, std::uint64_t position,
              std::uint64_t step, std::uint64_t run, const float* gains, float* left, float* right);

// The same, one frame at a time without vector lanes.
void mix_span_plain(MixLayout layout, const std::int16_t* frames, std::uint64_t position,
                    std::uint64_t step, std::uint64_t run, const float* gains, float* left,
                    float* right);

// Writes `count` frames of interleaved 16-bit stereo from the two rows: each
// sum clamped to -32,768..32,767 (not a number counts as -32,768) and rounded
// to the nearest integer, halves away from zero.
void store_rounded(const float* left, const float* right, std::uint64_t count, std::int16_t* out);
void store_rounded_plain(const float* left, const float* right, std::uint64_t count,
                         std::int16_t* out);

}  // namespace tovik::audio
