/*
 * Holds the engine's memory as one byte image and gives the rest of the engine its access to it.
 * The constructor places two sections in a zeroed image, and the read and write methods treat
 * addresses as offsets into it. Handler lookup and voice iteration are built on those reads, so a
 * handler is passed around as the address of its record, with 0 for none.
 */
#include "bank_engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bank_engine_addresses.h"

namespace tovik::snd743 {

namespace map = addresses;

// Always throws, so code after a call to it does not run.
void not_hosted(std::string_view key, std::string_view what) {
    throw std::runtime_error("743snd " + std::string(key) + " not hosted: " + std::string(what));
}

BankEngine::BankEngine(std::uint32_t read_only_address, std::span<const std::uint8_t> read_only,
                       std::uint32_t data_address, std::span<const std::uint8_t> data,
                       NlaInterface& processor, VolumeState& volumes)
    : processor_(processor), volumes_(volumes) {
    const auto fits = [](std::uint32_t address, std::size_t size) {
        // The sum is taken in 64 bits: 0xfffffff0 + 0x20 would wrap to 0x10 in 32 bits and pass.
        return static_cast<std::uint64_t>(address) + size <= map::kImageSize;
    };
    if (!fits(read_only_address, read_only.size()) || !fits(data_address, data.size())) {
        throw std::runtime_error("743snd: KMX sections outside the bank engine memory");
    }
    memory_.assign(map::kImageSize, 0);
    std::copy(read_only.begin(), read_only.end(), memory_.begin() + read_only_address);
    // Copied second, so the data section wins where the two overlap.
    std::copy(data.begin(), data.end(), memory_.begin() + data_address);
}

std::uint8_t BankEngine::read_u8(std::uint32_t address) const {
    // The mask keeps every access inside the image.
    return memory_[address & map::kImageMask];
}

std::uint16_t BankEngine::read_u16(std::uint32_t address) const {
    // Built from single bytes, low byte first, so neither host byte order nor alignment matters.
    return static_cast<std::uint16_t>(read_u8(address) | (read_u8(address + 1) << 8));
}

std::uint32_t BankEngine::read_u32(std::uint32_t address) const {
    return static_cast<std::uint32_t>(read_u16(address)) |
           (static_cast<std::uint32_t>(read_u16(address + 2)) << 16);
}

void BankEngine::write_u8(std::uint32_t address, std::uint8_t value) {
    memory_[address & map::kImageMask] = value;
}

void BankEngine::write_u16(std::uint32_t address, std::uint16_t value) {
    write_u8(address, static_cast<std::uint8_t>(value));
    write_u8(address + 1, static_cast<std::uint8_t>(value >> 8));
}

void BankEngine::write_u32(std::uint32_t address, std::uint32_t value) {
    write_u16(address, static_cast<std::uint16_t>(value));
    write_u16(address + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t BankEngine::find_handler(std::uint32_t handle) {
    if (handle == 0) return 0;
    if (handle == 0xffffffffu) {
        append_error(0x64);
        return 0;
    }
    // The type is a signed five-bit field.
    std::int32_t type = static_cast<std::int32_t>((handle >> 24) & 0x1f);
    if (type & 0x10) type -= 32;
    if (type == 4) not_hosted("0000dee4", "a stream handle in the bank engine");
    if (type != 5) return 0;
    if (handle & 0x00c00000u) {
        append_error(0x65);
        return 0;
    }
    // Handle 0x85030001 has type 5 and slot 3.
    const std::uint32_t slot = (handle >> 16) & 0x3f;
    const std::uint32_t record = map::kHandlerTable + map::handler::kSize * slot;
    // The whole handle must match, so an old handle finds nothing once its slot holds another.
    return read_u32(record + map::handler::kHandle) == handle ? record : 0;
}

std::int32_t BankEngine::next_handler_voice(std::uint32_t handler, std::int32_t first) const {
    if (first < 0) first = 0;
    const std::uint32_t masks[2] = {read_u32(handler + map::handler::kVoiceMask),
                                    read_u32(handler + map::handler::kVoiceMask + 4)};
    for (std::int32_t v = first; v < static_cast<std::int32_t>(map::kVoiceCount); ++v) {
        // Each mask word covers 24 voices: voice 30 is bit 6 of the second word. Callers continue
        // from v + 1 until -1.
        if (masks[v / 24] & (1u << (v % 24))) return v;
    }
    return -1;
}

}  // namespace tovik::snd743
