/*
 * Builds small texture files in memory for tests, along with the byte positions that checks need.
 * write_tdx passes each frame through write_frame, which places packets, palette and texels behind
 * the leading fields and fills in the header last, once the length is known. Levels marked direct
 * are copied or nibble-packed; the others go through swizzle_indices, which simulates a memory
 * written with the 8-bit or 4-bit read addressing and reads it back with the 32-bit write
 * addressing. The store helpers write little-endian and grow the buffer as needed. The remaining
 * functions supply predictable palettes, indices and one ready-made file.
 */
#include "tdx_fixture.h"

#include <algorithm>
#include <stdexcept>

namespace tovik::test {
namespace {

std::uint64_t bit(std::uint64_t v, unsigned k) {
    return (v >> k) & 1u;
}

// Format 4 is handled by the default, as is any other unlisted value. The results are the same
// mode numbers that put_packet uses to size an upload.
std::uint16_t storage_mode_of(std::uint16_t format) {
    switch (format) {
        case 32:
            return 0;
        case 24:
            return 1;
        case 8:
            return 19;
        default:
            return 20;
    }
}

// The transfer packet of one upload: register writes, image tag, REF tag.
void put_packet(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t mode,
                std::uint32_t buffer_width, std::uint32_t row, std::uint32_t width,
                std::uint32_t height, bool doubled, std::uint32_t address) {
    const std::uint64_t pixels = std::uint64_t(width) * height;
    const std::uint64_t bytes = mode == 20   ? pixels / 2
                                : mode == 19 ? pixels
                                : mode == 1  ? pixels * 3
                                             : pixels * 4;
    // The count is in units of 16 bytes. With doubled set it is twice what the rectangle holds: a
    // 128x128 four-bit swizzled level goes up as 64x32 words, 8192 bytes or 512 units, and is
    // recorded as 1024.
    const std::uint64_t quadwords = (doubled ? bytes * 2 : bytes) / 16;
    // The buffer width sits directly below the mode, so it must stay under 256 or it would spill
    // into the mode bits.
    store_u32(b, at + 4, mode << 24 | buffer_width << 16);
    store_u64(b, at + 8, 0x50);
    store_u64(b, at + 16, std::uint64_t(row) << 48);
    store_u64(b, at + 24, 0x51);
    store_u32(b, at + 32, width);
    store_u32(b, at + 36, height);
    store_u64(b, at + 40, 0x52);
    store_u64(b, at + 48, 0);
    store_u64(b, at + 56, 0x53);
    store_u64(b, at + 64, std::uint64_t(2) << 58 | quadwords);
    store_u16(b, at + 80, std::uint16_t(quadwords));
    store_u16(b, at + 82, 0x3000);
    store_u32(b, at + 84, address);
}

void put_bytes(std::vector<std::uint8_t>& b, std::uint64_t at, const std::vector<std::uint8_t>& v) {
    if (b.size() < at + v.size()) b.resize(at + v.size());
    std::copy(v.begin(), v.end(), b.begin() + at);
}

// Must run after the frame body is complete, because frame_length is taken from the finished
// buffer and excludes these first 64 bytes.
void put_header(std::vector<std::uint8_t>& b, const TdxFixture& f, std::uint16_t level_area,
                std::uint16_t palette_area, std::uint32_t frame_length) {
    const bool palettized = f.format == 8 || f.format == 4;
    store_u16(b, 0, 5);
    store_u16(b, 2, f.flags);
    store_u16(b, 4, f.width);
    store_u16(b, 6, f.height);
    store_u16(b, 8, f.format);
    store_u16(b, 10, storage_mode_of(f.format));
    store_u16(b, 12, f.sampling_width);
    if (palettized) {
        // These dimensions repeat the ones write_frame gives the palette packet, 8x2 or 16x16, so
        // change both together.
        store_u16(b, 16, f.format == 4 ? 8 : 16);
        store_u16(b, 18, f.format == 4 ? 2 : 16);
        store_u16(b, 20, 32);
        store_u16(b, 22, 0);
    }
    store_u16(b, 28, f.mip_count);
    store_u16(b, 34, std::uint16_t(f.frames.size()));
    // Has to equal the number of 128-byte level packets that write_frame lays down: two for a
    // split upload, otherwise one per level.
    store_u16(b, 36, palettized ? (f.split ? 2 : f.mip_count + 1) : 1);
    store_u16(b, 38, palettized ? 1 : 0);
    store_u16(b, 52, level_area);
    store_u16(b, 54, palette_area);
    store_u32(b, 56, frame_length);
    store_u32(b, 60, 0);
}

// One frame laid out from the header's start; `file` receives the positions.
std::vector<std::uint8_t> write_frame(const TdxFixture& f, const TdxFixtureFrame& frame,
                                      TdxFile& file) {
    std::vector<std::uint8_t> b(96);
    file = TdxFile{};
    // Distance from the end of the 64-byte header to the level area, so the first level packet
    // starts at byte 96.
    const std::uint32_t F = 32;
    store_u32(b, 64, 0);  // X: the level packets open the level area
    store_u32(b, 88, F);
    if (f.format == 32 || f.format == 24) {
        const std::uint32_t bpp = f.format == 32 ? 4 : 3;
        const std::uint64_t packet = 64 + F;
        put_packet(b, packet, bpp == 4 ? 0 : 1, f.sampling_width, 0, f.width, f.height, false, 0);
        file.level_packets.push_back(packet);
        file.level_texels.push_back(64 + F + 128);
        put_bytes(b, 64 + F + 128, frame.texels);
        // Forces the exact texel size whatever the caller supplied: short input is padded with
        // zeros and extra bytes are cut. A 16x16 image at 4 bytes per texel ends at 224 + 1024 =
        // 1248.
        b.resize(64 + F + 128 + std::uint64_t(f.width) * f.height * bpp);
        file.extent = b.size();
        put_header(b, f, 128, 0, std::uint32_t(b.size() - 64));
        return b;
    }

    const bool four_bit = f.format == 4;
    const std::uint32_t levels = f.mip_count + 1u;
    const std::uint32_t packets = f.split ? 2 : levels;
    const std::uint32_t level_area = 128 * packets;
    const std::uint32_t palette_area = 128;
    store_u32(b, 92, F);           // G: the palette area starts with the level area
    store_u32(b, 84, level_area);  // P: the palette packet follows the level packets
    const std::uint64_t palette_packet = 64 + F + level_area;
    put_packet(b, palette_packet, 0, 1, 0, four_bit ? 8 : 16, four_bit ? 2 : 16, false, 0);
    file.palette_packet = palette_packet;
    file.palette_texels = palette_packet + palette_area;
    put_bytes(b, file.palette_texels, frame.palette);

    // The 1024 bytes leave room for the palette packet and its entries. For format 8 the address
    // also starts at 128, so level 0 begins exactly 1024 bytes after palette_texels, just past 256
    // four-byte entries.
    const std::uint64_t texel_base = 64 + F + level_area + 1024;
    std::uint32_t address = four_bit ? 0 : palette_area;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // Each frame needs mip_count + 1 levels; at() throws if one is absent.
        const TdxFixtureLevel& level = frame.levels.at(i);
        const std::uint32_t w = f.width >> i;
        const std::uint32_t h = f.height >> i;
        // The width halves per level but never drops below 1: a sampling width of 4 gives 4, 2, 1,
        // 1.
        const std::uint32_t sampling =
            i == 0 ? f.sampling_width : std::max(1, f.sampling_width >> i);
        const std::uint64_t packet = 64 + F + 128 * std::uint64_t(i);
        std::vector<std::uint8_t> data;
        std::uint32_t width = w;
        std::uint32_t height = h;
        std::uint32_t mode = four_bit ? 20 : 19;
        bool doubled = false;
        std::uint32_t buffer_width = std::max<std::uint32_t>(1, (w + 63) / 64);
        if (level.mode == TdxLevelMode::direct8) {
            data = level.indices;
        } else if (level.mode == TdxLevelMode::direct4) {
            data.assign(std::uint64_t(w) * h / 2, 0);
            // Two indices share a byte, the even one in the low half: indices 3 and 10 become
            // 0xA3. The bound on j / 2 ignores surplus indices.
            for (std::uint64_t j = 0; j < level.indices.size() && j / 2 < data.size(); ++j)
                data[j / 2] |= std::uint8_t((level.indices[j] & 15) << (j & 1 ? 4 : 0));
            if (i == 0) buffer_width = f.sampling_width;
        } else {
            // A swizzled level is uploaded as 32-bit words. Half the width and half the height (a
            // quarter for four-bit) keeps the byte count equal to that of the packed indices.
            mode = 0;
            width = w / 2;
            height = four_bit ? h / 4 : h / 2;
            doubled = four_bit;
            buffer_width = std::max<std::uint32_t>(1, sampling / 2);
            // Widens the buffer when half the sampling width, counted in units of 64 words, cannot
            // hold a row of the upload.
            if (std::uint64_t(buffer_width) * 64 < width) buffer_width = (width + 63) / 64;
            data = swizzle_indices(level.indices, w, h, four_bit, width, height, buffer_width,
                                   sampling);
        }
        // Splits level 0 into two 32-bit uploads over one contiguous run of data. The second
        // packet takes the slot level 1 would use, so a split fixture needs a mip_count of 0, and
        // split_rows must not exceed the upload height.
        if (f.split && i == 0) {
            const std::uint32_t first = f.split_rows;
            const std::uint32_t first_bytes = width * first * 4;
            put_packet(b, packet, 0, buffer_width, 0, width, first, false, address);
            put_packet(b, packet + 128, 0, buffer_width, first, width, height - first, false,
                       address + first_bytes);
            file.level_packets.push_back(packet);
            file.level_packets.push_back(packet + 128);
        } else {
            put_packet(b, packet, mode, buffer_width, 0, width, height, doubled, address);
            file.level_packets.push_back(packet);
        }
        file.level_texels.push_back(texel_base + address);
        put_bytes(b, texel_base + address, data);
        if (b.size() < texel_base + address + data.size())
            b.resize(texel_base + address + data.size());
        // Levels follow one another without gaps, so each address depends on the sizes of all
        // earlier levels.
        address += std::uint32_t(data.size());
    }
    file.extent = b.size();
    put_header(b, f, std::uint16_t(level_area), std::uint16_t(palette_area),
               std::uint32_t(b.size() - 64));
    return b;
}

}  // namespace

