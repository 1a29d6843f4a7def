#pragma once
// The SHA-256 block functions behind `tovik::Sha256`: each compresses `count`
// consecutive 64-byte blocks into the eight state words.

#include <cstddef>
#include <cstdint>

namespace tovik::sha256_detail {

void blocks_portable(std::uint32_t* state, const std::uint8_t* data, std::size_t count);

// Only to be called when `x86_sha_supported()` is true.
void blocks_x86_sha(std::uint32_t* state, const std::uint8_t* data, std::size_t count);
bool x86_sha_supported();

extern const std::uint32_t round_constants[64];

}  // namespace tovik::sha256_detail
