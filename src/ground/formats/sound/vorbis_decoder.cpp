#include "vorbis_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace tovik::audio {

// Bits least significant first; a read past the end gives 0 and sets the
// end-of-packet flag for good.
struct BitReader {
    std::span<const std::uint8_t> bytes;
    // Counted from the lowest bit of byte 0, so position >> 3 picks the byte and position & 7 the
    // bit in it.
    std::uint64_t position = 0;  // in bits
    bool end = false;

    std::uint32_t bit() {
        if (position < bytes.size() * 8) {
            const std::uint32_t b = (bytes[position >> 3] >> (position & 7)) & 1;
            ++position;
            return b;
        }
        // Zero is also a legal bit, so a caller that cares must test `end` after reading;
        // decode_entry does so after each single bit.
        end = true;
        return 0;
    }

    // The next 32 bits without taking them, when eight whole bytes from the
    // current one remain; false otherwise (the caller goes bit by bit).
    bool peek32(std::uint32_t& out) const {
        // Eight bytes hold 64 bits, of which at most 7 are dropped by the shift below, so at least
        // 57 remain and the 32 handed out are all real.
        const std::uint64_t byte = position >> 3;
        if (byte + 8 > bytes.size()) return false;
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + byte, 8);
        // The shift below needs byte 0 in the lowest eight bits, which a plain copy gives on
        // little-endian machines only.
        if constexpr (std::endian::native == std::endian::big) {
            std::uint64_t swapped = 0;
            for (int i = 0; i < 8; ++i) swapped = swapped << 8 | ((word >> (8 * i)) & 0xFF);
            word = swapped;
        }
        out = static_cast<std::uint32_t>(word >> (position & 7));
        return true;
    }

    // Takes up to 32 bits, the first one read ending up lowest. A count of 0 gives 0 and never
    // fails, which callers lean on when ilog says a field needs no bits, such as the mode number
    // of a stream with one mode.
    std::uint32_t read(std::uint32_t count) {
        if (count == 0) return 0;
        // A read that does not fit takes nothing partial: it jumps to the end, so later reads fail
        // as well and bits_left gives 0.
        if (end || position + count > bytes.size() * 8) {
            end = true;
            position = bytes.size() * 8;
            return 0;
        }
        std::uint32_t word = 0;
        // A count of 32 takes the slow path, because shifting a 32-bit one by 32 places to build
        // the mask is undefined.
        if (count < 32 && peek32(word)) {
            position += count;
            return word & ((std::uint32_t{1} << count) - 1);
        }
        // Gathers the value byte by byte. With position 6 and count 4, the top two bits of the
        // first byte become bits 0 and 1, then the low two bits of the next byte become bits 2 and
        // 3.
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < count;) {
            const std::uint64_t byte = position >> 3;
            const std::uint32_t shift = position & 7;
            const std::uint32_t take = std::min(8 - shift, count - i);
            value |= std::uint64_t((bytes[byte] >> shift) & ((1u << take) - 1)) << i;
            i += take;
            position += take;
        }
        return static_cast<std::uint32_t>(value);
    }
    bool flag() { return read(1) != 0; }
    std::uint64_t bits_left() const { return end ? 0 : bytes.size() * 8 - position; }
};

namespace {

// Bounds the unpacked lookup values of all codebooks together; at four bytes a float that is 64
// MiB.
constexpr std::uint64_t kMaxLookupValues = 16777216;
// Entries of all a stream's codebooks together. The encoders' setups hold a
// few tens of thousands; building the trees of millions stalls loading.
constexpr std::uint64_t kMaxCodebookEntries = 262144;

[[noreturn]] void vorbis_decoder_fail(const char* message) {
    throw std::runtime_error(message);
}

// The number of bits needed to write v: 0 for 0, 3 for 7, 4 for 8. ilog(count - 1) is thus the
// width of an index below count.
std::uint32_t ilog(std::uint32_t v) {
    std::uint32_t n = 0;
    while (v != 0) {
        ++n;
        v >>= 1;
    }
    return n;
}

// Vorbis' own float layout, not IEEE: 21 bits of mantissa, 10 of exponent and a sign on top.
// 0x62800001 has exponent 788 and mantissa 1, so it gives 1 * 2^0 = 1.0; with bit 31 set as well
// it gives -1.0.
float float32_unpack(std::uint32_t x) {
    const double mantissa = x & 0x1FFFFF;
    const int exponent = static_cast<int>((x & 0x7FE00000u) >> 21);
    const double v = std::ldexp(mantissa, exponent - 788);
    return static_cast<float>((x & 0x80000000u) != 0 ? -v : v);
}

// The largest r with r^dimensions not above entries.
std::uint64_t lookup1_values(std::uint32_t entries, std::uint32_t dimensions) {
    // Stops as soon as the product passes `entries`, so p stays far below 64 bits and a large
    // dimension count costs few rounds once r is 2 or more.
    auto fits = [&](std::uint64_t r) {
        std::uint64_t p = 1;
        for (std::uint32_t i = 0; i < dimensions; ++i) {
            p *= r;
            if (p > entries) return false;
        }
        return true;
    };
    // The floating-point root is only a first guess and may land one off, so the loops below
    // settle it with exact integers. For 81 entries and 4 dimensions a root of 2.9999 floors to 2,
    // and the second loop lifts it to 3, as 3^4 = 81. Since 1 to any power fits, the result is at
    // least 1.
    std::uint64_t r = static_cast<std::uint64_t>(std::floor(std::pow(entries, 1.0 / dimensions)));
    while (r > 0 && !fits(r)) --r;
    while (fits(r + 1)) ++r;
    return r;
}

// The inverse-dB amplitudes of floor values, built once per process.
const std::array<float, 256>& amplitude_table() {
    // The initialisation of a local static runs once even when several threads arrive together.
    // Each step of m multiplies the amplitude by the same factor, about 0.547 dB.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int m = 0; m < 256; ++m)
            t[m] = static_cast<float>(1.0649863e-7 * std::pow(9389792.150377898, m / 255.0));
        // Pins the top to exactly 1, which the rounded product of the constants need not hit.
        t[255] = 1.0f;
        return t;
    }();
    return table;
}

