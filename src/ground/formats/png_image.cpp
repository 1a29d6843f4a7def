/*
 * Reads PNG bytes into 8-bit RGBA and writes RGBA back as an uncompressed PNG. Reading walks the
 * chunks once, checks each CRC and gathers the header, palette, transparency and joined IDAT data;
 * decoding waits for IEND, where the header is validated. The zlib data is then inflated whole,
 * each row's filter is undone against the row above, and the samples are converted to RGBA.
 * Writing emits one IDAT chunk of stored deflate blocks, so it needs no compressor. Failures are
 * thrown, so no partial image is returned.
 */
#include "png_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "crc32.h"
#include "inflate.h"

namespace tovik {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Checked on reading only. It bounds the buffer sizes in decode: 16-bit RGBA at 8192 x 8192 needs
// 8192 * 65537 = 536,879,104 raw bytes, which still fits a 32-bit size_t.
constexpr std::uint32_t kPngImageMaxSide = 8192;
// The largest chunk length PNG allows.
constexpr std::uint64_t kMaxChunkLength = 0x7FFFFFFFu;
// Deflate's largest expansion: a 258-byte match in two bits.
constexpr std::size_t kMaxDeflateRatio = 1032;

[[noreturn]] void png_image_fail(const std::string& message) {
    throw std::runtime_error(message);
}

std::uint32_t png_image_be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
           std::uint32_t(p[3]);
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v >> 24));
    out.push_back(std::uint8_t(v >> 16));
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned colour_type = 0;
};

// Doubles as the check of the colour type and depth pair. A known type with a wrong depth breaks
// out of the switch to the final error. convert_row relies on this having run: its default branch
// takes whatever is left to be type 4.
unsigned channels_of(const Header& h) {
    const unsigned t = h.colour_type;
    const unsigned d = h.depth;
    switch (t) {
        case 0:
            if (d == 1 || d == 2 || d == 4 || d == 8 || d == 16) return 1;
            break;
        case 2:
            if (d == 8 || d == 16) return 3;
            break;
        case 3:
            if (d == 1 || d == 2 || d == 4 || d == 8) return 1;
            break;
        case 4:
            if (d == 8 || d == 16) return 2;
            break;
        case 6:
            if (d == 8 || d == 16) return 4;
            break;
        default:
            png_image_fail("Invalid PNG colour type");
    }
    png_image_fail("Unsupported PNG bit depth");
}

// The prediction is done in int because a + b - c runs from -255 to 510. Ties must resolve in the
// order a, b, c, or the bytes differ from what the encoder predicted. With a 50, b 60, c 40, p is
// 70, the distances are 20, 10 and 30, and b is returned.
std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = p > a ? p - a : a - p;
    const int pb = p > b ? p - b : b - p;
    const int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Reverses one row's filter into dst; prev is the row above (all zero above the
// first row, which gives the first-row rules of each filter).
void unfilter_row(unsigned filter, const std::uint8_t* src, std::uint8_t* dst,
                  const std::uint8_t* prev, std::size_t n, std::size_t step) {
    switch (filter) {
        case 0:
            std::memmove(dst, src, n);  // rows may overlap when unfiltered in place
            return;
        case 1:
            // The first pixel has no left neighbour, which counts as zero, so its bytes are copied
            // unchanged. Later bytes add the already restored dst byte one pixel back, so the loop
            // must run forwards.
            for (std::size_t i = 0; i < step && i < n; ++i) dst[i] = src[i];
            for (std::size_t i = step; i < n; ++i) dst[i] = std::uint8_t(src[i] + dst[i - step]);
            return;
        case 2:
            for (std::size_t i = 0; i < n; ++i) dst[i] = std::uint8_t(src[i] + prev[i]);
            return;
        case 3:
            for (std::size_t i = 0; i < step && i < n; ++i)
                dst[i] = std::uint8_t(src[i] + (prev[i] >> 1));
            // The sum is halved at full width to keep its carry: 200 and 100 give 150, where an
            // eight-bit sum would wrap to 44 and give 22.
            for (std::size_t i = step; i < n; ++i)
                dst[i] =
                    std::uint8_t(src[i] + ((unsigned(dst[i - step]) + unsigned(prev[i])) >> 1));
            return;
        case 4:
            // With left and upper-left both zero, paeth always yields the byte above, so it is
            // added directly.
            for (std::size_t i = 0; i < step && i < n; ++i) dst[i] = std::uint8_t(src[i] + prev[i]);
            for (std::size_t i = step; i < n; ++i)
                dst[i] = std::uint8_t(src[i] + paeth(dst[i - step], prev[i], prev[i - step]));
            return;
        default:
            png_image_fail("Invalid PNG row filter");
    }
}

