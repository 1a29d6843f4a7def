#pragma once
// Writes rendered audio to a 16-bit PCM WAV file (the sound capture of the
// play and front-end frames). The 44-byte header is written with zero sizes
// and patched when the writer finishes, so a capture cut short by a crash
// still holds every sample that was written.
//
// Every write is flushed and checked: a full disk raises "Cannot write WAV "
// + the path at once rather than a silent, truncated capture. Samples that
// would take the data past what a WAV's 32-bit sizes can describe are refused
// before they are written, so the file always closes with true sizes.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

namespace tovik {

class WavWriter {
public:
    // The most data bytes a WAV can hold: its RIFF size (data + 36) must fit
    // in 32 bits.
    static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

    // Creates or truncates `path` and writes the header; "Cannot write WAV "
    // + path when it cannot. `max_data_bytes` lowers the limit (tests).
    WavWriter(const std::string& path, std::int32_t sample_rate, std::int32_t channels,
              std::uint64_t max_data_bytes = kMaxDataBytes);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Appends the samples (little-endian). "WAV writer is closed" after
    // `finish` or a failed write; "WAV data over 4 GB" (nothing written) when
    // they would pass the limit; "Cannot write WAV " + path when the write fails.
    void write_samples(std::span<const std::int16_t> samples);
    // Patches the sizes and closes the file; nothing when already closed.
    // "Cannot write WAV " + path when the patch or the close fails.
    void finish();

    bool is_open() const { return open_; }
    std::uint64_t data_bytes() const { return data_bytes_; }

private:
    [[noreturn]] void fail();

    std::ofstream out_;
    std::string path_;
    std::int32_t sample_rate_;
    std::int32_t channels_;
    std::uint64_t data_bytes_ = 0;
    std::uint64_t max_data_bytes_;
    bool open_ = false;
};

}  // namespace tovik