// Builds the codeword tree: each used entry takes the lowest free codeword of
// its length, in entry order.
void build_tree(VorbisDecoder::Codebook& book, const std::vector<std::uint8_t>& lengths) {
    std::vector<std::int32_t>& tree = book.tree;
    // Node i owns links 2i and 2i + 1, for a next bit of 0 and 1. A link of 0 is empty, a positive
    // one is a child node and a negative one is ~entry, a leaf. Zero can mean empty because the
    // root is nobody's child, and entry 0 is stored as -1, so the two never clash.
    tree.assign(2, 0);
    // available[i] is the one free codeword prefix of length i, held from bit 31 down, or 0 if
    // there is none. The all-zero codeword goes to the first used entry at once, so 0 is never a
    // free one.
    std::uint32_t available[33] = {};
    std::uint32_t used = 0;
    std::int32_t only_entry = -1;
    for (std::uint32_t e = 0; e < lengths.size(); ++e) {
        const std::uint32_t len = lengths[e];
        if (len == 0) continue;
        std::uint32_t code = 0;  // the codeword, most significant bit at bit 31
        if (used == 0) {
            // The first entry takes the all-zero codeword, which leaves one free branch at every
            // depth it passes: length 2 takes 00 and leaves 1 and 01.
            for (std::uint32_t i = 1; i <= len; ++i) available[i] = 1u << (32 - i);
        } else {
            // Looks for the deepest free branch no deeper than len. None left means the lengths
            // ask for more codewords than a binary tree can hold.
            std::uint32_t i = len;
            while (i > 0 && available[i] == 0) --i;
            if (i == 0) vorbis_decoder_fail("Vorbis: an over-specified Huffman tree");
            code = available[i];
            available[i] = 0;
            // A branch shorter than len is split: its leftmost descendant is taken and one sibling
            // stays free at each depth on the way down. For lengths 1, 3, 3 the first takes 0, the
            // second splits the free 1 into 100 and leaves 11 and 101, and the third takes 101.
            for (std::uint32_t y = len; y > i; --y) available[y] = code + (1u << (32 - y));
        }
        ++used;
        only_entry = static_cast<std::int32_t>(e);
        // Walk down the codeword, making the nodes it passes through.
        std::uint32_t node = 0;
        for (std::uint32_t b = 0; b < len; ++b) {
            const std::uint32_t bit = (code >> (31 - b)) & 1;
            std::int32_t& link = tree[2 * node + bit];
            if (b + 1 == len) {
                if (link != 0) vorbis_decoder_fail("Vorbis: overlapping Huffman codewords");
                link = ~static_cast<std::int32_t>(e);
            } else {
                if (link < 0) vorbis_decoder_fail("Vorbis: overlapping Huffman codewords");
                // `link` refers into the tree, so it is set before the resize that may move the
                // storage; after that the value is read again through the index.
                if (link == 0) {
                    link = static_cast<std::int32_t>(tree.size() / 2);
                    tree.resize(tree.size() + 2, 0);
                }
                node = static_cast<std::uint32_t>(tree[2 * node + bit]);
            }
        }
    }
    // With no used entry both root links stay empty, and decode_entry fails on the first bit.
    if (used == 1) {
        // One codeword: its first bit may take either value.
        (void)only_entry;
        if (tree[0] == 0) tree[0] = tree[1];
        if (tree[1] == 0) tree[1] = tree[0];
    }
}

// What the first `fast_bits` bits of a codeword lead to, found by walking
// the tree once per bit pattern: a leaf, an empty link (a bad codeword) or a
// node deeper down, with the bits the walk took to get there.
void build_fast_table(VorbisDecoder::Codebook& book, std::uint32_t longest) {
    // Ten bits at most keep the table to 1,024 slots; longer codewords finish in the tree. A book
    // without used entries has longest 0 and still gets one bit, so that the table is never empty.
    const std::uint32_t width = std::clamp<std::uint32_t>(longest, 1, 10);
    book.fast_bits = width;
    book.fast.assign(std::size_t{1} << width, 0);
    // Bit 0 of a pattern is the first bit read, matching peek32. A codeword shorter than the width
    // fills every slot that shares its low bits: with width 3, the one-bit codeword 1 fills
    // patterns 1, 3, 5 and 7.
    for (std::uint32_t pattern = 0; pattern < (1u << width); ++pattern) {
        std::uint32_t node = 0, entry = 0;
        for (std::uint32_t depth = 0;; ++depth) {
            if (depth == width) {
                // A slot keeps the count of bits used in its low five bits and the node or entry
                // number from bit 8 up. Entry numbers stay below 262,144, or 18 bits, so they end
                // at bit 25.
                entry = VorbisDecoder::Codebook::kFastNode | node << 8 | width;
                break;
            }
            const std::int32_t link = book.tree[2 * node + ((pattern >> depth) & 1)];
            if (link == 0) {
                entry = VorbisDecoder::Codebook::kFastBad | (depth + 1);
                break;
            }
            if (link < 0) {
                entry = static_cast<std::uint32_t>(~link) << 8 | (depth + 1);
                break;
            }
            node = static_cast<std::uint32_t>(link);
        }
        book.fast[pattern] = entry;
    }
}

// The entry of the next codeword, or -1 on a failed read.
std::int32_t decode_entry(const VorbisDecoder::Codebook& book, BitReader& bits) {
    std::uint32_t node = 0;
    std::uint32_t word = 0;
    // Away from the packet's end the table resolves the first bits at once;
    // near it every bit is read on its own, so a codeword cut by the end
    // fails where it would bit by bit.
    if (bits.peek32(word)) {
        using Book = VorbisDecoder::Codebook;
        const std::uint32_t e = book.fast[word & ((1u << book.fast_bits) - 1)];
        // Only the bits the codeword really used are taken, not the whole table width; peek32 has
        // shown that they all lie inside the packet.
        bits.position += e & 31;
        if ((e & (Book::kFastNode | Book::kFastBad)) == 0) return static_cast<std::int32_t>(e >> 8);
        if ((e & Book::kFastBad) != 0) return -1;
        // The codeword is longer than the table, so the walk goes on from the node reached after
        // fast_bits bits.
        node = (e & ~Book::kFastNode) >> 8;
    }
    for (;;) {
        const std::uint32_t bit = bits.bit();
        if (bits.end) return -1;
        const std::int32_t link = book.tree[2 * node + bit];
        if (link == 0) return -1;
        if (link < 0) return ~link;
        node = static_cast<std::uint32_t>(link);
    }
}