// The palette and trns spans borrow from the bytes given to read_png, so a Decoder must not
// outlive them. An empty trns means no transparency data.
struct Decoder {
    Header h;
    unsigned channels = 0;
    std::span<const std::uint8_t> palette;
    std::span<const std::uint8_t> trns;

    // The index counts samples, not pixels or bytes. Packed samples start at the high bits: at
    // depth 2, index 5 is in byte 1, shifted right by 6 - 2 * 1 = 4.
    unsigned sample(const std::uint8_t* row, std::size_t index) const {
        switch (h.depth) {
            case 1:
                return (row[index >> 3] >> (7 - (index & 7))) & 1u;
            case 2:
                return (row[index >> 2] >> (6 - 2 * (index & 3))) & 3u;
            case 4:
                return (row[index >> 1] >> (4 - 4 * (index & 1))) & 15u;
            case 8:
                return row[index];
            default:
                return unsigned(row[2 * index]) << 8 | row[2 * index + 1];
        }
    }

    // Converts one unfiltered row into RGBA.
    void convert_row(const std::uint8_t* row, std::uint8_t* out) const {
        const std::uint32_t w = h.width;
        const bool wide = h.depth == 16;
        switch (h.colour_type) {
            case 6:
                // Only 16-bit samples arrive here, since decode handles 8-bit RGBA itself. The
                // high byte of each big-endian sample is kept.
                for (std::uint32_t x = 0; x < w; ++x)
                    for (unsigned c = 0; c < 4; ++c) out[4 * x + c] = row[8 * x + 2 * c];
                return;
            case 2: {
                const bool keyed = trns.size() >= 6;
                // At depth 8 only the low byte of each key counts; at depth 16 the
                // whole sample must match.
                std::array<unsigned, 3> key{};
                for (unsigned c = 0; keyed && c < 3; ++c)
                    key[c] =
                        wide ? (unsigned(trns[2 * c]) << 8 | trns[2 * c + 1]) : trns[2 * c + 1];
                for (std::uint32_t x = 0; x < w; ++x) {
                    // Starts false without a key, which leaves every pixel opaque; with one, all
                    // three channels must agree.
                    bool match = keyed;
                    for (unsigned c = 0; c < 3; ++c) {
                        const unsigned s = sample(row, std::size_t(3) * x + c);
                        out[4 * x + c] = std::uint8_t(wide ? s >> 8 : s);
                        match = match && s == key[c];
                    }
                    out[4 * x + 3] = match ? 0 : 255;
                }
                return;
            }
            case 3:
                for (std::uint32_t x = 0; x < w; ++x) {
                    const unsigned index = sample(row, x);
                    // Indices come from the image data and may exceed the palette. With 4 entries
                    // (12 bytes), index 3 ends at byte 11 and passes, while index 4 would need
                    // byte 14 and fails.
                    if (std::size_t(3) * index + 2 >= palette.size())
                        png_image_fail("PNG palette index out of range");
                    out[4 * x + 0] = palette[3 * index];
                    out[4 * x + 1] = palette[3 * index + 1];
                    out[4 * x + 2] = palette[3 * index + 2];
                    // The transparency table may be shorter than the palette; entries past its end
                    // are opaque.
                    out[4 * x + 3] = index < trns.size() ? trns[index] : 255;
                }
                return;
            case 0: {
                const bool keyed = trns.size() >= 2;
                const unsigned mask = wide ? 0xFFFFu : (1u << h.depth) - 1;
                const unsigned key = keyed ? (unsigned(trns[0]) << 8 | trns[1]) & mask : 0;
                for (std::uint32_t x = 0; x < w; ++x) {
                    // The key is compared with the full sample before it is reduced to eight bits,
                    // so of 0x1234 and 0x1235, both shown as 0x12, only the one equal to the key
                    // turns transparent. Shallow samples are stretched to the full range: at depth
                    // 2 the mask is 3 and sample 1 becomes 85.
                    const unsigned s = sample(row, x);
                    const unsigned g = wide ? s >> 8 : h.depth == 8 ? s : s * 255 / mask;
                    out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = std::uint8_t(g);
                    out[4 * x + 3] = keyed && s == key ? 0 : 255;
                }
                return;
            }
            default:  // 4, grey with alpha
                for (std::uint32_t x = 0; x < w; ++x) {
                    const std::uint8_t g = wide ? row[4 * x] : row[2 * x];
                    out[4 * x + 0] = out[4 * x + 1] = out[4 * x + 2] = g;
                    out[4 * x + 3] = wide ? row[4 * x + 2] : row[2 * x + 1];
                }
                return;
        }
    }
};

