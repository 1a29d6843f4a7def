/*
 * Decodes little-endian values from a caller's buffer through one moving offset, which a failure
 * reports as it stands.
 */
#include "asset_reader.h"

#include <bit>
#include <stdexcept>

namespace tovik {

// The scan moves offset, so an unterminated string fails with it at size. Bytes A, B, 0 at offset
// 4 give AB and leave 7.
std::string AssetReader::read_string() {
    const std::uint64_t start = offset;
    while (offset < size) {
        if (data[offset++] == 0) {
            return std::string(reinterpret_cast<const char*>(data + start), offset - 1 - start);
        }
    }
    fail("read past the end of the file");
}

void AssetReader::require(std::uint64_t bytes) {
    // align4 can move offset past size, where the unsigned difference would wrap, so that case is
    // tested first; comparing the difference also avoids overflow in offset + bytes.
    if (offset > size || size - offset < bytes) fail("read past the end of the file");
}

std::uint8_t AssetReader::read_u8() {
    require(1);
    return data[offset++];
}

std::uint16_t AssetReader::read_u16() {
    require(2);
    const auto value = static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
    offset += 2;
    return value;
}

std::uint32_t AssetReader::read_u32() {
    require(4);
    const std::uint32_t value = static_cast<std::uint32_t>(data[offset]) |
                                (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
                                (static_cast<std::uint32_t>(data[offset + 2]) << 16) |
                                (static_cast<std::uint32_t>(data[offset + 3]) << 24);
    offset += 4;
    return value;
}

float AssetReader::read_f32() {
    return std::bit_cast<float>(read_u32());
}

void AssetReader::align4() {
    // Rounds up from the start of the data: 5 becomes 8, 8 stays. Nothing is checked until the
    // next read.
    offset = (offset + 3) & ~std::uint64_t{3};
}

std::uint32_t AssetReader::check_count(std::uint32_t count) {
    if (count > 0xffff)
        fail("count above 0xffff is truncated or skipped by the loader (not hosted)");
    return count;
}

void AssetReader::check_name(const std::string& name) {
    if (name.size() >= 126)
        fail("name of 0x7e or more bytes is truncated by the loader (not hosted)");
}

void AssetReader::fail(std::string_view message) const {
    throw std::runtime_error(label + ": " + std::string(message) + " at offset " +
                             std::to_string(offset));
}

}  // namespace tovik
