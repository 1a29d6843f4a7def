/*
 * Streams 16-bit samples into a WAV file whose sizes are filled in last. The constructor writes a
 * header for zero data bytes, each accepted block is appended and counted, and finishing seeks
 * back to store the totals. The open flag ties these steps together: a failed write or a finish
 * clears it, after which samples are refused and finishing does nothing.
 */
#include "wav_writer.h"

#include "binary_writer.h"
#include "wav16.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace tovik {

namespace {

// Byte offsets of the two size fields that `finish` overwrites; they must agree with the header
// layout from `wav16_header`.
constexpr std::streamoff kRiffSizeAt = 4;
constexpr std::streamoff kDataSizeAt = 40;

void write_bytes(std::ofstream& out, const std::vector<std::uint8_t>& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

WavWriter::WavWriter(const std::string& path, std::int32_t sample_rate, std::int32_t channels,
                     std::uint64_t max_data_bytes)
    : out_(path, std::ios::binary | std::ios::trunc),
      path_(path),
      sample_rate_(sample_rate),
      channels_(channels),
      max_data_bytes_(std::min(max_data_bytes, kMaxDataBytes)) {
    if (!out_) {
        fail();
    }
    const auto rate = static_cast<std::uint32_t>(sample_rate_);
    const auto chans = static_cast<std::uint32_t>(channels_);
    const std::vector<std::uint8_t> header = audio::wav16_header(rate, chans, 0);
    write_bytes(out_, header);
    out_.flush();
    if (!out_) {
        fail();
    }
    open_ = true;
}

WavWriter::~WavWriter() {
    try {
        finish();
    } catch (const std::exception&) {
        // Destruction cannot report; the sizes written are true ones or the
        // header's zeros, never truncated values.
    }
}

void WavWriter::fail() {
    open_ = false;
    out_.close();
    throw std::runtime_error("Cannot write WAV " + path_);
}

void WavWriter::write_samples(std::span<const std::int16_t> samples) {
    if (!open_) {
        throw std::runtime_error("WAV writer is closed");
    }
    const std::uint64_t bytes = static_cast<std::uint64_t>(samples.size()) * 2;
    // Subtracting on the right cannot wrap, since the count never passes the limit. A refused
    // block leaves the writer open, so a smaller one may still follow.
    if (bytes > max_data_bytes_ - data_bytes_) {
        throw std::runtime_error("WAV data over 4 GB");
    }
    std::vector<std::uint8_t> raw;
    raw.reserve(samples.size() * 2);
    for (const std::int16_t sample : samples) append_u16(raw, static_cast<std::uint16_t>(sample));
    write_bytes(out_, raw);
    out_.flush();
    if (!out_) {
        fail();
    }
    // Counted only after a successful flush, so the total never includes a failed block.
    data_bytes_ += bytes;
}

void WavWriter::finish() {
    if (!open_) {
        return;
    }
    // Cleared before the patching, so the destructor does not retry a finish that threw.
    open_ = false;
    const auto data = static_cast<std::uint32_t>(data_bytes_);
    std::vector<std::uint8_t> riff, size;
    // For 1000 samples the data size is 2000 and the RIFF size 2036.
    append_u32(riff, data + 36);
    append_u32(size, data);
    out_.seekp(kRiffSizeAt);
    write_bytes(out_, riff);
    out_.seekp(kDataSizeAt);
    write_bytes(out_, size);
    out_.close();
    // Stream errors persist, so this one check covers the seeks, both writes and the close.
    if (!out_) {
        throw std::runtime_error("Cannot write WAV " + path_);
    }
}

}  // namespace tovik