Image decode(const Decoder& d, std::span<const std::uint8_t> zlib) {
    const Header& h = d.h;
    // Two header bytes and the four-byte Adler-32 trailer are the least a zlib stream can hold.
    if (zlib.size() < 6) png_image_fail("Truncated zlib stream");
    const unsigned cmf = zlib[0];
    const unsigned flg = zlib[1];
    if ((cmf & 0x0Fu) != 8 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20u) != 0)
        png_image_fail("Unsupported zlib header");

    // Rows are padded to whole bytes: 5 pixels of one 2-bit channel take 10 bits, so row_bytes is
    // 2. The stride adds the filter byte that precedes each row.
    const std::size_t row_bytes = (std::size_t(h.width) * h.depth * d.channels + 7) / 8;
    const std::size_t stride = row_bytes + 1;
    const std::size_t expected = std::size_t(h.height) * stride;
    // The Adler-32 trailer is left unchecked: chunk CRCs already cover the data.
    std::vector<std::uint8_t> raw;
    if (expected / kMaxDeflateRatio > zlib.size()) {
        // Too little data to fill the image: decode into a growing buffer (for the
        // same error) rather than allocating the whole image a small file claims.
        raw = inflate(zlib.subspan(2), expected);
    } else {
        raw.resize(expected);
        // Shrinks to the returned length, so that a short stream is caught by the size check
        // below.
        raw.resize(inflate_into(zlib.subspan(2), raw));
    }
    if (raw.size() != expected) png_image_fail("PNG image data size mismatch");

    Image image;
    image.width = h.width;
    image.height = h.height;
    // Filters work on bytes one whole pixel apart, and one byte apart when pixels are smaller than
    // a byte: 16-bit RGB gives 6, 1-bit grey gives 1.
    const std::size_t step = std::max<std::size_t>(1, std::size_t(h.depth) * d.channels / 8);
    const std::size_t out_stride = std::size_t(h.width) * 4;

    if (h.colour_type == 6 && h.depth == 8) {
        // The unfiltered rows are the output: unfilter in place, each row moving
        // down by one byte per row above it. A row is written at or before where
        // it is read, and every byte is read before it is overwritten.
        const std::vector<std::uint8_t> zero(row_bytes, 0);
        for (std::uint32_t y = 0; y < h.height; ++y) {
            // For width 2, row_bytes is 8 and stride 9: row 1 is read from byte 10 and written to
            // bytes 8 to 15, short of row 2's filter byte at 18. The row above is already restored
            // directly before dst.
            std::uint8_t* dst = raw.data() + y * row_bytes;
            const std::uint8_t* prev = y == 0 ? zero.data() : dst - row_bytes;
            unfilter_row(raw[y * stride], raw.data() + y * stride + 1, dst, prev, row_bytes, step);
        }
        raw.resize(std::size_t(h.height) * row_bytes);
        image.rgba = std::move(raw);
        return image;
    }

    image.rgba.resize(std::size_t(h.width) * h.height * 4);
    // Two rows suffice because filters look back one row only. The zero fill matters for prev on
    // the first row; after each swap the old contents of cur are fully overwritten.
    std::vector<std::uint8_t> rows(2 * row_bytes, 0);
    std::uint8_t* cur = rows.data();
    std::uint8_t* prev = rows.data() + row_bytes;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        unfilter_row(raw[y * stride], raw.data() + y * stride + 1, cur, prev, row_bytes, step);
        d.convert_row(cur, image.rgba.data() + y * out_stride);
        std::swap(cur, prev);
    }
    return image;
}

}  // namespace

