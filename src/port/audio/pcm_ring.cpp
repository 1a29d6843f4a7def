/*
 * Moves stereo 16-bit frames through a fixed circular buffer. Writing appends behind the queued
 * frames and reading consumes the oldest, both splitting their copies at the end of the storage.
 * Reading also drives the playback state, which starts once enough frames are queued and stops
 * when a request cannot be met in full.
 */
#include "pcm_ring.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovik::audio {

namespace {
constexpr std::uint64_t kChannels = 2;
}

PcmRing::PcmRing(std::uint64_t capacity, std::uint64_t priming)
    : capacity_(capacity), priming_(priming) {
    if (priming < 1 || priming > capacity) {
        throw std::invalid_argument("PcmRing: priming must be 1..capacity frames");
    }
    frames_.assign(capacity * kChannels, 0);
}

std::uint64_t PcmRing::write(const std::int16_t* frames, std::uint64_t count) {
    const std::uint64_t n = std::min(count, capacity_ - fill_);
    std::uint64_t done = 0;
    // With capacity 8, read index 6 and 1 frame queued, 4 new frames go to slot 7 and then slots 0
    // to 2.
    while (done < n) {
        // One contiguous stretch up to the end of the storage, then wrap.
        const std::uint64_t at = (read_index_ + fill_ + done) % capacity_;
        const std::uint64_t run = std::min(n - done, capacity_ - at);
        std::memcpy(&frames_[at * kChannels], frames + done * kChannels,
                    run * kChannels * sizeof(std::int16_t));
        done += run;
    }
    fill_ += n;
    return n;
}

void PcmRing::read(std::int16_t* out, std::uint64_t count) {
    if (!playing_) {
        if (fill_ < priming_) {
            std::memset(out, 0, count * kChannels * sizeof(std::int16_t));
            if (started_) silence_frames_ += count;
            return;
        }
        playing_ = true;
        started_ = true;
    }
    const std::uint64_t m = std::min(fill_, count);
    std::uint64_t done = 0;
    while (done < m) {
        const std::uint64_t run = std::min(m - done, capacity_ - read_index_);
        std::memcpy(out + done * kChannels, &frames_[read_index_ * kChannels],
                    run * kChannels * sizeof(std::int16_t));
        read_index_ = (read_index_ + run) % capacity_;
        done += run;
    }
    fill_ -= m;
    // Running dry goes back to priming. With 300 frames queued and 480 requested, 180 are silent,
    // and later reads stay silent until `priming_` frames are queued again.
    if (m < count) {
        std::memset(out + m * kChannels, 0, (count - m) * kChannels * sizeof(std::int16_t));
        underruns_ += 1;
        silence_frames_ += count - m;
        playing_ = false;
    }
}

std::uint64_t PcmRing::discard(std::uint64_t count) {
    const std::uint64_t n = std::min(count, fill_);
    read_index_ = (read_index_ + n) % capacity_;
    fill_ -= n;
    return n;
}

void PcmRing::clear() {
    fill_ = 0;
    read_index_ = 0;
    playing_ = false;
    // Silence from here on is not counted until playback starts again.
    started_ = false;
}

}  // namespace tovik::audio
