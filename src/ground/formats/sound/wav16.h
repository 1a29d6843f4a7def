#pragma once
// The 44-byte header of a 16-bit PCM RIFF/WAVE file, shared by the sound
// capture's streaming writer and the mod tool's in-memory WAV files.

#include <cstdint>
#include <vector>

namespace tovik::audio {

// "RIFF", data + 36, "WAVE", a 16-byte "fmt " chunk of integer PCM at 16 bits,
// "data" and the data size; every number little-endian.
std::vector<std::uint8_t> wav16_header(std::uint32_t rate, std::uint32_t channels,
                                       std::uint32_t data_bytes);

}  // namespace tovik::audio