// Maps a 32-bit pixel to a byte address. A page is 64x32 pixels and 8192 bytes, made of 32 blocks
// of 256 bytes, and b counts pages per row. For x = 9, y = 1, b = 1 the block is 1 and the word is
// 3, giving 256 + 12 = 268.
std::uint64_t rq_write_address32(std::uint32_t x, std::uint32_t y, std::uint32_t b) {
    const std::uint64_t page = std::uint64_t(y >> 5) * b + (x >> 6);
    const std::uint64_t block =
        bit(x, 3) | bit(y, 3) << 1 | bit(x, 4) << 2 | bit(y, 4) << 3 | bit(x, 5) << 4;
    const std::uint64_t word = bit(x, 0) | bit(y, 0) << 1 | bit(x, 1) << 2 | bit(x, 2) << 3 |
                               bit(y, 1) << 4 | bit(y, 2) << 5;
    return page * 8192 + block * 256 + word * 4;
}

// Pages here are 128x64, twice as wide as the unit of t, hence t >> 1. A t of 1 therefore gives no
// row stride, which only suits levels up to 64 rows high.
std::uint64_t rq_read_address8(std::uint32_t x, std::uint32_t y, std::uint32_t t) {
    const std::uint64_t page = std::uint64_t(y >> 6) * (t >> 1) + (x >> 7);
    const std::uint64_t block =
        bit(x, 4) | bit(y, 4) << 1 | bit(x, 5) << 2 | bit(y, 5) << 3 | bit(x, 6) << 4;
    // The exclusive-or swaps the two halves of a column on some rows: x = 5, y = 2 has bit 2 of x
    // set, yet bit 5 of the result is clear and the byte is 5.
    const std::uint64_t byte = bit(y, 1) | bit(x, 3) << 1 | bit(x, 0) << 2 | bit(y, 0) << 3 |
                               bit(x, 1) << 4 | (bit(x, 2) ^ bit(y, 1) ^ bit(y, 2)) << 5 |
                               bit(y, 2) << 6 | bit(y, 3) << 7;
    return page * 8192 + block * 256 + byte;
}