Image read_png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin()))
        png_image_fail("Not a PNG file");
    if (bytes.size() < 12) png_image_fail("Truncated image file");

    Decoder d;
    bool have_header = false;
    std::vector<std::uint8_t> idat;
    idat.reserve(bytes.size());  // the image data cannot be longer than the file
    std::size_t pos = 8;
    for (;;) {
        // Four readable bytes at pos are guaranteed by the size check before the loop and by the
        // one at its end.
        const std::uint32_t length = png_image_be32(bytes.data() + pos);
        // The 12 bytes are length, type and CRC. Testing length against the file size first keeps
        // length + 12 from wrapping where size_t has 32 bits.
        if (length > bytes.size() || bytes.size() - pos < std::size_t(length) + 12)
            png_image_fail("Truncated PNG chunk");
        // The CRC covers the type and data but not the length, hence the span that starts at the
        // type.
        const std::span<const std::uint8_t> typed = bytes.subspan(pos + 4, std::size_t(length) + 4);
        const std::span<const std::uint8_t> data = typed.subspan(4);
        const std::string type(typed.begin(), typed.begin() + 4);
        if (crc32_update(0, typed) != png_image_be32(bytes.data() + pos + 8 + length))
            png_image_fail("PNG chunk CRC mismatch: " + type);

        if (type == "IHDR") {
            if (length != 13) png_image_fail("Invalid PNG header");
            if (data[10] != 0 || data[11] != 0)
                png_image_fail("Unsupported PNG compression or filter method");
            if (data[12] != 0)
                png_image_fail("Interlaced PNG is not supported; save it without interlacing");
            d.h.width = png_image_be32(data.data());
            d.h.height = png_image_be32(data.data() + 4);
            d.h.depth = data[8];
            d.h.colour_type = data[9];
            have_header = true;
        } else if (type == "PLTE") {
            d.palette = data;
        } else if (type == "tRNS") {
            d.trns = data;
        } else if (type == "IDAT") {
            // Chunk borders may fall anywhere in the zlib stream, so the pieces are joined before
            // any decoding.
            idat.insert(idat.end(), data.begin(), data.end());
        } else if (type == "IEND") {
            // Returning from here leaves anything after IEND unread. A file that ends without IEND
            // fails at the check below instead.
            if (!have_header) png_image_fail("PNG without IHDR");
            const Header& h = d.h;
            if (h.width < 1 || h.width > kPngImageMaxSide || h.height < 1 ||
                h.height > kPngImageMaxSide)
                png_image_fail("PNG size " + std::to_string(h.width) + " x " +
                               std::to_string(h.height) + " outside 1.." +
                               std::to_string(kPngImageMaxSide));
            d.channels = channels_of(h);
            if (h.colour_type == 3 && (d.palette.empty() || d.palette.size() % 3 != 0))
                png_image_fail("PNG palette missing");
            return decode(d, idat);
        }
        pos += std::size_t(length) + 12;
        if (bytes.size() - pos < 4) png_image_fail("Truncated image file");
    }
}

