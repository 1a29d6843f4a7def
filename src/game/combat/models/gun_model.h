#pragma once
// The console's 1056-byte gun model record, byte for byte, with a map of the
// bytes ever stored. The console read this record without any test and some
// of its bytes are never stored on some paths; every reader here goes through
// the checked reads, which refuse a byte never written instead of inventing a
// value.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

inline constexpr std::size_t kGunModelRecordSize = 0x420;

// The record bytes 0..1055, then one written flag per record byte.
struct GunModel {
    std::array<std::uint8_t, 2 * kGunModelRecordSize> bytes{};
};

// Shell data a model is created with: the data offset and block count of the
// shell's part in the shells model's HOG.
struct GunShellData {
    std::uint32_t data_offset = 0;
    std::uint16_t block_count = 0;
};

// Lower-case hexadecimal, no prefix, no leading zeros ("0" for zero).
std::string hex_offset(std::uint64_t n);

// Clears every written flag, then stores the fields a fresh model has.
// `name` is cut at its first NUL or '.', and to 31 characters.
void init_gun_model(GunModel& model, std::string_view name, std::uint16_t id,
                    std::uint8_t second_model, std::uint8_t on_demand, std::uint8_t byte_40d,
                    std::uint8_t byte_40e, std::optional<GunShellData> shell_data);

// True when bytes offset .. offset + count - 1 were all written.
bool gun_record_written(const GunModel& model, std::size_t offset, std::size_t count);
// Little-endian 32-bit; an unwritten byte (tested from the highest down)
// throws "gun model: stale byte +<hex>".
std::uint32_t gun_record_word(const GunModel& model, std::size_t offset);
float gun_record_float(const GunModel& model, std::size_t offset);
// An unwritten byte throws tag + ": reads stale model +<hex>".
std::uint8_t model_byte_checked(const GunModel& model, std::size_t offset, std::string_view tag);
std::uint32_t model_word_checked(const GunModel& model, std::size_t offset, std::string_view tag);

// Stores, each marking its bytes written.
void gun_store_byte(GunModel& model, std::size_t offset, std::uint8_t value);
void gun_store_u16(GunModel& model, std::size_t offset, std::uint16_t value);
void gun_store_u32(GunModel& model, std::size_t offset, std::uint32_t value);
void gun_store_float(GunModel& model, std::size_t offset, float value);
// Clears the written flags of `count` bytes (their values stay).
void gun_clear_written(GunModel& model, std::size_t offset, std::size_t count);
// Copies `count` bytes with their flags from one place of a record to another
// (or of another record).
void gun_copy_bytes(GunModel& to, std::size_t to_offset, const GunModel& from,
                    std::size_t from_offset, std::size_t count);

// The raw byte and its flag, unchecked but bounded.
std::uint8_t gun_raw_byte(const GunModel& model, std::size_t offset);
bool gun_byte_written(const GunModel& model, std::size_t offset);

}  // namespace tovik
