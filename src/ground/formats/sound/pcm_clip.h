#pragma once

#include <cstdint>
#include <vector>

namespace tovik::audio {

// Decoded PCM shared between the decoders, the mixer and the stream code.
// A whole clip (ring_frames 0) is its samples array; a streamed clip reads
// its first frames from head and the rest from samples as a ring of
// ring_frames frames that the stream code refills ahead of the players.
struct PcmClip {
    std::uint32_t rate = 0;
    std::uint32_t channels = 0;
    std::vector<std::int16_t> samples;
    bool loops = false;
    std::uint64_t ring_frames = 0;
    std::uint64_t total_frames = 0;
    std::vector<std::int16_t> head;

    std::uint64_t frames() const {
        if (ring_frames != 0) return total_frames;
        return channels == 0 ? 0 : samples.size() / channels;
    }

    // Sample of frame n, channel c; n must be below frames().
    std::int16_t sample_at(std::uint64_t n, std::uint32_t c) const {
        if (ring_frames == 0) return samples[n * channels + c];
        if (n < head.size() / channels) return head[n * channels + c];
        return samples[(n % ring_frames) * channels + c];
    }

    // Where frame n, channel c is stored, by the same rule as sample_at.
    std::int16_t& slot_at(std::uint64_t n, std::uint32_t c) {
        if (ring_frames == 0) return samples[n * channels + c];
        if (n < head.size() / channels) return head[n * channels + c];
        return samples[(n % ring_frames) * channels + c];
    }
};

}  // namespace tovik::audio