// Reads one codebook and builds its tree and fast table. The two totals run on through all the
// books of a setup header, so that many middling books hit the same limits as one huge one.
VorbisDecoder::Codebook read_codebook(BitReader& bits, std::uint64_t& total_entries,
                                      std::uint64_t& total_values) {
    VorbisDecoder::Codebook book;
    if (bits.read(24) != 0x564342) vorbis_decoder_fail("Vorbis: bad codebook sync");
    book.dimensions = bits.read(16);
    book.entries = bits.read(24);
    if (book.dimensions == 0 || book.entries == 0) vorbis_decoder_fail("Vorbis: an empty codebook");
    // Checked before `lengths` is sized, so a header of a few bytes cannot ask for a large
    // allocation.
    total_entries += book.entries;
    if (total_entries > kMaxCodebookEntries) vorbis_decoder_fail("Vorbis: oversized codebooks");
    std::vector<std::uint8_t> lengths;
    if (bits.flag()) {
        // Ordered: runs of increasing lengths.
        std::uint32_t length = bits.read(5) + 1;
        std::uint32_t current = 0;
        lengths.resize(book.entries);
        while (current < book.entries) {
            // The field narrows as entries are used up: with 5 entries left it has 3 bits, with 1
            // left a single bit.
            const std::uint32_t number = bits.read(ilog(book.entries - current));
            if (bits.end) vorbis_decoder_fail("Vorbis: truncated codebook");
            // A run may be empty, which only moves on to the next length. The limit on `length`
            // therefore also ends the loop when every run is empty.
            if (number > book.entries - current || length > 32)
                vorbis_decoder_fail("Vorbis: bad ordered codebook");
            std::fill(lengths.begin() + current, lengths.begin() + current + number,
                      static_cast<std::uint8_t>(length));
            current += number;
            ++length;
        }
    } else {
        const bool sparse = bits.flag();
        // Each entry takes at least one bit: refuse counts the packet cannot hold.
        if (book.entries > bits.bits_left()) vorbis_decoder_fail("Vorbis: truncated setup header");
        lengths.resize(book.entries);
        for (auto& len : lengths) {
            if (sparse && !bits.flag()) {
                // Length 0 marks an unused entry, which build_tree passes over without giving it a
                // codeword.
                len = 0;
                continue;
            }
            len = static_cast<std::uint8_t>(bits.read(5) + 1);
        }
    }
    // Type 0 leaves `values` empty: such a book yields entry numbers only, and decode_residue
    // refuses it as a source of vectors.
    const std::uint32_t lookup = bits.read(4);
    if (lookup == 1 || lookup == 2) {
        const float minimum = float32_unpack(bits.read(32));
        const float delta = float32_unpack(bits.read(32));
        const std::uint32_t value_bits = bits.read(4) + 1;
        const bool sequence = bits.flag();
        // Type 1 stores one short list of values shared by all dimensions; type 2 stores one value
        // for each dimension of each entry.
        const std::uint64_t count = lookup == 1 ? lookup1_values(book.entries, book.dimensions)
                                                : std::uint64_t{book.entries} * book.dimensions;
        const std::uint64_t unpacked = std::uint64_t{book.entries} * book.dimensions;
        if (count > kMaxLookupValues || unpacked > kMaxLookupValues)
            vorbis_decoder_fail("Vorbis: an oversized codebook lookup");
        total_values += unpacked;
        if (total_values > kMaxLookupValues)
            vorbis_decoder_fail("Vorbis: an oversized codebook lookup");
        // Comes before the allocation, so the list is no larger than the packet can fill. With
        // count at most 2^24 and 16 bits each, the product cannot overflow.
        if (count * value_bits > bits.bits_left())
            vorbis_decoder_fail("Vorbis: truncated setup header");
        std::vector<std::uint32_t> multiplicands(count);
        for (auto& m : multiplicands) m = bits.read(value_bits);
        book.values.resize(unpacked);
        for (std::uint64_t e = 0; e < book.entries; ++e) {
            float last = 0.0f;
            std::uint64_t divisor = 1;
            for (std::uint32_t j = 0; j < book.dimensions; ++j) {
                // For type 1 the entry number is read as digits in base `count`, the lowest digit
                // first. With 9 entries, 2 dimensions and a count of 3, entry 5 picks value 5 % 3
                // = 2 and then value (5 / 3) % 3 = 1.
                const std::uint64_t at =
                    lookup == 1 ? (e / divisor) % count : e * book.dimensions + j;
                const float v = static_cast<float>(multiplicands[at]) * delta + minimum + last;
                book.values[e * book.dimensions + j] = v;
                // In a sequence book each value is added to the one before it: steps of 1 and 2
                // with delta 1 and minimum 0 give 1 and 3.
                if (sequence) last = v;
                if (lookup == 1) divisor *= count;
            }
        }
    } else if (lookup != 0) {
        throw std::runtime_error("Vorbis: unknown codebook lookup type " + std::to_string(lookup));
    }
    build_tree(book, lengths);
    build_fast_table(book, lengths.empty() ? 1 : *std::max_element(lengths.begin(), lengths.end()));
    return book;
}

// Plain complex product: no special cases for infinities, which the finite
// data and twiddles never produce.
inline std::complex<double> times(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Height at x on the line between two points, rounded towards y0: from (0, 10) to (4, 3), x = 2
// gives 10 - 7 * 2 / 4 = 7. x1 must be above x0, which read_floor has from neighbours with
// distinct positions.
std::int32_t render_point(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::int32_t x) {
    const std::int32_t dy = y1 - y0, adx = x1 - x0;
    const std::int32_t off = std::abs(dy) * (x - x0) / adx;
    return dy < 0 ? y0 - off : y0 + off;
}

// Draws the line in integers, carrying the slope's remainder in err. From (0, 0) to (4, 7) the
// base step is 1 and the remainder 3, so the values are 0, 1, 3, 5. Column x1 is left to the next
// segment, and columns from n on are cut off. This must match the encoder's arithmetic exactly, so
// a floating-point line would not do.
void render_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::vector<std::int32_t>& v, std::int32_t n) {
    const std::int32_t dy = y1 - y0, adx = x1 - x0;
    std::int32_t ady = std::abs(dy);
    const std::int32_t base = dy / adx;
    const std::int32_t sy = dy < 0 ? base - 1 : base + 1;
    ady -= std::abs(base) * adx;
    std::int32_t y = y0, err = 0;
    if (x0 < n) v[x0] = y;
    for (std::int32_t x = x0 + 1; x < x1 && x < n; ++x) {
        err += ady;
        if (err >= adx) {
            err -= adx;
            y += sy;
        } else {
            y += base;
        }
        v[x] = y;
    }
}

}  // namespace

void VorbisDecoder::parse_vorbis_identification(std::span<const std::uint8_t> p) {
    // Thirty bytes cover every offset read below, up to the framing byte p[29].
    if (p.size() < 30 || p[0] != 1 || std::memcmp(p.data() + 1, "vorbis", 6) != 0)
        vorbis_decoder_fail("Vorbis: no identification header");
    auto le32 = [&](std::size_t at) {
        return std::uint32_t{p[at]} | std::uint32_t{p[at + 1]} << 8 |
               std::uint32_t{p[at + 2]} << 16 | std::uint32_t{p[at + 3]} << 24;
    };
    if (le32(7) != 0) vorbis_decoder_fail("Vorbis: unknown version");
    channels = p[11];
    rate = le32(12);
    if (channels == 0 || rate == 0) vorbis_decoder_fail("Vorbis: no channels or rate");
    // One byte holds both exponents: 0xB8 gives a short block of 2^8 = 256 and a long one of 2^11
    // = 2,048. The limits keep blocks between 64 and 8,192 samples and the long one no shorter
    // than the short.
    const std::uint32_t short_exp = p[28] & 15, long_exp = p[28] >> 4;
    if (short_exp < 6 || long_exp > 13 || long_exp < short_exp)
        vorbis_decoder_fail("Vorbis: bad block sizes");
    block_sizes[0] = 1u << short_exp;
    block_sizes[1] = 1u << long_exp;
    if ((p[29] & 1) == 0) vorbis_decoder_fail("Vorbis: identification header framing");
}

