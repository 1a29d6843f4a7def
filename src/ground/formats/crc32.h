#pragma once

#include <cstdint>
#include <span>

namespace tovik {

// Standard reflected CRC-32 (polynomial 0xEDB88320). The running value is
// complemented on entry and exit, so starting from 0 gives the CRC of the span
// and feeding pieces in order gives the CRC of their concatenation.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace tovik