// Returns a nibble index, not a byte address: halve it for the byte, and an odd value means the
// high half. Pages are 128x128, with 512 nibbles per block.
std::uint64_t rq_read_nibble4(std::uint32_t x, std::uint32_t y, std::uint32_t t) {
    const std::uint64_t page = std::uint64_t(y >> 7) * (t >> 1) + (x >> 7);
    const std::uint64_t block =
        bit(y, 4) | bit(x, 5) << 1 | bit(y, 5) << 2 | bit(x, 6) << 3 | bit(y, 6) << 4;
    const std::uint64_t nibble =
        bit(y, 1) | bit(x, 3) << 1 | bit(x, 4) << 2 | bit(x, 0) << 3 | bit(y, 0) << 4 |
        bit(x, 1) << 5 | (bit(x, 2) ^ bit(y, 1) ^ bit(y, 2)) << 6 | bit(y, 2) << 7 | bit(y, 3) << 8;
    return (page * 32 + block) * 512 + nibble;
}

// Swaps bits 3 and 4, so entries 8 to 15 trade places with 16 to 23 in every group of 32. Applying
// it twice restores the index.
std::uint32_t palette_record_of(std::uint32_t i) {
    const std::uint32_t b3 = (i >> 3) & 1;
    const std::uint32_t b4 = (i >> 4) & 1;
    return (i & ~0x18u) | b3 << 4 | b4 << 3;
}

