#pragma once
// The one little-endian field writer every encoder of binary files and wire
// messages writes through, the counterpart of binary_reader.h. Appending
// grows the output; storing over bytes already there checks that the field
// lies inside the output, so no writer ever writes past its buffer.
//
// Error text (std::runtime_error):
//   "Binary field outside output"   a stored field does not fit

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

using MutableByteSpan = std::span<std::uint8_t>;

inline constexpr const char* kBinaryFieldOutsideOutput = "Binary field outside output";

// Raises kBinaryFieldOutsideOutput unless `count` bytes from `offset` lie
// inside an output of `size` bytes.
void require_inside_output(std::uint64_t size, std::uint64_t offset, std::uint64_t count);

// The `width` low bytes of `value`, lowest first, at `out` (which the caller
// has checked holds them).
constexpr void store_le(std::uint8_t* out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Fields appended at the end of `out`.
inline void append_u8(std::vector<std::uint8_t>& out, std::uint8_t value) {
    out.push_back(value);
}

inline void append_le(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t width) {
    const std::size_t at = out.size();
    out.resize(at + width);
    store_le(out.data() + at, value, width);
}

inline void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    append_le(out, value, 2);
}

inline void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    append_le(out, value, 4);
}

inline void append_u64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    append_le(out, value, 8);
}

// The float's bits as they are (NaN payloads and signed zeros kept).
inline void append_f32(std::vector<std::uint8_t>& out, float value) {
    append_u32(out, std::bit_cast<std::uint32_t>(value));
}

// Fields stored over bytes `out` already holds, at an absolute offset.
inline void put_le_at(MutableByteSpan out, std::uint64_t offset, std::uint64_t value,
                      std::size_t width) {
    require_inside_output(out.size(), offset, width);
    store_le(out.data() + offset, value, width);
}

inline void put_u8_at(MutableByteSpan out, std::uint64_t offset, std::uint8_t value) {
    put_le_at(out, offset, value, 1);
}

inline void put_u16_at(MutableByteSpan out, std::uint64_t offset, std::uint16_t value) {
    put_le_at(out, offset, value, 2);
}

inline void put_u32_at(MutableByteSpan out, std::uint64_t offset, std::uint32_t value) {
    put_le_at(out, offset, value, 4);
}

inline void put_u64_at(MutableByteSpan out, std::uint64_t offset, std::uint64_t value) {
    put_le_at(out, offset, value, 8);
}

inline void put_f32_at(MutableByteSpan out, std::uint64_t offset, float value) {
    put_u32_at(out, offset, std::bit_cast<std::uint32_t>(value));
}

}  // namespace tovik
