#include "wav_writer.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

namespace tovik {

namespace {

constexpr std::streamoff kRiffSizeAt = 4;
constexpr std::streamoff kDataSizeAt = 40;

void put_u16(std::vector<char>& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put_u32(std::vector<char>& out, std::uint32_t value) {
    put_u16(out, value & 0xFFFF);
    put_u16(out, value >> 16);
}

void put_text(std::vector<char>& out, const char* text) {
    for (; *text != '\0'; ++text) {
        out.push_back(*text);
    }
}

std::array<char, 4> u32_bytes(std::uint32_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
            static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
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
    std::vector<char> header;
    put_text(header, "RIFF");
    put_u32(header, 0);
    put_text(header, "WAVEfmt ");
    put_u32(header, 16);
    put_u16(header, 1);
    put_u16(header, chans);
    put_u32(header, rate);
    put_u32(header, rate * chans * 2);
    put_u16(header, chans * 2);
    put_u16(header, 16);
    put_text(header, "data");
    put_u32(header, 0);
    out_.write(header.data(), static_cast<std::streamsize>(header.size()));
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
    if (bytes > max_data_bytes_ - data_bytes_) {
        throw std::runtime_error("WAV data over 4 GB");
    }
    std::vector<char> raw(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto value = static_cast<std::uint16_t>(samples[i]);
        raw[i * 2] = static_cast<char>(value & 0xFF);
        raw[i * 2 + 1] = static_cast<char>(value >> 8);
    }
    out_.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    out_.flush();
    if (!out_) {
        fail();
    }
    data_bytes_ += bytes;
}

void WavWriter::finish() {
    if (!open_) {
        return;
    }
    open_ = false;
    const auto data = static_cast<std::uint32_t>(data_bytes_);
    const auto riff = u32_bytes(data + 36);
    const auto size = u32_bytes(data);
    out_.seekp(kRiffSizeAt);
    out_.write(riff.data(), static_cast<std::streamsize>(riff.size()));
    out_.seekp(kDataSizeAt);
    out_.write(size.data(), static_cast<std::streamsize>(size.size()));
    out_.close();
    if (!out_) {
        throw std::runtime_error("Cannot write WAV " + path_);
    }
}

}  // namespace tovik
