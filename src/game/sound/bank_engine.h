#pragma once
// The console's sound library, carried over to the host: it keeps banks of
// sounds, runs each playing sound's grain script, programs the 48 voices of
// the sound processor and reports its errors as numeric codes. All of its
// state lives, as on the console, in little-endian records inside a 512 KiB
// image addressed by console addresses (bank_engine_addresses.h), where the
// sound module's own tables are copied at start-up.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "nla_interface.h"
#include "volume_state.h"

namespace tovik::snd743 {

class BankEngine {
public:
    // Copies the sound module's read-only and data sections to their console
    // addresses; both must lie inside the image.
    BankEngine(std::uint32_t read_only_address, std::span<const std::uint8_t> read_only,
               std::uint32_t data_address, std::span<const std::uint8_t> data,
               NlaInterface& processor, VolumeState& volumes);

    // Little-endian words at console addresses; every byte's address wraps
    // inside the image.
    std::uint8_t read_u8(std::uint32_t address) const;
    std::uint16_t read_u16(std::uint32_t address) const;
    std::uint32_t read_u32(std::uint32_t address) const;
    void write_u8(std::uint32_t address, std::uint8_t value);
    void write_u16(std::uint32_t address, std::uint16_t value);
    void write_u32(std::uint32_t address, std::uint32_t value);

    // The console address of the handler record a sound handle names, or 0.
    std::uint32_t find_handler(std::uint32_t handle);
    // The lowest voice at or after `first` that the handler owns; -1 if none.
    std::int32_t next_handler_voice(std::uint32_t handler, std::int32_t first) const;

    const std::vector<std::int32_t>& error_codes() const { return error_codes_; }
    void append_error(std::int32_t code) { error_codes_.push_back(code); }
    std::int32_t voice_semaphore() const { return voice_semaphore_; }
    std::int32_t child_depth() const { return child_depth_; }
    NlaInterface& processor() { return processor_; }
    VolumeState& volumes() { return volumes_; }

private:
    std::vector<std::uint8_t> memory_;
    NlaInterface& processor_;
    VolumeState& volumes_;
    std::vector<std::int32_t> error_codes_;
    std::int32_t voice_semaphore_ = 1;
    std::int32_t child_depth_ = 0;
};

// Throws "743snd <key> not hosted: <what>" for a library routine the engine
// does not carry.
[[noreturn]] void not_hosted(std::string_view key, std::string_view what);

}  // namespace tovik::snd743