// Rebuilds all tables and forgets the previous block, so decoding starts afresh afterwards. The
// order of the reads is the packet's layout: books, time transforms, floors, residues, mappings,
// modes. Later parts are checked against the counts of earlier ones.
void VorbisDecoder::parse_vorbis_setup(std::span<const std::uint8_t> p) {
    if (p.size() < 7 || p[0] != 5 || std::memcmp(p.data() + 1, "vorbis", 6) != 0)
        vorbis_decoder_fail("Vorbis: no setup header");
    if (channels == 0) vorbis_decoder_fail("Vorbis: no identification header");
    BitReader bits{p.subspan(7)};
    codebooks_.clear();
    floors_.clear();
    residues_.clear();
    mappings_.clear();
    modes_.clear();
    std::uint64_t total_entries = 0, total_values = 0;
    const std::uint32_t book_count = bits.read(8) + 1;
    for (std::uint32_t i = 0; i < book_count; ++i) {
        codebooks_.push_back(read_codebook(bits, total_entries, total_values));
        if (bits.end) vorbis_decoder_fail("Vorbis: truncated setup header");
    }
    const std::uint32_t times = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < times; ++i)
        if (bits.read(16) != 0) vorbis_decoder_fail("Vorbis: unknown time domain transform");
    // Tests each codebook index once, here, so read_floor and decode_residue can index codebooks_
    // without a test.
    auto book_number = [&](std::uint32_t b) {
        if (b >= codebooks_.size())
            vorbis_decoder_fail("Vorbis: a codebook number past the codebooks");
        return static_cast<std::int32_t>(b);
    };
    const std::uint32_t floor_count = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < floor_count; ++i) {
        const std::uint32_t type = bits.read(16);
        if (type == 0)
            vorbis_decoder_fail(
                "Vorbis: floor 0 is not supported (re-encode with a current Vorbis encoder)");
        if (type != 1) vorbis_decoder_fail("Vorbis: unknown floor type");
        Floor1 f;
        const std::uint32_t partitions = bits.read(5);
        std::uint32_t max_class = 0;
        for (std::uint32_t j = 0; j < partitions; ++j) {
            f.partition_class.push_back(static_cast<std::uint8_t>(bits.read(4)));
            max_class = std::max<std::uint32_t>(max_class, f.partition_class.back() + 1);
        }
        for (std::uint32_t c = 0; c < max_class; ++c) {
            f.class_dimensions.push_back(static_cast<std::uint8_t>(bits.read(3) + 1));
            f.class_subclasses.push_back(static_cast<std::uint8_t>(bits.read(2)));
            // A class with one subclass has nothing to choose and stores no master book;
            // read_floor uses the field only when class_subclasses is not 0.
            f.class_master.push_back(f.class_subclasses.back() != 0 ? book_number(bits.read(8))
                                                                    : -1);
            std::vector<std::int32_t> books;
            for (std::uint32_t k = 0; k < (1u << f.class_subclasses.back()); ++k) {
                const std::uint32_t b = bits.read(8);
                // Book numbers are stored one too high, with 0 for no book; read_floor then takes
                // the value as 0 without reading any bits.
                books.push_back(b == 0 ? -1 : book_number(b - 1));
            }
            f.subclass_books.push_back(std::move(books));
        }
        f.multiplier = bits.read(2) + 1;
        const std::uint32_t range_bits = bits.read(4);
        // The two end points are implied. Listed ones have only range_bits bits and may not
        // repeat, so all of them lie strictly between index 0 and index 1.
        f.x = {0, 1u << range_bits};
        for (std::uint32_t j = 0; j < partitions; ++j) {
            const std::uint32_t dims = f.class_dimensions[f.partition_class[j]];
            for (std::uint32_t k = 0; k < dims; ++k) {
                // Sixty-five points is also the size of the fixed arrays in read_floor, so the two
                // must change together.
                if (f.x.size() >= 65) vorbis_decoder_fail("Vorbis: too many floor 1 points");
                f.x.push_back(bits.read(range_bits));
            }
        }
        f.order.resize(f.x.size());
        for (std::uint32_t j = 0; j < f.order.size(); ++j) f.order[j] = j;
        // Points are sent coarse to fine but drawn from left to right, so `order` lists their
        // indices by rising x.
        std::stable_sort(f.order.begin(), f.order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return f.x[a] < f.x[b]; });
        // Two points at one x would make render_point and render_line divide by zero.
        for (std::size_t j = 1; j < f.order.size(); ++j)
            if (f.x[f.order[j]] == f.x[f.order[j - 1]])
                vorbis_decoder_fail("Vorbis: repeated floor 1 point");
        f.low.assign(f.x.size(), 0);
        f.high.assign(f.x.size(), 1);
        // Finds, for each point, its nearest neighbours on both sides among the points sent before
        // it, as only those are decoded when it is predicted. For x = 0, 128, 32, 64 the last
        // point gets 32 (index 2) below and 128 (index 1) above.
        for (std::uint32_t j = 2; j < f.x.size(); ++j) {
            std::uint32_t lo = 0, hi = 1;
            for (std::uint32_t k = 0; k < j; ++k) {
                if (f.x[k] < f.x[j] && f.x[k] > f.x[lo]) lo = k;
                if (f.x[k] > f.x[j] && f.x[k] < f.x[hi]) hi = k;
            }
            f.low[j] = lo;
            f.high[j] = hi;
        }
        floors_.push_back(std::move(f));
    }
    const std::uint32_t residue_count = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < residue_count; ++i) {
        Residue r;
        r.type = bits.read(16);
        if (r.type > 2) vorbis_decoder_fail("Vorbis: unknown residue type");
        r.begin = bits.read(24);
        r.end = bits.read(24);
        r.partition_size = bits.read(24) + 1;
        r.classifications = bits.read(6) + 1;
        r.classbook = static_cast<std::uint32_t>(book_number(bits.read(8)));
        std::vector<std::uint32_t> cascade(r.classifications);
        // Each class has an eight-bit map of the passes in which it has a book: three bits are
        // always stored, the upper five only behind a flag.
        for (auto& c : cascade) {
            c = bits.read(3);
            if (bits.flag()) c |= bits.read(5) << 3;
        }
        // Laid out as class * 8 + pass, with -1 where a class adds nothing in that pass.
        r.books.assign(std::size_t{r.classifications} * 8, -1);
        for (std::uint32_t c = 0; c < r.classifications; ++c)
            for (std::uint32_t pass = 0; pass < 8; ++pass)
                if (cascade[c] & (1u << pass)) r.books[c * 8 + pass] = book_number(bits.read(8));
        residues_.push_back(std::move(r));
    }
    const std::uint32_t mapping_count = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < mapping_count; ++i) {
        if (bits.read(16) != 0) vorbis_decoder_fail("Vorbis: unknown mapping type");
        Mapping m;
        const std::uint32_t submaps = bits.flag() ? bits.read(4) + 1 : 1;
        if (bits.flag()) {
            const std::uint32_t steps = bits.read(8) + 1;
            for (std::uint32_t s = 0; s < steps; ++s) {
                const std::uint32_t a = bits.read(ilog(channels - 1));
                const std::uint32_t b = bits.read(ilog(channels - 1));
                // For mono both numbers have zero bits and read as 0, so any coupling step fails
                // here as a == b.
                if (a == b || a >= channels || b >= channels)
                    vorbis_decoder_fail("Vorbis: bad channel coupling");
                m.magnitude.push_back(static_cast<std::uint8_t>(a));
                m.angle.push_back(static_cast<std::uint8_t>(b));
            }
        }
        if (bits.read(2) != 0) vorbis_decoder_fail("Vorbis: mapping reserved bits");
        m.mux.assign(channels, 0);
        if (submaps > 1)
            for (auto& x : m.mux) {
                x = static_cast<std::uint8_t>(bits.read(4));
                if (x >= submaps) vorbis_decoder_fail("Vorbis: bad mapping mux");
            }
        for (std::uint32_t s = 0; s < submaps; ++s) {
            // Eight bits the format reserves for a time-domain setting; they are read only to step
            // over them.
            bits.read(8);
            const std::uint32_t fl = bits.read(8), re = bits.read(8);
            if (fl >= floors_.size() || re >= residues_.size())
                vorbis_decoder_fail("Vorbis: bad submap");
            m.submap_floor.push_back(static_cast<std::uint8_t>(fl));
            m.submap_residue.push_back(static_cast<std::uint8_t>(re));
        }
        mappings_.push_back(std::move(m));
    }
    const std::uint32_t mode_count = bits.read(6) + 1;
    for (std::uint32_t i = 0; i < mode_count; ++i) {
        Mode mode;
        mode.long_block = bits.flag();
        const std::uint32_t window = bits.read(16), transform = bits.read(16);
        if (window != 0 || transform != 0)
            vorbis_decoder_fail("Vorbis: unknown window / transform type");
        mode.mapping = bits.read(8);
        if (mode.mapping >= mappings_.size()) vorbis_decoder_fail("Vorbis: bad mode mapping");
        modes_.push_back(mode);
    }
    // Reads past the end give zeros, which pass for valid values in many of the fields above, so
    // this test catches a header cut short anywhere.
    if (!bits.flag() || bits.end) vorbis_decoder_fail("Vorbis: setup header framing");

    for (int b = 0; b < 2; ++b) {
        Transform& t = transforms_[b];
        const std::uint32_t n = block_sizes[b];
        t.n = n;
        const std::uint32_t quarter = n / 4, half = n / 2;
        const double pi = std::numbers::pi;
        t.pre.resize(quarter);
        t.post.resize(quarter);
        for (std::uint32_t k = 0; k < quarter; ++k) {
            // These factors fold a half-size cosine transform into a complex FFT of n / 4 points:
            // `pre` is applied to its input and `post`, with its quarter-step offset, to its
            // output.
            t.pre[k] = std::polar(1.0, -pi * k / half);
            t.post[k] = std::polar(1.0, -pi * (k + 0.25) / half);
        }
        // The twiddles of every stage after the first, stage by stage, so each
        // stage reads its own in order: size / 2 factors for a stage of `size`.
        t.twiddles.clear();
        for (std::uint32_t size = 4; size <= quarter; size *= 2)
            for (std::uint32_t k = 0; k < size / 2; ++k)
                t.twiddles.push_back(std::polar(1.0, -2.0 * pi * k / size));
        // quarter is a power of two, so this is its logarithm. For 16 there are 4 levels, and
        // index 1 (0001) reverses to 8 (1000).
        const std::uint32_t levels = ilog(quarter) - 1;
        t.reverse.resize(quarter);
        for (std::uint32_t k = 0; k < quarter; ++k) {
            std::uint32_t r = 0;
            for (std::uint32_t l = 0; l < levels; ++l) r |= ((k >> l) & 1) << (levels - 1 - l);
            t.reverse[k] = r;
        }
        t.slope.resize(half);
        for (std::uint32_t i = 0; i < half; ++i) {
            // The rising half of the Vorbis window. The squares of slope[i] and slope[half - 1 -
            // i] add up to 1, which is what lets overlapping blocks, windowed once in the encoder
            // and once here, sum back to the original level.
            const double s = std::sin((i + 0.5) / half * pi / 2);
            t.slope[i] = static_cast<float>(std::sin(pi / 2 * s * s));
        }
    }
    previous_.assign(channels, {});
    // Zero means there is no block to overlap with, so the first audio packet after a setup yields
    // no frames.
    previous_size_ = 0;
    spectrum_.assign(channels, {});
    current_.assign(channels, {});
    curves_.assign(channels, {});
    (void)amplitude_table();
}

