#pragma once

#include <cstdint>
#include <vector>

namespace tovik::audio::testing {

using Bytes = std::vector<std::uint8_t>;

// Bits least significant first, as Vorbis packs them.
class BitWriter {
public:
    void put(std::uint64_t value, unsigned bits);
    Bytes bytes() const { return bytes_; }

private:
    Bytes bytes_;
    std::uint64_t bit_ = 0;
};

// The Vorbis float of mantissa x 2^(exponent - 788).
std::uint32_t vorbis_float(bool negative, std::uint32_t mantissa, std::uint32_t exponent);

struct BookSpec {
    std::uint32_t dimensions = 1;
    std::uint32_t entries = 0;
    std::vector<std::uint8_t> lengths;  // 0 marks an unused entry (a sparse book)
    std::uint32_t lookup = 0;
    std::uint32_t minimum = 0, delta = 0;  // Vorbis floats
    std::uint32_t value_bits = 1;
    bool sequence = false;
    std::vector<std::uint32_t> multiplicands;
};

struct FloorClass {
    std::uint32_t dimensions = 1;
    std::uint32_t subclasses = 0;
    std::uint32_t master = 0;
    std::vector<std::uint32_t> books;  // stored plus one, 0 for none
};

struct FloorSpec {
    std::uint32_t type = 1;
    std::vector<std::uint32_t> partition_class;
    std::vector<FloorClass> classes;
    std::uint32_t multiplier = 1;
    std::uint32_t range_bits = 5;
    std::vector<std::uint32_t> xs;  // after 0 and 2^range_bits
};

struct ResidueSpec {
    std::uint32_t type = 1;
    std::uint32_t begin = 0, end = 32, partition_size = 32;
    std::uint32_t classbook = 0;
    std::vector<std::uint32_t> cascades = {1};
    std::vector<std::uint32_t> books = {1};  // one per set cascade bit, in order
};

struct MappingSpec {
    std::uint32_t type = 0;
    std::uint32_t submaps = 1;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> coupling;
    std::uint32_t reserved = 0;
    std::vector<std::uint32_t> mux;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> submap_floor_residue = {{0, 0}};
};

struct ModeSpec {
    bool long_block = false;
    std::uint32_t window = 0, transform = 0, mapping = 0;
};

struct SetupSpec {
    std::uint32_t channels = 1;
    std::vector<BookSpec> books;
    std::vector<std::uint32_t> times = {0};
    std::vector<FloorSpec> floors = {FloorSpec{}};
    std::vector<ResidueSpec> residues = {ResidueSpec{}};
    std::vector<MappingSpec> mappings = {MappingSpec{}};
    std::vector<ModeSpec> modes = {ModeSpec{}};
    bool framing = true;
};

Bytes identification_packet(std::uint32_t channels, std::uint32_t rate, std::uint8_t sizes);
Bytes comment_packet();
Bytes setup_packet(const SetupSpec& spec);

// A small decodable setup: floor 1 without partitions, a one-partition
// residue of `channels` channels over blocks of 64 whose value book holds
// -1, +1 and 0 (codewords 0, 10, 11) and whose class book has one entry of
// length `class_length`.
SetupSpec small_setup(std::uint32_t channels, std::uint32_t class_length = 1,
                      std::uint32_t modes = 1);

// An audio packet of small_setup: per channel the floor (used or not, with
// its two amplitudes), then the class codeword bits and the residue's 32
// value entries (0: -1, 1: +1, 2: 0) for each used channel.
struct SmallChannel {
    bool floor_used = true;
    std::uint32_t y0 = 100, y1 = 120;
    std::vector<int> values;  // up to 32 entries
};
Bytes small_packet(const std::vector<SmallChannel>& channels, std::uint32_t mode_number = 0,
                   std::uint32_t mode_bits = 0, std::uint64_t class_code = 0,
                   std::uint32_t class_length = 1);

// Pages holding one packet each (first with beginning of stream, the last
// with end of stream when `eos`), granule -1 for the headers unless `header_granule`.
struct PageSpec {
    Bytes packet;
    std::int64_t granule = -1;
    std::uint8_t flags = 0;
    std::uint32_t serial = 7;
};
Bytes ogg_page(const PageSpec& page, std::uint32_t sequence);
Bytes ogg_stream(const std::vector<Bytes>& packets, bool eos = true,
                 std::int64_t last_granule = -1);

}  // namespace tovik::audio::testing
