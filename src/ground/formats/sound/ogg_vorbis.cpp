/*
 * Splits an Ogg file into packets and decodes them as Vorbis into interleaved float frames. The
 * constructor reads all packets, parses the headers, then works out the stream's length and the
 * frames to skip at the start from block sizes and granule positions, before any audio is decoded.
 * Each read then decodes one packet in order and trims its output to that plan. Malformed pages or
 * headers throw std::runtime_error.
 */
#include "ogg_vorbis.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace tovik::mods {
namespace {

[[noreturn]] void ogg_vorbis_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// Entry i is the CRC of the single byte i, worked from the top bit down; the table is built on
// first use.
const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    return table;
}

std::uint32_t crc_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const auto& t = crc_table();
    for (std::uint8_t b : bytes) crc = (crc << 8) ^ t[(crc >> 24) ^ b];
    return crc;
}

}  // namespace

std::uint32_t ogg_crc(std::span<const std::uint8_t> bytes) {
    return crc_update(0, bytes);
}

std::vector<OggPacket> read_ogg_packets(std::span<const std::uint8_t> bytes) {
    std::vector<OggPacket> packets;
    std::vector<std::uint8_t> partial;
    bool have_partial = false;
    bool any_granule = false;
    std::uint32_t serial = 0;
    std::uint64_t at = 0;
    bool first = true;
    // The test of `first` lets empty input enter the loop, where it fails as having no page
    // instead of returning no packets.
    while (at < bytes.size() || first) {
        if (bytes.size() - at < 27 || std::memcmp(bytes.data() + at, "OggS", 4) != 0)
            ogg_vorbis_fail("Ogg: no page at byte " + std::to_string(at));
        const std::uint8_t* page = bytes.data() + at;
        if (page[4] != 0) ogg_vorbis_fail("Ogg: unknown page version");
        const std::uint8_t flags = page[5];
        std::int64_t granule = 0;
        // Little-endian, so read from the top byte down. Eight FF bytes give -1, which means no
        // packet ends on this page.
        for (int i = 7; i >= 0; --i) granule = granule << 8 | page[6 + i];
        std::uint32_t page_serial = 0, stored_crc = 0;
        for (int i = 3; i >= 0; --i) {
            page_serial = page_serial << 8 | page[14 + i];
            stored_crc = stored_crc << 8 | page[22 + i];
        }
        const std::uint32_t segments = page[26];
        if (bytes.size() - at < 27 + std::uint64_t{segments})
            ogg_vorbis_fail("Ogg: truncated page");
        std::uint64_t body = 0;
        for (std::uint32_t i = 0; i < segments; ++i) body += page[27 + i];
        const std::uint64_t page_size = 27 + segments + body;
        if (bytes.size() - at < page_size) ogg_vorbis_fail("Ogg: truncated page");
        const std::uint8_t zero[4] = {0, 0, 0, 0};
        // The checksum covers the whole page with its own field, bytes 22 to 25, taken as zeros,
        // hence the three pieces.
        std::uint32_t crc = crc_update(0, bytes.subspan(at, 22));
        crc = crc_update(crc, zero);
        crc = crc_update(crc, bytes.subspan(at + 26, page_size - 26));
        if (crc != stored_crc)
            ogg_vorbis_fail("Ogg: page CRC mismatch at byte " + std::to_string(at));
        if (first) {
            if ((flags & 2) == 0) ogg_vorbis_fail("Ogg: the first page does not begin a stream");
            serial = page_serial;
            first = false;
        }
        const std::uint64_t page_at = at;
        at += page_size;
        // Pages of other streams are passed over, but only after their CRC has been checked.
        if (page_serial != serial) continue;
        // Without the continued flag the page starts a fresh packet, so an unfinished one is
        // discarded.
        if ((flags & 1) == 0) {
            partial.clear();
            have_partial = false;
        }
        const std::uint8_t* data = page + 27 + segments;
        std::size_t completed = 0;
        for (std::uint32_t i = 0; i < segments; ++i) {
            const std::uint8_t lace = page[27 + i];
            partial.insert(partial.end(), data, data + lace);
            data += lace;
            have_partial = true;
            // A lace of 255 means the packet goes on, even into the next page. A 600-byte packet
            // is laced 255, 255, 90, and one of 510 bytes ends with a 0.
            if (lace < 255) {
                OggPacket p;
                p.bytes = std::move(partial);
                packets.push_back(std::move(p));
                partial.clear();
                have_partial = false;
                ++completed;
            }
        }
        (void)page_at;
        // A page's granule position belongs to the last packet that ends on it; the others keep
        // -1.
        if (completed != 0 && granule != -1) {
            OggPacket& last = packets.back();
            last.granule = granule;
            last.eos = (flags & 4) != 0;
            last.first_granule = !any_granule;
            any_granule = true;
        }
        if ((flags & 4) != 0) break;
    }
    (void)have_partial;  // an unfinished packet at the end is dropped
    return packets;
}