// Reads just the packet type and mode and changes no state, so it can be called without decoding
// the packet. It gives 0 for an empty or header packet, a bad mode, or before setup.
std::uint32_t VorbisDecoder::packet_block_size(std::span<const std::uint8_t> packet) const {
    if (packet.empty() || modes_.empty()) return 0;
    BitReader bits{packet};
    if (bits.read(1) != 0) return 0;
    const std::uint32_t mode = bits.read(ilog(static_cast<std::uint32_t>(modes_.size()) - 1));
    if (bits.end || mode >= modes_.size()) return 0;
    return block_sizes[modes_[mode].long_block ? 1 : 0];
}

bool VorbisDecoder::read_floor(const Floor1& f, std::uint32_t n, BitReader& bits,
                               std::vector<std::int32_t>& curve) {
    // A cleared flag means the channel is silent in this block; a false return for a cut or bad
    // codeword has the same effect.
    if (!bits.flag() || bits.end) return false;
    // Range times multiplier is about 256 in each case: 1 * 256, 2 * 128, 3 * 86, 4 * 64. The
    // scaled heights thus cover the 256 steps of amplitude_table.
    static const std::int32_t ranges[4] = {256, 128, 86, 64};
    const std::int32_t range = ranges[f.multiplier - 1];
    const std::uint32_t range_bits = ilog(static_cast<std::uint32_t>(range - 1));
    const std::size_t count = f.x.size();
    std::int32_t y[65];
    y[0] = static_cast<std::int32_t>(bits.read(range_bits));
    y[1] = static_cast<std::int32_t>(bits.read(range_bits));
    std::size_t offset = 2;
    for (std::uint8_t cls : f.partition_class) {
        const std::uint32_t cdim = f.class_dimensions[cls];
        const std::uint32_t cbits = f.class_subclasses[cls];
        const std::uint32_t csub = (1u << cbits) - 1;
        std::uint32_t cval = 0;
        if (cbits > 0) {
            // One codeword packs the subclass choices of the whole partition, cbits for each
            // point, the first lowest. With cbits 2, a cval of 6 (binary 0110) picks subclass 2
            // for the first point and 1 for the second.
            const std::int32_t e = decode_entry(codebooks_[f.class_master[cls]], bits);
            if (e < 0) return false;
            cval = static_cast<std::uint32_t>(e);
        }
        for (std::uint32_t j = 0; j < cdim; ++j) {
            const std::int32_t book = f.subclass_books[cls][cval & csub];
            cval >>= cbits;
            std::int32_t v = 0;
            if (book >= 0) {
                v = decode_entry(codebooks_[book], bits);
                if (v < 0) return false;
            }
            // Stays within y, because setup added one x for each dimension of each partition, in
            // this same order.
            y[offset++] = v;
        }
    }
    if (bits.end) return false;
    // Amplitude prediction from the neighbours.
    bool step2[65];
    std::int32_t fy[65];
    step2[0] = step2[1] = true;
    fy[0] = y[0];
    fy[1] = y[1];
    for (std::size_t i = 2; i < count; ++i) {
        // Both neighbours have lower indices, so their final heights are known; taking the points
        // in any other order would break the prediction.
        const std::uint32_t lo = f.low[i], hi = f.high[i];
        const std::int32_t predicted = render_point(static_cast<std::int32_t>(f.x[lo]), fy[lo],
                                                    static_cast<std::int32_t>(f.x[hi]), fy[hi],
                                                    static_cast<std::int32_t>(f.x[i]));
        const std::int32_t val = y[i];
        // Small values swing around the prediction, odd ones down and even ones up; once the
        // nearer limit is used up, the rest run on to the other side. With range 256 and
        // prediction 100, room is 200: 3 gives 98, 4 gives 102 and 210 gives 210.
        const std::int32_t highroom = range - predicted, lowroom = predicted;
        const std::int32_t room = std::min(highroom, lowroom) * 2;
        if (val != 0) {
            // A moved point also turns its two neighbours into corners, even if they sat on their
            // own predictions and were marked unused earlier.
            step2[lo] = step2[hi] = step2[i] = true;
            if (val >= room)
                fy[i] =
                    highroom > lowroom ? val - lowroom + predicted : predicted - val + highroom - 1;
            else
                fy[i] = (val & 1) != 0 ? predicted - (val + 1) / 2 : predicted + val / 2;
        } else {
            step2[i] = false;
            // An unused point is not drawn as a corner, but later points may be predicted from its
            // height, so it still needs one.
            fy[i] = predicted;
        }
    }
    const std::int32_t half = static_cast<std::int32_t>(n / 2);
    curve.assign(half, 0);
    const std::int32_t mult = static_cast<std::int32_t>(f.multiplier);
    // order[0] is point 0, the only one at x = 0, so the curve starts at the left edge.
    std::int32_t hx = 0, lx = 0, ly = fy[f.order[0]] * mult, hy = 0;
    for (std::size_t j = 1; j < count; ++j) {
        const std::uint32_t i = f.order[j];
        if (!step2[i]) continue;
        hy = fy[i] * mult;
        hx = static_cast<std::int32_t>(f.x[i]);
        render_line(lx, ly, hx, hy, curve, half);
        lx = hx;
        ly = hy;
    }
    // If the last point lies before the end of the spectrum, its height is held flat to the end.
    if (hx < half) render_line(hx, hy, half, hy, curve, half);
    return true;
}

