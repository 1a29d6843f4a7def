#pragma once
// The one bounds-checked reader every decoder of the game's binary files uses.
// Fields are little-endian; a field is read only when its offset plus its
// width lies inside the input, so no decoder ever reads past its bytes.
//
// Error texts (std::runtime_error, one sentence each):
//   "Binary field outside input"        a field (or byte range) does not fit
//   "Binary float is not finite"        default text of the finite float read
// The finite-float read takes the caller's own sentence instead of the
// default wherever a format names its own error ("Nonfinite population
// coordinate").

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovik {

using ByteSpan = std::span<const std::uint8_t>;

inline constexpr const char* kBinaryFieldOutsideInput = "Binary field outside input";
inline constexpr const char* kBinaryFloatNotFinite = "Binary float is not finite";

// Fields at an absolute offset of `input`.
std::uint8_t read_u8_at(ByteSpan input, std::uint64_t offset);
std::uint16_t read_u16_at(ByteSpan input, std::uint64_t offset);
std::uint32_t read_u32_at(ByteSpan input, std::uint64_t offset);
std::uint64_t read_u64_at(ByteSpan input, std::uint64_t offset);
std::int32_t read_i32_at(ByteSpan input, std::uint64_t offset);
// The float's bits as stored: infinities, NaN and subnormal values pass.
float read_f32_at(ByteSpan input, std::uint64_t offset);
// A finite float (subnormal values pass unchanged); NaN or an infinity raises
// `message`.
float read_finite_f32_at(ByteSpan input, std::uint64_t offset,
                         const char* message = kBinaryFloatNotFinite);
// `count` bytes starting at `offset`.
ByteSpan read_bytes_at(ByteSpan input, std::uint64_t offset, std::uint64_t count);

// True when `count` bytes starting at `offset` lie inside an input of `size`
// bytes (written so that no sum can wrap).
constexpr bool fits_in_input(std::uint64_t size, std::uint64_t offset, std::uint64_t count) {
    return offset <= size && count <= size - offset;
}

}  // namespace tovik
