/*
 * Keeps a fixed-layout gun record together with one written flag per byte, both in a single array:
 * the value of byte n sits at n and its flag at kFlags + n. The typed stores go through
 * gun_store_byte, which sets value and flag together, and the checked reads look at the flags
 * before they assemble a value, so a byte that was not stored raises an error with its offset. A
 * record that is reused goes through init_gun_model first, since that drops the old flags and then
 * stores the starting fields. Multi-byte values are little-endian whatever the host.
 */
#include "gun_model.h"

#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

constexpr std::size_t kFlags = kGunModelRecordSize;

void check_range(std::size_t offset, std::size_t count) {
    // Comparing count with the space left after offset, instead of testing offset + count, keeps a
    // huge count from wrapping round. Offset 0x41C with count 4 passes because exactly 4 bytes
    // remain, and count 5 throws. Offset 0x420 is refused even with a count of 0.
    if (offset > kGunModelRecordSize - 1 || count > kGunModelRecordSize - offset) {
        throw std::out_of_range("Gun model: offset " + std::to_string(offset) + " length " +
                                std::to_string(count) + " lies outside the 1056-byte record.");
    }
}

// The highest unwritten byte of offset .. offset + count - 1, tested from the
// top down as the console's word loads were checked; none when all are written.
std::optional<std::size_t> highest_unwritten(const GunModel& model, std::size_t offset,
                                             std::size_t count) {
    check_range(offset, count);
    // Counting down makes the first hit the highest one: with +0x41D and +0x41E both unwritten, a
    // word read at +0x41C reports 0x41e. The test comes before the decrement, so the unsigned
    // index stops at 0 and a count of 0 skips the loop.
    for (std::size_t i = count; i-- > 0;) {
        if (model.bytes[kFlags + offset + i] == 0) return offset + i;
    }
    return std::nullopt;
}

// Looks at neither flags nor bounds, so callers run highest_unwritten over the same 4 bytes first.
std::uint32_t load_u32(const GunModel& model, std::size_t offset) {
    return static_cast<std::uint32_t>(model.bytes[offset]) |
           static_cast<std::uint32_t>(model.bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(model.bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(model.bytes[offset + 3]) << 24;
}

}  // namespace

std::string hex_offset(std::uint64_t n) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The last digit is placed before the loop, so 0 still yields "0"; 0x41c starts as "c" and
    // grows to "1c", then "41c".
    std::string text(1, kDigits[n % 16]);
    while (n >= 16) {
        n /= 16;
        text.insert(text.begin(), kDigits[n % 16]);
    }
    return text;
}

void init_gun_model(GunModel& model, std::string_view name, std::uint16_t id,
                    std::uint8_t second_model, std::uint8_t on_demand, std::uint8_t byte_40d,
                    std::uint8_t byte_40e, std::optional<GunShellData> shell_data) {
    // Only the flag half is cleared. Old values stay in place, but the checked reads refuse them
    // until they are stored again.
    std::memset(model.bytes.data() + kFlags, 0, kGunModelRecordSize);
    std::size_t length = 0;
    // Stopping at 31 leaves at least one zero in the 32-byte field, so the stored name is
    // terminated: "PISTOL.HOG" gives length 6 and 26 zero bytes.
    while (length < name.size() && length < 31 && name[length] != '\0' && name[length] != '.') {
        ++length;
    }
    for (std::size_t i = 0; i < 32; ++i) {
        gun_store_byte(model, i, i < length ? static_cast<std::uint8_t>(name[i]) : 0);
    }
    gun_store_u32(model, 0x400, 0);
    gun_store_u32(model, 0x404, 0);
    gun_store_byte(model, 0x40D, byte_40d);
    gun_store_byte(model, 0x40E, byte_40e);
    // Without shell data +0x404 keeps the zero stored above and +0x408 stays unwritten, so a
    // checked read of the block count throws.
    if (shell_data) {
        gun_store_u32(model, 0x404, shell_data->data_offset);
        gun_store_u16(model, 0x408, shell_data->block_count);
    }
    gun_store_u16(model, 0x40A, id);
    gun_store_byte(model, 0x40C, 0);
    gun_store_byte(model, 0x40F, 0);
    // As a signed byte 0xFF is -1, which matches no part index in compute_lod1_bounds; at +0x411
    // it also means no flare to has_flare.
    for (std::size_t at = 0x410; at <= 0x414; ++at) gun_store_byte(model, at, 0xFF);
    gun_store_byte(model, 0x416, 0xFF);
    gun_store_byte(model, 0x417, 0xFF);
    gun_store_byte(model, 0x415, 0);
    gun_store_u32(model, 0x41C, 0);
    gun_store_byte(model, 0x418, on_demand);
    gun_store_byte(model, 0x419, second_model);
    // Both corners start at (0, 0, 0, 1), and compute_lod1_bounds only widens what it finds here.
    for (std::size_t box : {std::size_t{0x3E0}, std::size_t{0x3F0}}) {
        for (std::size_t lane = 0; lane < 3; ++lane) gun_store_u32(model, box + 4 * lane, 0);
        gun_store_float(model, box + 12, 1.0f);
    }
    for (std::size_t at = 0x140; at < 0x2C0; ++at) gun_store_byte(model, at, 0);
    for (std::size_t at = 0x120; at < 0x140; ++at) gun_store_byte(model, at, 0);
    // The loop above zeroes +0x13C too, so the 1.0 has to be stored after it.
    gun_store_float(model, 0x13C, 1.0f);
}

