/*
 * Assembles a 32-bit value byte by byte, whatever the host's byte order.
 */
#pragma once
// Bounds-checked little-endian fields of the disc's binary structures.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace tovik {

inline std::uint32_t read_le32(std::span<const std::uint8_t> bytes, std::uint64_t at) {
    // Testing at first keeps the subtraction from wrapping. With 10 bytes, offset 6 passes and 7
    // throws.
    if (at > bytes.size() || bytes.size() - at < 4) {
        throw std::runtime_error("Binary field outside input");
    }
    const std::uint8_t* p = bytes.data() + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

}  // namespace tovik