// Adds the residue vectors of one submap into spectrum_. channel_list and decode run in parallel.
// The caller must have zeroed the spectra, as values are only ever added. A packet that ends early
// is normal here: decoding stops and what was read so far stays.
void VorbisDecoder::decode_residue(const Residue& r, std::uint32_t n, BitReader& bits,
                                   const std::vector<std::uint32_t>& channel_list,
                                   const std::vector<std::uint8_t>& decode) {
    const std::uint32_t half = n / 2;
    // Type 2 decodes the channels interleaved as one vector.
    std::vector<float>& joined = joined_;
    std::vector<float*>& vectors = residue_vectors_;
    std::vector<std::uint8_t>& active = residue_active_;
    vectors.clear();
    active.clear();
    std::uint32_t size = half;
    if (r.type == 2) {
        bool any = false;
        for (std::size_t k = 0; k < channel_list.size(); ++k) any = any || decode[k] != 0;
        // With no channel to decode, the packet holds no bits for this submap, so nothing may be
        // read.
        if (!any) return;
        size = half * static_cast<std::uint32_t>(channel_list.size());
        joined.assign(size, 0.0f);
        vectors.push_back(joined.data());
        // When even one channel is decoded the joined vector holds values for all of them, so it
        // is decoded as a whole.
        active.push_back(1);
    } else {
        for (std::size_t k = 0; k < channel_list.size(); ++k) {
            vectors.push_back(spectrum_[channel_list[k]].data());
            active.push_back(decode[k]);
        }
    }
    const std::uint32_t begin = std::min(r.begin, size), end = std::min(r.end, size);
    const Codebook& classbook = codebooks_[r.classbook];
    const std::uint32_t psize = r.partition_size;
    const std::uint32_t partitions = end > begin ? (end - begin) / psize : 0;
    const std::uint32_t per_word = classbook.dimensions;
    // A classword always yields per_word classes, even when fewer partitions remain. With 10
    // partitions and 4 to a word, the third word starts at 8 and writes up to 11, so each row has
    // spare places at its end.
    const std::size_t class_row = std::size_t{partitions} + per_word;
    residue_classes_.assign(vectors.size() * class_row, 0);
    std::uint32_t* const class_rows = residue_classes_.data();
    auto decode_partition = [&](const Codebook& book, float* v, std::uint32_t offset) {
        if (book.values.empty()) vorbis_decoder_fail("Vorbis: a residue book without vectors");
        const std::uint32_t dims = book.dimensions;
        // A partition wholly inside the vector needs no test per value.
        const bool inside = std::uint64_t{offset} + psize <= size;
        if (r.type == 0) {
            // Type 0 spreads each codebook vector over the partition: with 32 values and 4
            // dimensions, step is 8 and codeword i fills offsets i, i + 8, i + 16 and i + 24.
            const std::uint32_t step = psize / dims;
            for (std::uint32_t i = 0; i < step; ++i) {
                const std::int32_t e = decode_entry(book, bits);
                if (e < 0) return false;
                const float* vec = &book.values[std::size_t(e) * dims];
                if (inside) {
                    for (std::uint32_t j = 0; j < dims; ++j) v[offset + i + j * step] += vec[j];
                    continue;
                }
                for (std::uint32_t j = 0; j < dims; ++j) {
                    const std::uint64_t at = std::uint64_t{offset} + i + std::uint64_t{j} * step;
                    if (at < size) v[at] += vec[j];
                }
            }
        } else if (inside) {
            float* out = v + offset;
            for (std::uint32_t i = 0; i < psize;) {
                const std::int32_t e = decode_entry(book, bits);
                if (e < 0) return false;
                const float* vec = &book.values[std::size_t(e) * dims];
                // Types 1 and 2 put vectors end to end; the last one is cut where it would run
                // into the next partition.
                const std::uint32_t take = std::min(dims, psize - i);
                for (std::uint32_t j = 0; j < take; ++j) out[i + j] += vec[j];
                i += take;
            }
        } else {
            for (std::uint32_t i = 0; i < psize;) {
                const std::int32_t e = decode_entry(book, bits);
                if (e < 0) return false;
                const float* vec = &book.values[std::size_t(e) * dims];
                for (std::uint32_t j = 0; j < dims && i < psize; ++j, ++i)
                    if (offset + i < size) v[offset + i] += vec[j];
            }
        }
        return true;
    };
    bool stopped = false;
    // Pass 0 mixes classwords with the first vectors, and passes 1 to 7 refine the same partitions
    // with the classes kept from it. The nesting of pass, partition and vector is the order of the
    // bits in the packet and cannot be rearranged.
    for (std::uint32_t pass = 0; pass < 8 && !stopped; ++pass) {
        for (std::uint32_t count = 0; count < partitions && !stopped;) {
            if (pass == 0) {
                for (std::size_t j = 0; j < vectors.size() && !stopped; ++j) {
                    if (!active[j]) continue;
                    const std::int32_t e = decode_entry(classbook, bits);
                    if (e < 0) {
                        stopped = true;
                        break;
                    }
                    std::uint32_t temp = static_cast<std::uint32_t>(e);
                    // A classword is a number in base `classifications` whose highest digit
                    // belongs to the first partition, hence the loop from the back. With 4 classes
                    // and 2 to a word, entry 6 gives class 1 and then class 2.
                    for (std::uint32_t i = per_word; i-- > 0;) {
                        class_rows[j * class_row + i + count] = temp % r.classifications;
                        temp /= r.classifications;
                    }
                }
                if (stopped) break;
            }
            for (std::uint32_t i = 0; i < per_word && count < partitions && !stopped; ++i) {
                for (std::size_t j = 0; j < vectors.size(); ++j) {
                    if (!active[j]) continue;
                    const std::int32_t book = r.books[class_rows[j * class_row + count] * 8 + pass];
                    if (book < 0) continue;
                    if (!decode_partition(codebooks_[book], vectors[j], begin + count * psize)) {
                        stopped = true;
                        break;
                    }
                }
                ++count;
            }
        }
    }
    // Also runs after an early stop, so the part that was decoded reaches the channels. Value i *
    // ch + k of the joined vector is value i of the k-th listed channel.
    if (r.type == 2) {
        const std::size_t ch = channel_list.size();
        for (std::size_t k = 0; k < ch; ++k) {
            float* v = spectrum_[channel_list[k]].data();
            for (std::uint32_t i = 0; i < half; ++i) v[i] = joined[i * ch + k];
        }
    }
}

