#pragma once

#include <cstdint>
#include <vector>

namespace tovik::test {

// Writes deflate bit streams by hand: values least significant bit first,
// Huffman codes most significant bit first.
class BitWriter {
public:
    void bits(std::uint32_t value, unsigned count);
    void code(std::uint32_t code, unsigned length);
    // A symbol of the fixed literal/length alphabet, and a fixed distance symbol.
    void fixed_symbol(unsigned symbol);
    void fixed_distance(unsigned symbol) { code(symbol, 5); }
    std::vector<std::uint8_t> finish();

private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t acc_ = 0;
    unsigned count_ = 0;
};

// A zlib stream (header 0x78 0x01, stored blocks, Adler-32) around raw bytes.
std::vector<std::uint8_t> stored_zlib(const std::vector<std::uint8_t>& raw);

}  // namespace tovik::test