std::vector<std::uint8_t> swizzle_indices(const std::vector<std::uint8_t>& indices, std::uint32_t w,
                                          std::uint32_t h, bool four_bit, std::uint32_t W,
                                          std::uint32_t H, std::uint32_t buffer_width,
                                          std::uint32_t sampling_width) {
    std::vector<std::uint8_t> memory(4u << 20);
    // One flag per 32-bit word, set when an index lands there and cleared when the upload picks
    // that word up.
    std::vector<bool> sampled(memory.size() / 4);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t index = indices.at(std::uint64_t(y) * w + x);
            if (four_bit) {
                const std::uint64_t n = rq_read_nibble4(x, y, sampling_width);
                std::uint8_t& byte = memory.at(n / 2);
                // Replaces only the addressed half, because the neighbouring nibble may already
                // hold another texel's index.
                byte = n & 1 ? std::uint8_t((byte & 0x0F) | (index & 15) << 4)
                             : std::uint8_t((byte & 0xF0) | (index & 15));
                sampled[n / 8] = true;
            } else {
                const std::uint64_t a = rq_read_address8(x, y, sampling_width);
                memory.at(a) = index;
                sampled[a / 4] = true;
            }
        }
    }
    std::vector<std::uint8_t> words(std::uint64_t(W) * H * 4);
    for (std::uint32_t y = 0; y < H; ++y) {
        for (std::uint32_t x = 0; x < W; ++x) {
            const std::uint64_t a = rq_write_address32(x, y, buffer_width);
            sampled[a / 4] = false;
            std::copy_n(memory.begin() + a, 4, words.begin() + (std::uint64_t(y) * W + x) * 4);
        }
    }
    // A flag still set means the W by H rectangle misses a word the sampler would read, so the
    // fixture's dimensions or buffer widths do not fit together.
    if (std::find(sampled.begin(), sampled.end(), true) != sampled.end())
        throw std::logic_error("fixture: the upload does not cover the sampled texels");
    return words;
}

