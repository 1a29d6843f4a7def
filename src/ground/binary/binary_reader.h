#pragma once
// The one bounds-checked reader every decoder of the game's binary files uses.
// Fields are little-endian; a field is read only when its offset plus its
// width lies inside the input, so no decoder ever reads past its bytes.
//
// Error texts (std::runtime_error, one sentence each):
//   "Binary field outside input"        a field (or byte range) does not fit
//   "Binary float is not finite"        default text of the finite float reads
//   "Binary input has unconsumed bytes" default text of BinaryReader::expect_end
// The finite-float and end checks take the caller's own sentence instead of the
// default wherever a format names its own error ("Nonfinite population
// coordinate", "Population section has unconsumed bytes").

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovik {

using ByteSpan = std::span<const std::uint8_t>;

inline constexpr const char* kBinaryFieldOutsideInput = "Binary field outside input";
inline constexpr const char* kBinaryFloatNotFinite = "Binary float is not finite";
inline constexpr const char* kBinaryInputUnconsumed = "Binary input has unconsumed bytes";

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

// A read position over an input that advances by each field's width.
class BinaryReader {
public:
    explicit BinaryReader(ByteSpan input, std::uint64_t position = 0);

    ByteSpan input() const { return input_; }
    std::uint64_t size() const { return input_.size(); }
    std::uint64_t position() const { return position_; }
    // Bytes after the position (0 when the position stands past the end).
    std::uint64_t remaining() const;
    bool at_end() const { return position_ == input_.size(); }
    // Moves to `position`, which may equal the input's size.
    void seek(std::uint64_t position);
    void skip(std::uint64_t count);

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    std::int32_t i32();
    float f32();
    float finite_f32(const char* message = kBinaryFloatNotFinite);
    ByteSpan bytes(std::uint64_t count);

    // Raises `message` unless every byte of the input has been read.
    void expect_end(const char* message = kBinaryInputUnconsumed) const;

private:
    // Reads a T with `read` at the position and advances past it.
    template <typename T, typename Read>
    T take(Read read);

    ByteSpan input_;
    std::uint64_t position_;
};

}  // namespace tovik
