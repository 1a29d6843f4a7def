/*
 * Builds deflate and zlib test data without a compressor. BitWriter gathers bits in acc_ until
 * eight fill a byte; code and fixed_symbol both end up in bits, so calls can be mixed at any bit
 * position, and finish has to come last to flush a partial byte. stored_zlib works on whole bytes
 * and does not use the writer.
 */
#include "deflate_fixture.h"

#include <algorithm>

namespace tovik::test {

void BitWriter::bits(std::uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        acc_ |= ((value >> i) & 1u) << count_;
        if (++count_ == 8) {
            bytes_.push_back(std::uint8_t(acc_));
            acc_ = 0;
            count_ = 0;
        }
    }
}

void BitWriter::code(std::uint32_t c, unsigned length) {
    // Sends the top bit first, one at a time, because bits itself starts from the low end: code(6,
    // 3) emits 1, 1, 0.
    for (unsigned i = length; i-- > 0;) bits((c >> i) & 1u, 1);
}

void BitWriter::fixed_symbol(unsigned symbol) {
    if (symbol < 144) {
        code(0x30 + symbol, 8);
    } else if (symbol < 256) {
        code(0x190 + symbol - 144, 9);
    } else if (symbol < 280) {
        code(symbol - 256, 7);
    } else {
        code(0xC0 + symbol - 280, 8);
    }
}

std::vector<std::uint8_t> BitWriter::finish() {
    if (count_ > 0) bytes_.push_back(std::uint8_t(acc_));
    acc_ = 0;
    count_ = 0;
    return bytes_;
}

std::vector<std::uint8_t> stored_zlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out = {0x78, 0x01};
    std::size_t pos = 0;
    // Runs once even for empty input, which still needs a final block, of length 0. The length
    // field has 16 bits, so 65536 bytes give two blocks.
    do {
        const std::size_t len = std::min<std::size_t>(raw.size() - pos, 65535);
        out.push_back(pos + len == raw.size() ? 1 : 0);
        out.push_back(std::uint8_t(len));
        out.push_back(std::uint8_t(len >> 8));
        out.push_back(std::uint8_t(~len));
        out.push_back(std::uint8_t(~len >> 8));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(pos),
                   raw.begin() + std::ptrdiff_t(pos + len));
        pos += len;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (b << 16) | a;
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(adler >> s));
    return out;
}

}  // namespace tovik::test
