#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik::movie {

// Splits an MVX program stream, pushed in pieces of any size, into the MPEG-2
// video elementary stream and the PCM audio sub-stream. Only bytes that do
// not yet form a whole unit are kept. Errors are std::runtime_error with an
// "MVX: " message; after one the object is not used again.
class ProgramStreamDemuxer {
public:
    void push(std::span<const uint8_t> bytes);
    // Whether the program end code has been seen.
    bool ended() const { return ended_; }

    // Produced since the owner last cleared them.
    std::vector<uint8_t> video_bytes;
    std::vector<uint8_t> audio_bytes;

private:
    // Parses the unit at the read position; false when more bytes are needed
    // or the end code was met.
    bool parse_unit();
    void parse_pes(const uint8_t* unit, size_t size, bool audio);

    std::vector<uint8_t> buffer_;
    size_t position_ = 0;
    uint64_t base_offset_ = 0;  // input offset of buffer_[0]
    bool ended_ = false;
};

// Turns the audio sub-stream (SShd and SSbd header, then blocks of
// channel-interleaved little-endian 16-bit samples) into interleaved frames.
// Errors are std::runtime_error with an "MVX audio: " message.
class BlockPcmUnpacker {
public:
    void push(std::span<const uint8_t> bytes);
    // False until the header was parsed; then its rate and channel count.
    bool audio_format(int& rate, int& channels) const;
    // Appends the unpacked samples to out and forgets them.
    void take_samples(std::vector<int16_t>& out);

private:
    void unpack(const uint8_t* data, size_t size);

    uint32_t body_size_ = 0;
    uint32_t sample_type_ = 0;
    uint32_t rate_ = 0;
    int32_t channels_ = 0;
    int32_t interleave_ = 0;
    uint32_t reserved0_ = 0;
    uint32_t reserved1_ = 0;
    uint32_t data_size_ = 0;
    bool header_seen_ = false;
    std::vector<uint8_t> input_;
    std::vector<int16_t> samples_;
};

}  // namespace tovik::movie
