#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik::audio {

// Per-channel decoder history: s1 the last sample produced, s2 the one before.
struct AdpcmHistory {
    std::int32_t s1 = 0;
    std::int32_t s2 = 0;
};

inline constexpr std::size_t kAdpcmFrameBytes = 16;
inline constexpr std::size_t kAdpcmFrameSamples = 28;

// Decodes one 16-byte QR-ADPCM frame into 28 samples, updating the history;
// returns the frame's flag byte.
std::uint8_t decode_adpcm_frames(std::span<const std::uint8_t> frame, AdpcmHistory& history,
                                 std::array<std::int16_t, 28>& out);

// Codes 28 samples with one filter and shift, updating s1 and s2 as the
// decoder would; writes the nibbles into block (bytes 2 to 15) when given and
// returns the sum of squared errors.
std::int64_t encode_adpcm_block(std::span<const std::int16_t, 28> samples, unsigned filter,
                                unsigned shift, std::int32_t& s1, std::int32_t& s2,
                                std::uint8_t* block);

// Codes mono PCM as QR-ADPCM blocks with the end and loop flags set.
std::vector<std::uint8_t> encode_adpcm_blocks(std::span<const std::int16_t> samples, bool looping);

}  // namespace tovik::audio