// Appends one complete chunk to out. The data must not point into out, because appending can
// reallocate it.
void write_png_chunk(std::string_view type, std::span<const std::uint8_t> data,
                     std::vector<std::uint8_t>& out) {
    if (type.size() != 4) throw std::invalid_argument("A PNG chunk type has four characters");
    if (data.size() > kMaxChunkLength)
        throw std::runtime_error("PNG chunk data is longer than a chunk may hold");
    put_be32(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32_update(
                      0, std::span<const std::uint8_t>(out.data() + start, out.size() - start)));
}

std::vector<std::uint8_t> write_png(const Image& image) {
    const std::uint64_t row = std::uint64_t(image.width) * 4;
    const std::uint64_t raw_size = (row + 1) * image.height;
    const std::uint64_t blocks = raw_size / 65535 + (raw_size % 65535 != 0 ? 1 : 0);
    // Header, raw bytes, five bytes per stored block and the Adler-32. A 200 x 100 image has 801 *
    // 100 = 80100 raw bytes in 2 blocks, so 80116 in all.
    const std::uint64_t idat_size = 2 + raw_size + 5 * blocks + 4;
    // Beyond the largest chunk PNG allows, the one IDAT chunk cannot be written.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != row * image.height ||
        idat_size > kMaxChunkLength)
        png_image_fail("Invalid image for PNG");

    std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, image.width);
    put_be32(ihdr, image.height);
    // Depth 8, colour type 6, then zero for compression, filter and interlace; read_png takes such
    // a file through the in-place path.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    write_png_chunk("IHDR", ihdr, out);

    std::vector<std::uint8_t> idat;
    idat.reserve(std::size_t(idat_size));
    idat.push_back(0x78);
    idat.push_back(0x01);
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    std::uint64_t left = raw_size;
    std::uint64_t column = 0;  // position inside the current row, filter byte included
    std::uint64_t taken = 0;   // pixel bytes already written
    while (left > 0) {
        const auto len = std::uint32_t(std::min<std::uint64_t>(left, 65535));
        left -= len;
        // A stored block opens with 1 if it is the last and 0 otherwise, then its length and the
        // complement of that length, both low byte first.
        idat.push_back(left == 0 ? 1 : 0);
        idat.push_back(std::uint8_t(len));
        idat.push_back(std::uint8_t(len >> 8));
        idat.push_back(std::uint8_t(~len));
        idat.push_back(std::uint8_t(~len >> 8));
        for (std::uint32_t done = 0; done < len;) {
            if (column == 0) {
                idat.push_back(0);  // filter None
                b = (b + a) % 65521;
                ++done;
                column = 1;
                continue;
            }
            // Stops at the end of the block or of the row, whichever is nearer. Since column
            // outlives the block, a row may span several: with 80001-byte rows, the second block
            // resumes at column 65535 and takes 14466 bytes to finish the row.
            const auto n = std::size_t(std::min<std::uint64_t>(len - done, row + 1 - column));
            const std::uint8_t* src = image.rgba.data() + taken;
            idat.insert(idat.end(), src, src + n);
            for (std::size_t i = 0; i < n; ++i) {
                // Both sums stay below 65521, so one subtraction is enough: a grows by at most 255
                // and b by less than 65521. The filter byte above is zero, so there only b
                // changes.
                a += src[i];
                if (a >= 65521) a -= 65521;
                b += a;
                if (b >= 65521) b -= 65521;
            }
            taken += n;
            done += std::uint32_t(n);
            column += n;
            if (column == row + 1) column = 0;
        }
    }
    // The Adler-32 goes high byte first, unlike the block lengths.
    put_be32(idat, (b << 16) | a);
    write_png_chunk("IDAT", idat, out);
    write_png_chunk("IEND", {}, out);
    return out;
}

}  // namespace tovik
