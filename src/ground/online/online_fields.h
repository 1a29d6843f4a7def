#pragma once
// The field encoding of the lobby protocol's own messages: byte, u16 and u32
// little-endian, and string16 (a u16 byte count, then that many bytes, no
// terminator), written one after the other without gaps.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovik::online {

// Reads with a sticky failure: a read past the end clears `ok`, yields 0 or
// an empty text and leaves the position where it was, as does every later read.
class ByteReader {
public:
    explicit ByteReader(std::span<const unsigned char> data) : data_(data) {}
    std::uint8_t read_u8();
    std::uint16_t read_u16();
    std::uint32_t read_u32();
    std::string read_string16();
    bool ok() const { return ok_; }
    bool at_end() const { return ok_ && position_ == data_.size(); }

private:
    bool take(std::size_t count);

    std::span<const unsigned char> data_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

class ByteWriter {
public:
    explicit ByteWriter(std::vector<unsigned char>& out) : out_(out) {}
    void write_u8(std::uint8_t value) { out_.push_back(value); }
    void write_u16(std::uint16_t value);
    void write_u32(std::uint32_t value);
    // Cut to 65,535 bytes, the most a u16 count can say.
    void write_string16(const std::string& text);

private:
    std::vector<unsigned char>& out_;
};

}  // namespace tovik::online
