/*
 * Builds the bytes of Vorbis packets and Ogg pages from plain specs, so that tests can make valid
 * input and input with chosen faults. Setup and audio packets are written through BitWriter, field
 * by field in the order a decoder reads them; the byte-aligned headers are assembled directly. The
 * specs are written without being checked, so counts and lists that belong together must be kept
 * in step by the caller. Finished packets can be wrapped by ogg_stream, which puts each one on its
 * own ogg_page.
 */
#include "vorbis_fixture.h"
#include "binary_writer.h"

#include <cstring>

#include "ogg_vorbis.h"

namespace tovik::audio::testing {

// Packs the low bits of value, lowest first, into bytes filled from their lowest bit. On a new
// writer, put(5, 3) and then put(1, 1) give 0x0D. Higher bits of value are dropped, a width of 0
// writes nothing, and the width must not pass 64 because of the shift.
void BitWriter::put(std::uint64_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i, ++bit_) {
        if (bit_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() |= static_cast<std::uint8_t>(1u << (bit_ % 8));
    }
}

// Packs Vorbis's own float form: sign in bit 31, exponent in bits 21 to 30, mantissa below. The
// value is mantissa x 2^(exponent - 788), so mantissa 1 with exponent 788 is 1. A mantissa of 2^21
// or more would run into the exponent.
std::uint32_t vorbis_float(bool negative, std::uint32_t mantissa, std::uint32_t exponent) {
    return (negative ? 0x80000000u : 0u) | exponent << 21 | mantissa;
}

Bytes identification_packet(std::uint32_t channels, std::uint32_t rate, std::uint8_t sizes) {
    Bytes p = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, static_cast<std::uint8_t>(channels)};
    append_u32(p, rate);
    // Fills the three bitrate fields, bytes 16 to 27, with zeros, so that the size byte lands at
    // 28 and the framing byte at 29.
    p.resize(28, 0);
    p.push_back(sizes);
    p.push_back(1);
    return p;
}

