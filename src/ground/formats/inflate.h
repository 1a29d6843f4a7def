#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tovik {

// Canonical Huffman code of one deflate alphabet, as the code length code of a
// dynamic block is read (the literal/length and distance codes have decode
// tables of their own inside the inflater).
struct HuffmanTable {
    // Number of codes of each length 1 .. 15 (index 0 is always 0).
    std::array<std::uint16_t, 16> counts{};
    // Symbols sorted by code length, then by symbol value; unused symbols left out.
    std::vector<std::uint16_t> symbols;
    // Indexed by the next 10 input bits (least significant first): (length << 9) |
    // symbol for codes of up to 10 bits, 0 where no such code starts there.
    std::array<std::uint16_t, 1024> fast{};
};

// Builds the table of an alphabet from its code lengths (0 = unused, at most
// 15). An over-subscribed set cannot be decoded consistently and raises
// "Invalid deflate Huffman code"; incomplete sets are accepted.
HuffmanTable build_huffman_table(std::span<const std::uint8_t> lengths);

// Decodes one whole raw deflate stream (no zlib or gzip wrapper). The output
// may hold at most `limit` bytes; a larger, truncated or malformed stream is an
// error. Bytes after the final block are ignored.
std::vector<std::uint8_t> inflate(std::span<const std::uint8_t> data, std::uint64_t limit);

// The same decoding into a buffer the caller owns, whose size is the limit;
// returns the number of bytes written. Saves a copy where the caller already
// has the destination.
std::size_t inflate_into(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

namespace inflate_detail {

// While set, the inflater runs its decode loop built for the baseline
// processor even where the processor has BMI2, whose build it runs otherwise:
// the tests run both.
void use_baseline_decode_loop(bool on);

}  // namespace inflate_detail

}  // namespace tovik