// Computes the inverse transform without scaling as a cosine transform of n / 2 points, itself
// done by a complex FFT of n / 4: pair and twiddle the input, run radix-2 stages, twiddle again,
// then unfold by symmetry into n samples.
void VorbisDecoder::inverse_mdct(const Transform& t, std::vector<float>& block) {
    // `block` holds n / 2 coefficients on entry and n samples on return.
    const std::uint32_t n = t.n, half = n / 2, quarter = n / 4;
    fft_.resize(quarter);
    const float* const in = block.data();
    auto twiddled = [&](std::uint32_t k) {
        // Even coefficients from the front pair up with odd ones from the back, so each of the n /
        // 2 inputs is used exactly once.
        return times(std::complex<double>(in[2 * k], in[half - 1 - 2 * k]), t.pre[k]);
    };
    // The first stage multiplies by 1 only. Its pairs sit at bit-reversed
    // places k and k + quarter / 2 of the input, so each pair is formed and
    // added as it is read, at its even slot and the one after.
    const std::uint32_t eighth = quarter / 2;
    for (std::uint32_t k = 0; k < eighth; ++k) {
        const std::complex<double> a = twiddled(k), b = twiddled(k + eighth);
        // k is below eighth, so its top bit is 0 and its reversal is even, while k + eighth lands
        // one higher. With quarter 16, k = 3 goes to slot 12 and 11 to slot 13.
        std::complex<double>* const pair = fft_.data() + t.reverse[k];
        pair[0] = a + b;
        pair[1] = a - b;
    }
    const std::complex<double>* twiddle = t.twiddles.data();
    for (std::uint32_t size = 4; size <= quarter; size *= 2) {
        const std::uint32_t h = size / 2;
        for (std::uint32_t start = 0; start < quarter; start += size) {
            std::complex<double>* lo = fft_.data() + start;
            std::complex<double>* hi = lo + h;
            for (std::uint32_t k = 0; k < h; ++k) {
                const std::complex<double> w = times(twiddle[k], hi[k]);
                const std::complex<double> a = lo[k];
                lo[k] = a + w;
                hi[k] = a - w;
            }
        }
        // Moves on to the factors of the next stage; this relies on parse_vorbis_setup having
        // stored them in the same order of sizes.
        twiddle += h;
    }
    // The DCT-IV of the coefficients, u[2k] and u[half - 1 - 2k].
    std::vector<double>& u = dct_;
    u.resize(half);
    for (std::uint32_t k = 0; k < quarter; ++k) {
        const std::complex<double> w = times(fft_[k], t.post[k]);
        // Even slots fill upwards and odd ones downwards, so every place of u is written once.
        u[2 * k] = w.real();
        u[half - 1 - 2 * k] = -w.imag();
    }
    // Growing the block may move its storage, after which `in` no longer points at it; all
    // coefficients were read in the first stage.
    block.resize(n);
    const std::uint32_t m2 = half / 2;  // half of the DCT size
    // Unfolds the half-size result by its symmetry. If u were a, b, c, d, the block would be c, d,
    // -d, -c, -b, -a, -a, -b. The mirrored parts are aliasing that cancels when neighbouring
    // blocks are windowed and overlapped.
    for (std::uint32_t k = 0; k < m2; ++k) block[k] = static_cast<float>(u[k + m2]);
    for (std::uint32_t k = m2; k < 3 * m2; ++k) block[k] = static_cast<float>(-u[3 * m2 - 1 - k]);
    for (std::uint32_t k = 3 * m2; k < n; ++k) block[k] = static_cast<float>(-u[k - 3 * m2]);
}