Bytes comment_packet() {
    return {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
}

namespace {

unsigned ilog(std::uint32_t v) {
    unsigned n = 0;
    for (; v != 0; v >>= 1) ++n;
    return n;
}

// The entry count and the lengths are written separately, so b.entries must match
// b.lengths.size(). A length of 0 marks an unused entry and switches the book to the sparse form,
// where a flag precedes each length. Lengths are stored less one, which covers 1 to 32.
void write_book(BitWriter& w, const BookSpec& b) {
    w.put(0x564342, 24);
    w.put(b.dimensions, 16);
    w.put(b.entries, 24);
    w.put(0, 1);  // not ordered
    bool sparse = false;
    for (auto l : b.lengths) sparse = sparse || l == 0;
    w.put(sparse, 1);
    for (auto l : b.lengths) {
        if (sparse) w.put(l != 0, 1);
        if (l != 0) w.put(l - 1u, 5);
    }
    w.put(b.lookup, 4);
    if (b.lookup == 1 || b.lookup == 2) {
        w.put(b.minimum, 32);
        w.put(b.delta, 32);
        w.put(b.value_bits - 1, 4);
        w.put(b.sequence, 1);
        for (auto m : b.multiplicands) w.put(m, b.value_bits);
    }
}

}  // namespace

Bytes setup_packet(const SetupSpec& s) {
    BitWriter w;
    for (int c : {5, int{'v'}, int{'o'}, int{'r'}, int{'b'}, int{'i'}, int{'s'}}) w.put(c, 8);
    // Counts are stored less one here and for the lists below, so these lists must not be empty.
    w.put(s.books.size() - 1, 8);
    for (const BookSpec& b : s.books) write_book(w, b);
    w.put(s.times.size() - 1, 6);
    for (auto t : s.times) w.put(t, 16);
    w.put(s.floors.size() - 1, 6);
    for (const FloorSpec& f : s.floors) {
        w.put(f.type, 16);
        if (f.type != 1) continue;
        w.put(f.partition_class.size(), 5);
        for (auto c : f.partition_class) w.put(c, 4);
        for (const FloorClass& c : f.classes) {
            w.put(c.dimensions - 1, 3);
            w.put(c.subclasses, 2);
            if (c.subclasses != 0) w.put(c.master, 8);
            for (auto b : c.books) w.put(b, 8);
        }
        w.put(f.multiplier - 1, 2);
        w.put(f.range_bits, 4);
        for (auto x : f.xs) w.put(x, f.range_bits);
    }
    w.put(s.residues.size() - 1, 6);
    for (const ResidueSpec& r : s.residues) {
        w.put(r.type, 16);
        w.put(r.begin, 24);
        w.put(r.end, 24);
        w.put(r.partition_size - 1, 24);
        w.put(r.cascades.size() - 1, 6);
        w.put(r.classbook, 8);
        // A cascade is split into its low three bits, a flag and, if needed, its high five bits:
        // 10 is written as 2, 1, 1.
        for (auto c : r.cascades) {
            w.put(c & 7, 3);
            w.put(c > 7, 1);
            if (c > 7) w.put(c >> 3, 5);
        }
        for (auto b : r.books) w.put(b, 8);
    }
    w.put(s.mappings.size() - 1, 6);
    for (const MappingSpec& m : s.mappings) {
        w.put(m.type, 16);
        w.put(m.submaps > 1, 1);
        if (m.submaps > 1) w.put(m.submaps - 1, 4);
        w.put(!m.coupling.empty(), 1);
        if (!m.coupling.empty()) {
            w.put(m.coupling.size() - 1, 8);
            for (auto [a, b] : m.coupling) {
                w.put(a, ilog(s.channels - 1));
                w.put(b, ilog(s.channels - 1));
            }
        }
        w.put(m.reserved, 2);
        if (m.submaps > 1)
            for (auto x : m.mux) w.put(x, 4);
        for (auto [fl, re] : m.submap_floor_residue) {
            w.put(0, 8);
            w.put(fl, 8);
            w.put(re, 8);
        }
    }
    w.put(s.modes.size() - 1, 6);
    for (const ModeSpec& m : s.modes) {
        w.put(m.long_block, 1);
        w.put(m.window, 16);
        w.put(m.transform, 16);
        w.put(m.mapping, 8);
    }
    w.put(s.framing, 1);
    return w.bytes();
}

SetupSpec small_setup(std::uint32_t channels, std::uint32_t class_length, std::uint32_t modes) {
    SetupSpec s;
    s.channels = channels;
    BookSpec classbook;
    classbook.entries = 1;
    classbook.lengths = {static_cast<std::uint8_t>(class_length)};
    BookSpec values;
    values.entries = 3;
    values.lengths = {1, 2, 2};
    values.lookup = 2;
    // Each entry decodes to minimum + multiplicand x delta, so entries 0, 1 and 2 are -1, 1 and 0.
    values.minimum = vorbis_float(true, 1, 788);  // -1
    values.delta = vorbis_float(false, 1, 788);   // 1
    values.value_bits = 2;
    values.multiplicands = {0, 2, 1};
    s.books = {classbook, values};
    s.modes.assign(modes, ModeSpec{});
    return s;
}

// Writes the floors of all channels, then their class words, then their values. The mode and class
// widths must match the setup. A channel with an unused floor adds only its flag, and a short
// value list gives a packet cut in its residue.
Bytes small_packet(const std::vector<SmallChannel>& channels, std::uint32_t mode_number,
                   std::uint32_t mode_bits, std::uint64_t class_code, std::uint32_t class_length) {
    BitWriter w;
    w.put(0, 1);
    w.put(mode_number, mode_bits);
    for (const SmallChannel& c : channels) {
        w.put(c.floor_used, 1);
        if (c.floor_used) {
            w.put(c.y0, 8);
            w.put(c.y1, 8);
        }
    }
    // The class codeword of each used channel, most significant bit first.
    for (const SmallChannel& c : channels)
        if (c.floor_used)
            for (std::uint32_t b = class_length; b-- > 0;) w.put((class_code >> b) & 1, 1);
    // Entry 0 is the codeword 0, entry 1 is 10 and entry 2 is 11.
    for (const SmallChannel& c : channels)
        if (c.floor_used)
            for (int v : c.values) {
                w.put(v == 0 ? 0 : 1, 1);
                if (v != 0) w.put(v == 2 ? 1 : 0, 1);
            }
    return w.bytes();
}

Bytes ogg_page(const PageSpec& page, std::uint32_t sequence) {
    Bytes p = {'O', 'g', 'g', 'S', 0, page.flags};
    append_u64(p, static_cast<std::uint64_t>(page.granule));
    append_u32(p, page.serial);
    append_u32(p, sequence);
    p.insert(p.end(), 4, 0);
    Bytes lacing;
    // A lacing value below 255 ends the packet, so 510 bytes become 255, 255, 0 and an empty
    // packet a single 0. The one-byte segment count limits a packet to 65,024 bytes.
    std::size_t left = page.packet.size();
    for (; left >= 255; left -= 255) lacing.push_back(255);
    lacing.push_back(static_cast<std::uint8_t>(left));
    p.push_back(static_cast<std::uint8_t>(lacing.size()));
    p.insert(p.end(), lacing.begin(), lacing.end());
    p.insert(p.end(), page.packet.begin(), page.packet.end());
    // The checksum covers the page with its own field, bytes 22 to 25, still zero, so it is
    // patched in last.
    const std::uint32_t crc = mods::ogg_crc(p);
    put_u32_at(p, 22, crc);
    return p;
}

Bytes ogg_stream(const std::vector<Bytes>& packets, bool eos, std::int64_t last_granule) {
    Bytes out;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        PageSpec page;
        page.packet = packets[i];
        // The three header pages have position 0 and later ones -1, for no position; the last page
        // takes last_granule instead, even if it is a header.
        page.granule = i < 3 ? 0 : -1;
        if (i == 0) page.flags = 2;
        if (i + 1 == packets.size()) {
            if (eos) page.flags |= 4;
            page.granule = last_granule;
        }
        const Bytes p = ogg_page(page, static_cast<std::uint32_t>(i));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

}  // namespace tovik::audio::testing
