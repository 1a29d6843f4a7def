/*
 * Decodes little-endian fields and cuts byte ranges out of a binary input. The unsigned reads
 * share one template, which checks the whole range before it touches a byte. The signed and float
 * reads reinterpret the bits of the 32-bit read, so they inherit its check and its error.
 */
#include "binary_reader.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovik {

namespace {

void require_inside(ByteSpan input, std::uint64_t offset, std::uint64_t count) {
    if (!fits_in_input(input.size(), offset, count)) {
        throw std::runtime_error(kBinaryFieldOutsideInput);
    }
}

template <typename T>
T load_le(ByteSpan input, std::uint64_t offset) {
    require_inside(input, offset, sizeof(T));
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        // Shifting each byte into place keeps the result independent of the host's byte order:
        // bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234.
        value |= static_cast<std::uint64_t>(input[static_cast<std::size_t>(offset) + i]) << (8 * i);
    }
    return static_cast<T>(value);
}

}  // namespace

std::uint8_t read_u8_at(ByteSpan input, std::uint64_t offset) {
    return load_le<std::uint8_t>(input, offset);
}

std::uint16_t read_u16_at(ByteSpan input, std::uint64_t offset) {
    return load_le<std::uint16_t>(input, offset);
}

std::uint32_t read_u32_at(ByteSpan input, std::uint64_t offset) {
    return load_le<std::uint32_t>(input, offset);
}

std::uint64_t read_u64_at(ByteSpan input, std::uint64_t offset) {
    return load_le<std::uint64_t>(input, offset);
}

std::int32_t read_i32_at(ByteSpan input, std::uint64_t offset) {
    return std::bit_cast<std::int32_t>(read_u32_at(input, offset));
}

float read_f32_at(ByteSpan input, std::uint64_t offset) {
    return std::bit_cast<float>(read_u32_at(input, offset));
}

float read_finite_f32_at(ByteSpan input, std::uint64_t offset, const char* message) {
    const float value = read_f32_at(input, offset);
    if (!std::isfinite(value)) {
        throw std::runtime_error(message);
    }
    return value;
}

ByteSpan read_bytes_at(ByteSpan input, std::uint64_t offset, std::uint64_t count) {
    require_inside(input, offset, count);
    // The span views the input's own bytes, so it must not outlive them. A zero count exactly at
    // the end passes and gives an empty span.
    return input.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

}  // namespace tovik