// Appends interleaved frames to `out` and gives their number per channel. A header packet, a bad
// mode or an empty packet gives 0 and leaves the previous block in place, so the next good packet
// overlaps with the last one decoded.
std::uint64_t VorbisDecoder::decode_vorbis_packet(std::span<const std::uint8_t> packet,
                                                  std::vector<float>& out) {
    if (packet.empty() || modes_.empty()) return 0;
    BitReader bits{packet};
    if (bits.read(1) != 0) return 0;
    const std::uint32_t mode_number =
        bits.read(ilog(static_cast<std::uint32_t>(modes_.size()) - 1));
    if (bits.end || mode_number >= modes_.size()) return 0;
    const Mode& mode = modes_[mode_number];
    const Mapping& map = mappings_[mode.mapping];
    const std::uint32_t n = block_sizes[mode.long_block ? 1 : 0];
    const std::uint32_t half = n / 2;
    // Only long blocks store the sizes of their neighbours. A short block uses its full slopes on
    // both sides, so the flags stay true for it.
    bool previous_flag = true, next_flag = true;
    if (mode.long_block) {
        previous_flag = bits.flag();
        next_flag = bits.flag();
    }
    // Floors.
    std::vector<std::uint8_t>& floor_used = floor_used_;
    std::vector<std::uint8_t>& decode = decode_;
    floor_used.assign(channels, 0);
    decode.assign(channels, 0);
    // The floors of all channels stand in the packet before any residue, so this loop must finish
    // before decode_residue reads on.
    for (std::uint32_t c = 0; c < channels; ++c) {
        const Floor1& f = floors_[map.submap_floor[map.mux[c]]];
        floor_used[c] = read_floor(f, n, bits, curves_[c]);
        decode[c] = floor_used[c];
        spectrum_[c].assign(half, 0.0f);
    }
    // A coupled pair needs both residues even if one channel has no floor, since undoing the
    // coupling mixes them. floor_used stays as read, so that channel still comes out silent.
    for (std::size_t s = 0; s < map.magnitude.size(); ++s)
        if (decode[map.magnitude[s]] != 0 || decode[map.angle[s]] != 0)
            decode[map.magnitude[s]] = decode[map.angle[s]] = 1;
    // Residues, submap by submap.
    for (std::size_t s = 0; s < map.submap_residue.size(); ++s) {
        std::vector<std::uint32_t>& list = submap_channels_;
        std::vector<std::uint8_t>& flags = submap_decode_;
        list.clear();
        flags.clear();
        for (std::uint32_t c = 0; c < channels; ++c)
            if (map.mux[c] == s) {
                list.push_back(c);
                flags.push_back(decode[c]);
            }
        decode_residue(residues_[map.submap_residue[s]], n, bits, list, flags);
    }
    // Inverse coupling, last step first.
    for (std::size_t s = map.magnitude.size(); s-- > 0;) {
        float* mag = spectrum_[map.magnitude[s]].data();
        float* ang = spectrum_[map.angle[s]].data();
        // A positive angle keeps the magnitude and puts the new value in
        // the angle, otherwise the other way round; the new value is m - a
        // where both signs agree and m + a where they differ. Selects, not
        // branches: the signs are the music's and follow no pattern.
        // The value is formed as m - a or m - (-a) (negation is exact), and
        // chosen by masks.
        for (std::uint32_t i = 0; i < half; ++i) {
            // Worked through: m = 3, a = 2 keeps magnitude 3 and gives angle 1; m = 3, a = -2
            // gives magnitude 1 and angle 3. Zero counts as not positive, so a = 0 leaves m in
            // both.
            const float m = mag[i], a = ang[i];
            const std::uint32_t m_positive = m > 0, a_positive = a > 0;
            // Bit 31 is the sign of a float, so this negates the angle exactly when the two signs
            // differ.
            const std::uint32_t flip = (m_positive ^ a_positive) << 31;
            const float joined_value =
                m - std::bit_cast<float>(std::bit_cast<std::uint32_t>(a) ^ flip);
            const std::uint32_t keep = 0u - a_positive;  // all ones: the magnitude stays
            const std::uint32_t mb = std::bit_cast<std::uint32_t>(m);
            const std::uint32_t jb = std::bit_cast<std::uint32_t>(joined_value);
            mag[i] = std::bit_cast<float>((mb & keep) | (jb & ~keep));
            ang[i] = std::bit_cast<float>((jb & keep) | (mb & ~keep));
        }
    }
    // Floor times residue, the transform and the window.
    const Transform& t = transforms_[mode.long_block ? 1 : 0];
    const std::uint32_t short_n = block_sizes[0];
    const bool narrow_left = mode.long_block && !previous_flag;
    const bool narrow_right = mode.long_block && !next_flag;
    // A long block beside a short one ramps only over the short slope, centred on its quarter
    // point. With n = 2,048 and short blocks of 256, the left ramp covers samples 448 to 575 and
    // the right one 1,472 to 1,599. Samples before and after are zeroed, and those between the
    // ramps keep their value.
    const std::uint32_t left_start = narrow_left ? n / 4 - short_n / 4 : 0;
    const std::uint32_t left_n = narrow_left ? short_n / 2 : half;
    const std::uint32_t right_start = narrow_right ? n * 3 / 4 - short_n / 4 : half;
    const std::uint32_t right_n = narrow_right ? short_n / 2 : half;
    const std::vector<float>& left_slope = narrow_left ? transforms_[0].slope : t.slope;
    const std::vector<float>& right_slope = narrow_right ? transforms_[0].slope : t.slope;
    const auto& amplitudes = amplitude_table();
    for (std::uint32_t c = 0; c < channels; ++c) {
        std::vector<float>& block = current_[c];
        if (!floor_used[c]) {
            // A silent channel still needs a full block of zeros, because the overlap below reads
            // it like any other.
            block.assign(n, 0.0f);
            continue;
        }
        block.resize(half);
        const std::int32_t* const curve = curves_[c].data();
        const float* const residue = spectrum_[c].data();
        float* const coefficients = block.data();
        for (std::uint32_t i = 0; i < half; ++i) {
            const std::int32_t y = curve[i];
            // read_floor does not bound the heights it rebuilds, so they are clamped to the
            // table's 256 entries here.
            const std::int32_t level = y < 0 ? 0 : (y > 255 ? 255 : y);
            coefficients[i] = amplitudes[static_cast<std::size_t>(level)] * residue[i];
        }
        inverse_mdct(t, block);
        for (std::uint32_t i = 0; i < left_start; ++i) block[i] = 0.0f;
        for (std::uint32_t i = 0; i < left_n; ++i) block[left_start + i] *= left_slope[i];
        for (std::uint32_t i = 0; i < right_n; ++i)
            block[right_start + i] *= right_slope[right_n - 1 - i];
        for (std::uint32_t i = right_start + right_n; i < n; ++i) block[i] = 0.0f;
    }
    // Overlap with the previous block.
    std::uint64_t produced = 0;
    if (previous_size_ != 0) {
        const std::uint32_t m = previous_size_;
        // The frames run from the centre of the previous block to the centre of this one: 256
        // after 2,048 or 2,048 after 256 gives 64 + 512 = 576 frames, and two blocks of 2,048 give
        // 1,024.
        const std::uint64_t count = m / 4 + n / 4;
        const std::size_t at = out.size();
        out.resize(at + count * channels);
        // Frame i takes the previous block's sample m / 2 + i while it has
        // one and adds the current block's n / 4 - m / 4 + i where that is
        // inside it (to 0 where the previous one has ended).
        const std::int64_t shift = std::int64_t{n / 4} - m / 4;
        const std::uint64_t previous_end = std::min<std::uint64_t>(count, m / 2);
        const std::uint64_t current_begin =
            std::min<std::uint64_t>(count, shift < 0 ? static_cast<std::uint64_t>(-shift) : 0);
        const std::uint64_t current_end = std::max<std::uint64_t>(
            current_begin, std::min<std::int64_t>(static_cast<std::int64_t>(count),
                                                  static_cast<std::int64_t>(n) - shift));
        for (std::uint32_t c = 0; c < channels; ++c) {
            const float* const prev = previous_[c].data() + m / 2;
            const float* const cur = current_[c].data();
            float* const frames = out.data() + at + c;
            // Stretches between the blocks' ends, each with one rule.
            for (std::uint64_t i = 0; i < count;) {
                // Finds the next frame at which either block starts or ends, so each inner loop
                // runs without tests. An edge must lie beyond i to count, which keeps the loop
                // moving.
                std::uint64_t next = count;
                for (const std::uint64_t edge : {previous_end, current_begin, current_end})
                    if (edge > i) next = std::min(next, edge);
                const bool has_previous = i < previous_end;
                const bool has_current = i >= current_begin && i < current_end;
                if (has_previous && has_current) {
                    for (; i < next; ++i)
                        frames[i * channels] = prev[i] + cur[std::int64_t(i) + shift];
                } else if (has_previous) {
                    for (; i < next; ++i) frames[i * channels] = prev[i];
                } else if (has_current) {
                    // Adding to 0.0f turns a negative zero into a positive one, as a sum with
                    // silence would.
                    for (; i < next; ++i)
                        frames[i * channels] = 0.0f + cur[std::int64_t(i) + shift];
                } else {
                    for (; i < next; ++i) frames[i * channels] = 0.0f;
                }
            }
        }
        produced = count;
    }
    // Keeps the windowed block, whose second half the next packet will read, and hands the old
    // buffers over to be overwritten. This comes after the overlap, which needs both blocks.
    std::swap(previous_, current_);
    previous_size_ = n;
    return produced;
}

}  // namespace tovik::audio
