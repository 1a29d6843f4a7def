#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tovik::audio {

// Where the head and the body of a 743snd bank file lie.
struct BankLayout {
    std::uint64_t head_offset = 24;
    std::uint64_t head_size = 0;
    std::uint64_t body_offset = 0;
    std::uint64_t body_size = 0;
};

// One QR-ADPCM sample of a bank's body, with the sounds that play it.
struct BankSample {
    std::uint64_t number = 0;
    std::uint32_t body_offset = 0;
    std::uint32_t block_count = 0;
    bool looping = false;
    std::uint32_t loop_start = 0;
    std::int32_t note = 0;
    std::int32_t fine_tune = 0;
    std::uint32_t rate = 0;
    std::vector<std::string> names;
};

bool is_sblk_bank(std::span<const std::uint8_t> bytes);
BankLayout read_bank_layout(std::span<const std::uint8_t> bytes);
// The bank's samples in ascending body offset.
std::vector<BankSample> parse_bank_file(std::span<const std::uint8_t> bytes);
// Sound index to name from the head's name table; empty when the table is
// missing or damaged.
std::map<std::int32_t, std::string> read_bank_sound_names(std::span<const std::uint8_t> bytes,
                                                          const BankLayout& layout);
// Playback rate of a tone recorded at `note` with `fine_tune` in 1/128 semitone.
std::uint32_t bank_tone_rate(std::int32_t note, std::int32_t fine_tune);

}  // namespace tovik::audio
