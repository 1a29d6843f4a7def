#pragma once
// Builds start-code units bit by bit for the MPEG-2 tests, with the 16 zero
// bytes that every unit carries behind it.

#include <cstdint>
#include <string>
#include <vector>

#include "mpeg2_bit_reader.h"

namespace tovik::test {

class UnitBits {
public:
    // Appends the low n bits of value, most significant first.
    UnitBits& put(uint64_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            push_bit(((value >> i) & 1) != 0);
        }
        return *this;
    }
    // Appends a code text of '0' and '1'; spaces are ignored.
    UnitBits& code(const std::string& text) {
        for (char c : text) {
            if (c == '0' || c == '1') {
                push_bit(c == '1');
            }
        }
        return *this;
    }
    uint64_t bit_count() const { return bits_; }
    // The unit, padded to whole bytes, with its 16 trailing zero bytes.
    const std::vector<uint8_t>& storage() {
        storage_ = bytes_;
        storage_.resize(bytes_.size() + 16, 0);
        return storage_;
    }
    mpeg2::BitReader reader() {
        const std::vector<uint8_t>& s = storage();
        return mpeg2::BitReader{s.data(), bytes_.size(), 0};
    }

private:
    void push_bit(bool bit) {
        if (bits_ % 8 == 0) {
            bytes_.push_back(0);
        }
        if (bit) {
            bytes_.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
        }
        ++bits_;
    }
    std::vector<uint8_t> bytes_;
    std::vector<uint8_t> storage_;
    uint64_t bits_ = 0;
};

}  // namespace tovik::test
