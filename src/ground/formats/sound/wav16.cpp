/*
 * Builds a WAVE header by appending text and numbers to a byte vector, low byte first whatever the
 * host's byte order, so each field's file offset follows from the order of the calls alone.
 */
#include "wav16.h"

namespace tovik::audio {

namespace {

void put_text(std::vector<std::uint8_t>& out, const char* text) {
    for (; *text != '\0'; ++text) out.push_back(static_cast<std::uint8_t>(*text));
}

void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v & 0xFFFFu);
    put_u16(out, v >> 16);
}

}  // namespace

std::vector<std::uint8_t> wav16_header(std::uint32_t rate, std::uint32_t channels,
                                       std::uint32_t data_bytes) {
    std::vector<std::uint8_t> header;
    header.reserve(44);
    put_text(header, "RIFF");
    // Counts what follows this field: 36 more header bytes and the data.
    put_u32(header, data_bytes + 36);
    put_text(header, "WAVEfmt ");
    put_u32(header, 16);
    put_u16(header, 1);
    put_u16(header, channels);
    put_u32(header, rate);
    // Bytes per second, then per frame: 48000 Hz stereo gives 192000 and 4.
    put_u32(header, rate * channels * 2);
    put_u16(header, channels * 2);
    put_u16(header, 16);
    put_text(header, "data");
    put_u32(header, data_bytes);
    return header;
}

}  // namespace tovik::audio