bool gun_record_written(const GunModel& model, std::size_t offset, std::size_t count) {
    check_range(offset, count);
    for (std::size_t i = 0; i < count; ++i) {
        if (model.bytes[kFlags + offset + i] == 0) return false;
    }
    return true;
}

std::uint32_t gun_record_word(const GunModel& model, std::size_t offset) {
    if (const auto stale = highest_unwritten(model, offset, 4)) {
        throw std::runtime_error("gun model: stale byte +" + hex_offset(*stale));
    }
    return load_u32(model, offset);
}

float gun_record_float(const GunModel& model, std::size_t offset) {
    return std::bit_cast<float>(gun_record_word(model, offset));
}

std::uint8_t model_byte_checked(const GunModel& model, std::size_t offset, std::string_view tag) {
    if (highest_unwritten(model, offset, 1)) {
        throw std::runtime_error(std::string(tag) + ": reads stale model +" + hex_offset(offset));
    }
    return model.bytes[offset];
}

std::uint32_t model_word_checked(const GunModel& model, std::size_t offset, std::string_view tag) {
    if (const auto stale = highest_unwritten(model, offset, 4)) {
        throw std::runtime_error(std::string(tag) + ": reads stale model +" + hex_offset(*stale));
    }
    return load_u32(model, offset);
}

void gun_store_byte(GunModel& model, std::size_t offset, std::uint8_t value) {
    check_range(offset, 1);
    model.bytes[offset] = value;
    model.bytes[kFlags + offset] = 1;
}

void gun_store_u16(GunModel& model, std::size_t offset, std::uint16_t value) {
    // Checks the pair as a whole, so a store at +0x41F throws before its first byte changes.
    check_range(offset, 2);
    gun_store_byte(model, offset, static_cast<std::uint8_t>(value));
    gun_store_byte(model, offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void gun_store_u32(GunModel& model, std::size_t offset, std::uint32_t value) {
    check_range(offset, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        gun_store_byte(model, offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void gun_store_float(GunModel& model, std::size_t offset, float value) {
    gun_store_u32(model, offset, std::bit_cast<std::uint32_t>(value));
}

void gun_clear_written(GunModel& model, std::size_t offset, std::size_t count) {
    check_range(offset, count);
    std::memset(model.bytes.data() + kFlags + offset, 0, count);
}

void gun_copy_bytes(GunModel& to, std::size_t to_offset, const GunModel& from,
                    std::size_t from_offset, std::size_t count) {
    check_range(to_offset, count);
    check_range(from_offset, count);
    // memmove: a record may copy within itself.
    std::memmove(to.bytes.data() + to_offset, from.bytes.data() + from_offset, count);
    // Flags travel with the values: an unwritten source byte makes its destination unwritten, even
    // if that held a stored value before.
    std::memmove(to.bytes.data() + kFlags + to_offset, from.bytes.data() + kFlags + from_offset,
                 count);
}

std::uint8_t gun_raw_byte(const GunModel& model, std::size_t offset) {
    check_range(offset, 1);
    return model.bytes[offset];
}

bool gun_byte_written(const GunModel& model, std::size_t offset) {
    check_range(offset, 1);
    return model.bytes[kFlags + offset] != 0;
}

}  // namespace tovik