// Only the first frame contributes a header; later ones are appended from byte 64 on. The recorded
// positions and extent describe frame 0, and the same offsets recur every frame_length bytes.
TdxFile write_tdx(const TdxFixture& fixture) {
    TdxFile file;
    std::vector<std::uint8_t> bytes;
    std::uint64_t frame_length = 0;
    for (std::size_t i = 0; i < fixture.frames.size(); ++i) {
        TdxFile positions;
        std::vector<std::uint8_t> frame = write_frame(fixture, fixture.frames[i], positions);
        if (i == 0) {
            file = positions;
            bytes = frame;
            frame_length = frame.size() - 64;
        } else {
            // The header stores a single length for all frames, so a frame of another size would
            // shift every one after it.
            if (frame.size() - 64 != frame_length)
                throw std::logic_error("fixture: animation frames differ in length");
            bytes.insert(bytes.end(), frame.begin() + 64, frame.end());
        }
    }
    bytes.resize(bytes.size() + fixture.padding, 0);
    file.bytes = std::move(bytes);
    return file;
}

// Only the number of modes is used, to derive mip_count; the caller still has to add the frames
// and their levels. Pass at least one mode, since an empty list wraps to 65535.
TdxFixture palettized_fixture(std::uint16_t format, std::uint16_t w, std::uint16_t h, std::uint16_t t,
                              const std::vector<TdxLevelMode>& modes) {
    TdxFixture f;
    f.format = format;
    f.width = w;
    f.height = h;
    f.sampling_width = t;
    f.mip_count = static_cast<std::uint16_t>(modes.size() - 1);
    return f;
}

// Low byte first, so 0x1234 is stored as 34 12. The wider stores are built from this one and
// inherit its growth.
void store_u16(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = std::uint8_t(v);
    b[at + 1] = std::uint8_t(v >> 8);
}

void store_u32(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint32_t v) {
    store_u16(b, at, std::uint16_t(v));
    store_u16(b, at + 2, std::uint16_t(v >> 16));
}

void store_u64(std::vector<std::uint8_t>& b, std::uint64_t at, std::uint64_t v) {
    store_u32(b, at, std::uint32_t(v));
    store_u32(b, at + 4, std::uint32_t(v >> 32));
}

// Channels wrap at 256 but differ from one another: entry 40 becomes 40, 215, 24 and the given
// alpha.
std::vector<std::uint8_t> ramp_palette(std::uint32_t entries, std::uint8_t alpha) {
    std::vector<std::uint8_t> p;
    for (std::uint32_t r = 0; r < entries; ++r) {
        p.push_back(std::uint8_t(r));
        p.push_back(std::uint8_t(255 - r));
        p.push_back(std::uint8_t(r * 7));
        p.push_back(alpha);
    }
    return p;
}

std::vector<std::uint8_t> true_colour_tdx(std::uint8_t seed) {
    TdxFixture f;
    f.format = 32;
    f.width = 16;
    f.height = 16;
    f.sampling_width = 1;
    std::vector<std::uint8_t> texels;
    for (int t = 0; t < 256; ++t) {
        // Adding the seed wraps at 256, so the 256 texels take every first-channel value once, and
        // different seeds yield different images.
        const auto i = static_cast<std::uint8_t>(t + seed);
        texels.insert(texels.end(), {i, std::uint8_t(i * 3), 200, 0x40});
    }
    f.frames.push_back({{}, {}, texels});
    return write_tdx(f).bytes;
}

// The j / 13 term shifts the pattern every 13 texels so that misplaced data shows up. With modulo
// 16 and seed 0, j = 14 gives 519 % 16 = 7. The modulo must not be zero, and values above 255 are
// cut to a byte.
std::vector<std::uint8_t> counting_indices(std::uint32_t w, std::uint32_t h, std::uint32_t modulo,
                                           std::uint32_t seed) {
    std::vector<std::uint8_t> v(std::uint64_t(w) * h);
    for (std::uint64_t j = 0; j < v.size(); ++j)
        v[j] = std::uint8_t((j * 37 + j / 13 + seed) % modulo);
    return v;
}

}  // namespace tovik::test
