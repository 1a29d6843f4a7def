#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace tovik::mpeg2 {

// Reads the bits of one start-code unit, most significant bit first. The
// storage behind data holds at least size + 16 bytes, the last 16 zero, so a
// read needs one bound check and one unaligned 8-byte load.
struct BitReader {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t position = 0;

    // True when an 8-byte load at the current position stays in the storage.
    bool can_load() const { return position / 8 + 8 <= size + 16; }

    // The next n bits (1 <= n <= 57) without moving.
    uint64_t peek(unsigned n) const {
        if (!can_load()) {
            throw std::runtime_error("MPEG-2: read past the end of a unit");
        }
        return (window() << (position % 8)) >> (64 - n);
    }

    // The 57 or more bits from the current position on, most significant
    // first, left-aligned; only after can_load() has said yes.
    uint64_t window_unchecked() const { return window() << (position % 8); }

    uint64_t read(unsigned n) {
        const uint64_t v = peek(n);
        position += n;
        return v;
    }

    void skip(unsigned n) {
        peek(n);
        position += n;
    }

private:
    uint64_t window() const {
        uint64_t word;
        std::memcpy(&word, data + position / 8, 8);
        return load_big_endian(word);
    }
    static uint64_t load_big_endian(uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
        return __builtin_bswap64(v);
#else
        uint64_t r = 0;
        for (int i = 0; i < 8; ++i) {
            r = (r << 8) | ((v >> (8 * i)) & 0xff);
        }
        return r;
#endif
    }
};

}  // namespace tovik::mpeg2