OggVorbisSource::OggVorbisSource(std::span<const std::uint8_t> bytes)
    : packets(read_ogg_packets(bytes)) {
    if (packets.size() < 3) ogg_vorbis_fail("Ogg: fewer than the three Vorbis headers");
    decoder.parse_vorbis_identification(packets[0].bytes);
    const auto& comment = packets[1].bytes;
    // Just the header's type and minimum length are checked; the comments themselves are not read.
    if (comment.size() < 7 || comment[0] != 3) ogg_vorbis_fail("Vorbis: no comment header");
    decoder.parse_vorbis_setup(packets[2].bytes);
    rate = decoder.rate;
    channels = decoder.channels;
    packet_count = packets.size();
    std::uint64_t count = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 3; i < packets.size(); ++i) {
        const OggPacket& p = packets[i];
        const std::uint32_t n = decoder.packet_block_size(p.bytes);
        if (n != 0) {
            // Overlapping blocks yield a quarter of each size: 256 then 2048 gives 64 + 512 = 576
            // frames. The first block has no predecessor and adds none.
            if (previous != 0) count += previous / 4 + n / 4;
            previous = n;
        }
        if (p.granule == -1) continue;
        const auto granule = static_cast<std::uint64_t>(p.granule);
        if (p.eos) {
            // A negative end granule counts as no frames at all.
            count = p.granule < 0 ? 0 : std::min(count, granule);
            packet_count = i + 1;
            break;
        }
        // A first granule below the count means the stream starts with frames to discard: a count
        // of 1000 against a granule of 900 skips 100. The count then continues from the granule,
        // so the end granule is compared on the same scale.
        if (p.first_granule && p.granule >= 0 && granule < count) {
            skip_frames += count - granule;
            count = granule;
        }
    }
    frames = count;
}

// Running out of packets ends the source even if fewer frames than declared came out.
bool OggVorbisSource::at_end() const {
    return frames_out >= frames || next_packet >= packet_count;
}

std::uint64_t OggVorbisSource::read(std::vector<float>& out) {
    if (at_end()) return 0;
    // Decoded straight onto the caller's samples; the frames skipped at the
    // start and any past the stream's end are taken off again.
    const std::size_t start = out.size();
    const std::uint64_t c = decoder.decode_vorbis_packet(packets[next_packet].bytes, out);
    ++next_packet;
    std::uint64_t b = 0;
    if (skipped < skip_frames) {
        // The skip may span packets: with 700 to skip, a packet of 576 is dropped whole and the
        // next loses 124.
        b = std::min(skip_frames - skipped, c);
        skipped += b;
    }
    const std::uint64_t n = std::min(frames - frames_out, c - b);
    if (b != 0)
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(start),
                  out.begin() + static_cast<std::ptrdiff_t>(start + b * channels));
    // Cuts what lies past the declared end. The skipped frames must be erased from the front
    // first, or this would cut the wrong ones.
    out.resize(start + n * channels);
    frames_out += n;
    return n;
}

}  // namespace tovik::mods
