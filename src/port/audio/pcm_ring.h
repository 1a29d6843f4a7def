#pragma once
// The frame ring between whoever renders sound (the producer) and the audio
// output's own thread (the consumer). Playback is held back until `priming`
// frames are queued, so a short hiccup of the producer costs one gap of
// silence rather than a crackle every buffer. The ring takes no lock: its
// owner guards every read and write with its own mutex.

#include <cstdint>
#include <vector>

namespace tovik::audio {

class PcmRing {
public:
    // Throws "PcmRing: priming must be 1..capacity frames" unless
    // 1 <= priming <= capacity.
    PcmRing(std::uint64_t capacity, std::uint64_t priming);

    // Queues as many of `count` frames (interleaved left, right) as there is
    // room for; returns how many were queued.
    std::uint64_t write(const std::int16_t* frames, std::uint64_t count);
    // Fills `out` with exactly `count` frames: queued ones, and silence while
    // priming or after running dry (an underrun).
    void read(std::int16_t* out, std::uint64_t count);
    // Drops everything queued and waits for priming again (after an output
    // loss); the counters stay.
    void clear();
    // Drops the `count` oldest queued frames (at most all of them), playing
    // on from the ones after; returns how many were dropped.
    std::uint64_t discard(std::uint64_t count);

    std::uint64_t capacity() const { return capacity_; }
    std::uint64_t priming() const { return priming_; }
    std::uint64_t fill() const { return fill_; }
    bool playing() const { return playing_; }
    std::uint64_t underruns() const { return underruns_; }
    // Silent frames handed out after playback first started.
    std::uint64_t silence_frames() const { return silence_frames_; }

private:
    std::vector<std::int16_t> frames_;
    std::uint64_t capacity_;
    std::uint64_t priming_;
    std::uint64_t read_index_ = 0;
    std::uint64_t fill_ = 0;
    bool playing_ = false;
    bool started_ = false;
    std::uint64_t underruns_ = 0;
    std::uint64_t silence_frames_ = 0;
};

}  // namespace tovik::audio
