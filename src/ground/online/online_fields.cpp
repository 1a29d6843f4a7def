/*
 * Reads and writes protocol fields one after the other. Each read asks take for its bytes and
 * moves the position only when they are there, so a caller can read a whole record and test ok
 * once at the end.
 */
#include "online_fields.h"

#include "binary_writer.h"

#include <algorithm>

namespace tovik::online {

bool ByteReader::take(std::size_t count) {
    // The position never passes the size, so this subtraction cannot wrap, while adding count to
    // the position could.
    if (!ok_ || data_.size() - position_ < count) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::read_u8() {
    if (!take(1)) {
        return 0;
    }
    return data_[position_++];
}

std::uint16_t ByteReader::read_u16() {
    if (!take(2)) {
        return 0;
    }
    const auto value = static_cast<std::uint16_t>(data_[position_] | (data_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

std::uint32_t ByteReader::read_u32() {
    if (!take(4)) {
        return 0;
    }
    std::uint32_t value = 0;
    // Starts at the highest byte: 01 02 00 00 becomes 0x0201, which is 513.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | data_[position_ + static_cast<std::size_t>(i)];
    }
    position_ += 4;
    return value;
}

std::string ByteReader::read_string16() {
    const std::size_t start = position_;
    const std::uint16_t count = read_u16();
    if (!take(count)) {
        // The count may already be consumed, so the position goes back over it.
        position_ = start;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(data_.data() + position_), count);
    position_ += count;
    return text;
}

void ByteWriter::write_u16(std::uint16_t value) {
    append_u16(out_, value);
}

void ByteWriter::write_u32(std::uint32_t value) {
    append_u32(out_, value);
}

void ByteWriter::write_string16(const std::string& text) {
    const std::size_t count = std::min<std::size_t>(text.size(), 0xFFFF);
    write_u16(static_cast<std::uint16_t>(count));
    out_.insert(out_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace tovik::online
