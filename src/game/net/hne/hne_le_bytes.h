#pragma once
// Little-endian fields of the engine's frames and messages, read from and
// appended to byte runs whose lengths the caller has checked.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik::lan::hne_bytes {

inline std::uint32_t le16(std::span<const unsigned char> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
inline std::uint32_t le32(std::span<const unsigned char> b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
inline void put(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace tovik::lan::hne_bytes
