/*
 * Compares the project's PNG reader and writer with other implementations: libpng in the same
 * process, and ImageMagick, PIL and pngcheck run as commands. For reading, random_image makes
 * packed samples, libpng_write encodes them in memory, and the same bytes go to read_png and to
 * libpng_read_rgba, whose 8-bit RGBA pixels must agree. Damaged or refused files are checked by
 * their exact error text instead. For writing, the output of write_png goes to pngcheck, libpng
 * and PIL. The C++ generators have fixed seeds, so a failing picture comes back on the next run.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crc32.h"
#include "interop_support.h"
#include "png_image.h"

namespace tovik {
namespace {

using test::Bytes;

// What libpng_write needs to make one file. samples must hold height * row_bytes() bytes, because
// the writer steps through it by that stride without checking its length.
struct LibpngImage {
    std::uint32_t width = 0, height = 0;
    int colour_type = 0, depth = 8;
    Bytes samples;  // packed rows as PNG stores them (no filter byte)
    Bytes palette;  // R, G, B triples
    // The layout depends on the colour type: one alpha byte per palette entry, one big-endian
    // 16-bit key for grey (2 bytes), or three such keys for RGB (6 bytes). Empty means no tRNS
    // chunk.
    Bytes trns;     // raw tRNS chunk data
    // With more than one filter allowed, libpng chooses one for each row.
    int filters = PNG_ALL_FILTERS;
    int interlace = PNG_INTERLACE_NONE;
};

// libpng hands over the file in many pieces, so each call appends. The I/O pointer is the vector
// that libpng_write registered.
void write_to_vector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Given to libpng in place of a null pointer, which would select its default flush and treat the
// I/O pointer as a FILE*.
void flush_nothing(png_structp) {}

// Samples per pixel. Grey and palette images share the default, since a palette index is a single
// sample.
std::size_t channels_of(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_RGB:
            return 3;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return 4;
        default:
            return 1;
    }
}

// Rounds up to whole bytes, because each PNG row starts on a byte boundary: 13 pixels of 2-bit
// grey are 26 bits, (26 + 7) / 8 = 4 bytes. Widening the width first keeps the product out of
// 32-bit arithmetic.
std::size_t row_bytes(const LibpngImage& im) {
    return (std::size_t(im.width) * im.depth * channels_of(im.colour_type) + 7) / 8;
}

Bytes libpng_write(const LibpngImage& im) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back to this point, where setjmp then returns non-zero. The
    // jump skips the rest of the function, so the libpng structures are released here before the
    // exception is thrown.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    png_set_IHDR(png, info, im.width, im.height, im.depth, im.colour_type, im.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    // The bound i + 2 < size drops an incomplete last triple and copes with an empty palette; 600
    // bytes give 200 entries, the last one starting at 597.
    for (std::size_t i = 0; i + 2 < im.palette.size(); i += 3)
        pal.push_back({im.palette[i], im.palette[i + 1], im.palette[i + 2]});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!im.trns.empty()) {
        png_color_16 key{};
        // Joins two tRNS bytes, high byte first: 0x12, 0x34 becomes 0x1234. It does not check the
        // length, so a grey key needs 2 bytes and an RGB key 6.
        auto be = [&](std::size_t i) { return png_uint_16(im.trns[i] << 8 | im.trns[i + 1]); };
        // libpng takes palette transparency as a list of alpha values, but the transparent colour
        // of grey and RGB images as a png_color_16.
        if (im.colour_type == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, im.trns.data(), int(im.trns.size()), nullptr);
        } else if (im.colour_type == PNG_COLOR_TYPE_GRAY) {
            key.gray = be(0);
            png_set_tRNS(png, info, nullptr, 0, &key);
        } else {
            key.red = be(0);
            key.green = be(2);
            key.blue = be(4);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, im.filters);
    png_write_info(png, info);
    const std::size_t stride = row_bytes(im);
    // For Adam7 libpng returns 7 passes and expects the full set of rows in each, picking out the
    // pixels of the pass itself. A 9 x 9 image is thus sent as 63 rows, all from the same samples.
    const int passes = im.interlace == PNG_INTERLACE_NONE ? 1 : png_set_interlace_handling(png);
    for (int p = 0; p < passes; ++p)
        for (std::uint32_t y = 0; y < im.height; ++y)
            png_write_row(png, const_cast<png_bytep>(im.samples.data() + y * stride));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Read position in a borrowed buffer, which must outlive the decoding. pos stays at or below the
// buffer's size.
struct ReadState {
    const Bytes* in;
    std::size_t pos;
};

void read_from_vector(png_structp png, png_bytep data, png_size_t n) {
    auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
    // Comparing with what is left avoids an overflow in pos + n. png_error does not return, so a
    // short buffer never reaches the copy.
    if (s->in->size() - s->pos < n) png_error(png, "short read");
    std::memcpy(data, s->in->data() + s->pos, n);
    s->pos += n;
}

// libpng's decoding to 8-bit RGBA: palettes, low depths and tRNS expanded,
// 16-bit samples cut to their high byte, grey copied to R, G, B, opaque alpha
// added where the image has none.
Image libpng_read_rgba(const Bytes& file) {
    ReadState state{&file, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw std::runtime_error("libpng could not read the file");
    }
    png_set_read_fn(png, &state, read_from_vector);
    png_read_info(png, info);
    // libpng applies these conversions in its own fixed order, not in the order of the calls. A
    // 16-bit tRNS key is compared at full depth before the low bytes are dropped, so a pixel that
    // shares just the high bytes with the key stays opaque.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Places the added alpha in the fourth byte, giving the R, G, B, A order that the comparison
    // needs.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    // Makes the row size reported below describe the converted rows instead of the stored ones.
    png_read_update_info(png, info);
    Image image;
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    // Checked before any pixel is read: png_read_image writes this many bytes through each row
    // pointer, and the pointers lie width * 4 apart.
    if (png_get_rowbytes(png, info) != std::size_t(image.width) * 4) png_error(png, "not RGBA");
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    // The row pointers lead into image.rgba, so that vector must not be resized between here and
    // the end of the read.
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = image.rgba.data() + std::size_t(y) * image.width * 4;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

// Random samples; with a tRNS key, about one pixel in four takes the key (and
// at depth 16 as many again match it only in the high bytes).
LibpngImage random_image(std::mt19937& rng, int colour_type, int depth, bool with_trns,
                         std::uint32_t w = 13, std::uint32_t h = 7) {
    // The default width of 13 leaves the last byte of a low-depth row partly used: 13 bits take 2
    // bytes, 26 bits take 4 and 52 bits take 7.
    LibpngImage im;
    im.width = w;
    im.height = h;
    im.colour_type = colour_type;
    im.depth = depth;
    const std::size_t stride = row_bytes(im);
    im.samples = test::random_bytes(rng, stride * h);
    // A palette image gets one entry per possible index, 4 at depth 2, but at most 200 at depth 8.
    // Zero marks the other colour types.
    const std::size_t entries =
        colour_type == PNG_COLOR_TYPE_PALETTE ? std::size_t(1) << std::min(depth, 8) : 0;
    if (entries != 0) {
        im.palette = test::random_bytes(rng, 3 * std::min<std::size_t>(entries, 200));
        // Keep every index inside the palette.
        const unsigned n = unsigned(im.palette.size() / 3);
        // Only depth 8 can hold an index beyond its palette; with 200 entries, 250 becomes 50. At
        // lower depths the palette has 2^depth entries, so each bit pattern is a valid index.
        for (auto& b : im.samples) {
            if (depth == 8) b = std::uint8_t(b % n);
        }
        // Covers just the first half of the palette, 100 of 200 entries. PNG treats entries
        // without an alpha value as opaque, so both cases occur in one file.
        if (with_trns) im.trns = test::random_bytes(rng, std::max<std::size_t>(1, n / 2));
        return im;
    }
    if (!with_trns) return im;
    const std::size_t px_bytes = depth == 16 ? 2 : 1;
    if (colour_type == PNG_COLOR_TYPE_GRAY) {
        if (depth < 8) {
            // The key must fit the depth, 0..3 at depth 2, or no sample could equal it.
            const unsigned key = rng() % (1u << depth);
            im.trns = {0, std::uint8_t(key)};
            return im;  // low depths pack several pixels a byte: random data hits the key often
        }
        im.trns = test::random_bytes(rng, 2);
        // An 8-bit sample can match a key only if the key's high byte is zero.
        if (depth == 8) im.trns[0] = 0;
        // Works on even columns. At depth 8 each of them takes the key; at depth 16 columns 0, 4,
        // 8 and 12 take the whole key, while 2, 6 and 10 take its high byte and keep a random low
        // byte. A reader that compares only high bytes would make the second group transparent by
        // mistake.
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; x += 2) {
                std::uint8_t* s = im.samples.data() + y * stride + x * px_bytes;
                if (depth == 8)
                    s[0] = im.trns[1];
                else if (x % 4 == 0)
                    s[0] = im.trns[0], s[1] = im.trns[1];
                else
                    s[0] = im.trns[0];  // high byte only
            }
        return im;
    }
    im.trns = test::random_bytes(rng, 6);
    if (depth == 8) im.trns[0] = im.trns[2] = im.trns[4] = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; x += 2) {
            // Three samples a pixel, so at depth 16 column 2 starts 2 * 3 * 2 = 12 bytes into the
            // row.
            std::uint8_t* s = im.samples.data() + y * stride + x * 3 * px_bytes;
            for (int c = 0; c < 3; ++c) {
                if (depth == 8) {
                    s[c] = im.trns[2 * c + 1];
                } else {
                    // The high byte is copied in each even column and the low byte in each fourth
                    // one, which gives the same near misses as for grey.
                    s[2 * c] = im.trns[2 * c];
                    if (x % 4 == 0) s[2 * c + 1] = im.trns[2 * c + 1];
                }
            }
        }
    return im;
}

struct Format {
    int colour_type;
    int depth;
    bool trns;
};

// The 15 pairs of colour type and depth that PNG allows, then nine of them again with tRNS. The
// types with an alpha channel have no such row, as PNG forbids tRNS there.
const Format kFormats[] = {
    {PNG_COLOR_TYPE_GRAY, 1, false},       {PNG_COLOR_TYPE_GRAY, 2, false},
    {PNG_COLOR_TYPE_GRAY, 4, false},       {PNG_COLOR_TYPE_GRAY, 8, false},
    {PNG_COLOR_TYPE_GRAY, 16, false},      {PNG_COLOR_TYPE_GRAY, 1, true},
    {PNG_COLOR_TYPE_GRAY, 2, true},        {PNG_COLOR_TYPE_GRAY, 4, true},
    {PNG_COLOR_TYPE_GRAY, 8, true},        {PNG_COLOR_TYPE_GRAY, 16, true},
    {PNG_COLOR_TYPE_RGB, 8, false},        {PNG_COLOR_TYPE_RGB, 16, false},
    {PNG_COLOR_TYPE_RGB, 8, true},         {PNG_COLOR_TYPE_RGB, 16, true},
    {PNG_COLOR_TYPE_PALETTE, 1, false},    {PNG_COLOR_TYPE_PALETTE, 2, false},
    {PNG_COLOR_TYPE_PALETTE, 4, false},    {PNG_COLOR_TYPE_PALETTE, 8, false},
    {PNG_COLOR_TYPE_PALETTE, 2, true},     {PNG_COLOR_TYPE_PALETTE, 8, true},
    {PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {PNG_COLOR_TYPE_RGB_ALPHA, 8, false},  {PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
};

TEST(PngInterop, EveryColourTypeDepthAndFilterDecodesLikeLibpng) {
    struct Filter {
        const char* name;
        int flags;
    };
    // A single flag forces that filter on the rows, so each filter's undoing is tested alone; the
    // last entry mixes them. Together with kFormats this makes 24 * 6 = 144 files.
    const Filter filters[] = {{"None", PNG_FILTER_NONE},   {"Sub", PNG_FILTER_SUB},
                              {"Up", PNG_FILTER_UP},       {"Average", PNG_FILTER_AVG},
                              {"Paeth", PNG_FILTER_PAETH}, {"adaptive", PNG_ALL_FILTERS}};
    std::mt19937 rng(2024);
    for (const Format& f : kFormats) {
        for (const Filter& filter : filters) {
            LibpngImage im = random_image(rng, f.colour_type, f.depth, f.trns);
            im.filters = filter.flags;
            const Bytes file = libpng_write(im);
            const Image want = libpng_read_rgba(file);
            const Image got = read_png(file);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(got.rgba, want.rgba)
                << "colour type " << f.colour_type << " depth " << f.depth
                << (f.trns ? " tRNS" : "") << " filter " << filter.name;
        }
    }
}

TEST(PngInterop, LargeImageDecodesLikeLibpng) {
    std::mt19937 rng(3);
    // At 4 bytes a pixel a row is 4000 bytes, so i / 4000 below is the row number. Even rows
    // become ramps whose start differs by 60 between channels; odd rows keep their noise.
    LibpngImage im = random_image(rng, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 1000, 300);
    // Smooth content so the adaptive filter choice varies along the image.
    for (std::size_t i = 0; i < im.samples.size(); ++i)
        if ((i / 4000) % 2 == 0) im.samples[i] = std::uint8_t(i / 7 + (i % 4) * 60);
    const Bytes file = libpng_write(im);
    EXPECT_EQ(read_png(file).rgba, libpng_read_rgba(file).rgba);
}

// Files that ImageMagick and PIL write, compared with libpng's reading.
TEST(PngInterop, ImageMagickAndPilFilesDecodeLikeLibpng) {
    test::InteropTempDir dir("png_tools");
    struct Tool {
        const char* name;
        std::string command;  // writes out.png
    };
    // Each command must contain the word OUT, which the loop replaces with the real path. Without
    // it find() returns npos and replace() throws.
    std::vector<Tool> tools = {
        {"ImageMagick 16-bit RGB", "convert -size 37x11 gradient:red-blue -depth 16 png48:OUT"},
        {"ImageMagick 16-bit RGBA",
         "convert -size 9x21 gradient:'#ff000080'-'#00ff00ff' -depth 16 png64:OUT"},
        {"ImageMagick grey", "convert -size 17x5 gradient: -colorspace Gray -depth 8 png8:OUT"},
        {"ImageMagick palette", "convert -size 19x7 plasma:fractal -seed 5 -colors 14 png8:OUT"},
        {"ImageMagick 1-bit", "convert -size 23x3 pattern:checkerboard -monochrome OUT"},
        {"ImageMagick interlaced", "convert -size 8x8 xc:red -interlace PNG OUT"},
    };
    const std::string py = test::python_with_pil();
    if (!py.empty()) {
        // Opens a double-quoted shell argument that each entry below closes, so the Python code
        // itself uses single quotes. The seed keeps the pixels the same from run to run.
        const std::string prelude =
            py + " -c \"from PIL import Image; import random; random.seed(4); ";
        tools.push_back(
            {"PIL RGBA",
             prelude + "im=Image.new('RGBA',(15,9)); im.putdata([tuple(random.randrange(256) for _ "
                       "in range(4)) for _ in range(135)]); im.save('OUT')\""});
        tools.push_back(
            {"PIL palette with transparency",
             prelude + "im=Image.new('P',(11,6)); im.putpalette([random.randrange(256) for _ in "
                       "range(48)]); im.putdata([random.randrange(16) for _ in range(66)]); "
                       "im.info['transparency']=3; im.save('OUT', transparency=3)\""});
        tools.push_back(
            {"PIL grey with alpha", prelude + "im=Image.new('LA',(5,13)); "
                                              "im.putdata([(random.randrange(256),random.randrange("
                                              "256)) for _ in range(65)]); im.save('OUT')\""});
        tools.push_back(
            {"PIL 16-bit grey",
             prelude + "im=Image.new('I;16',(7,4)); im.putdata([random.randrange(65536) for _ in "
                       "range(28)]); im.save('OUT')\""});
    } else {
        // A missing PIL counts as a failure, but the ImageMagick files are still compared.
        ADD_FAILURE() << "no python3 with PIL on the PATH";
    }
    for (const Tool& t : tools) {
        const auto out = dir / "out.png";
        // Without this, a tool that wrote nothing would be judged by the file of the tool before
        // it.
        std::filesystem::remove(out);
        std::string cmd = t.command;
        cmd.replace(cmd.find("OUT"), 3, out.string());
        ASSERT_EQ(test::run_command(cmd + " 2>&1").status, 0) << cmd;
        const Bytes file = test::read_file(out);
        // read_png refuses interlaced files, so the expected result is its message, and the
        // comparison with libpng is skipped.
        if (std::string(t.name).find("interlaced") != std::string::npos) {
            try {
                read_png(file);
                ADD_FAILURE() << "interlaced file read";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(),
                             "Interlaced PNG is not supported; save it without interlacing");
            }
            continue;
        }
        const Image want = libpng_read_rgba(file);
        const Image got = read_png(file);
        EXPECT_EQ(got.width, want.width) << t.name;
        EXPECT_EQ(got.rgba, want.rgba) << t.name;
    }
}

std::string read_error(const Bytes& file) {
    try {
        read_png(file);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    // Matches none of the expected messages, so a file that is read without complaint fails its
    // case. Exceptions of other types pass through.
    return "(no error)";
}

// The caller must make sure that four bytes exist at the offset. The casts keep a high first byte
// from being shifted into the sign of an int.
std::uint32_t be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// Offset of the first chunk of the type.
std::size_t find_chunk(const Bytes& file, const char* type) {
    // Starts after the 8-byte signature and steps over length, type, data and CRC. IHDR at 8 holds
    // 13 bytes, so the next chunk is at 8 + 12 + 13 = 33. The result points at the length field:
    // the type is at +4, the data at +8.
    for (std::size_t pos = 8; pos + 8 <= file.size(); pos += 12 + be32(file, pos))
        if (std::memcmp(file.data() + pos + 4, type, 4) == 0) return pos;
    throw std::runtime_error(std::string("no chunk ") + type);
}

TEST(PngInterop, BrokenLibpngFilesGiveTheirMessages) {
    std::mt19937 rng(11);
    LibpngImage im = random_image(rng, PNG_COLOR_TYPE_RGB, 8, false, 40, 30);
    const Bytes good = libpng_write(im);
    // Shows that the untouched file reads correctly, so the errors below come from the edits.
    ASSERT_EQ(read_png(good).rgba, libpng_read_rgba(good).rgba);
    const std::size_t idat = find_chunk(good, "IDAT");
    const std::uint32_t idat_len = be32(good, idat);

    Bytes bad_crc = good;
    // Flips one bit in the middle of the data and leaves the stored CRC as it was.
    bad_crc[idat + 8 + idat_len / 2] ^= 0x10;

    Bytes no_iend = good;
    // Ends the file exactly between two chunks, so what remains is whole but has no end marker.
    no_iend.resize(find_chunk(good, "IEND"));

    // The IDAT cut to half its data, with a correct CRC for what is left.
    Bytes cut_idat(good.begin(), good.begin() + std::ptrdiff_t(idat));
    const std::uint32_t half = idat_len / 2;
    for (int s = 24; s >= 0; s -= 8) cut_idat.push_back(std::uint8_t(half >> s));
    cut_idat.insert(cut_idat.end(), good.begin() + std::ptrdiff_t(idat + 4),
                    good.begin() + std::ptrdiff_t(idat + 8 + half));
    // A chunk's CRC covers its type and data but not its length, hence the start at idat + 4. With
    // a valid CRC the reader gets past the chunk check, and the error has to come from the
    // inflater.
    const std::uint32_t crc =
        crc32_update(0, std::span<const std::uint8_t>(cut_idat).subspan(idat + 4));
    for (int s = 24; s >= 0; s -= 8) cut_idat.push_back(std::uint8_t(crc >> s));
    cut_idat.insert(cut_idat.end(), good.begin() + std::ptrdiff_t(find_chunk(good, "IEND")),
                    good.end());

    // One bit a pixel keeps these files small. The heights and widths probe the limit in both
    // directions; 8193 is one above it.
    LibpngImage wide = random_image(rng, PNG_COLOR_TYPE_GRAY, 1, false, 9000, 1);
    LibpngImage tall = random_image(rng, PNG_COLOR_TYPE_GRAY, 1, false, 1, 8193);
    LibpngImage interlaced = random_image(rng, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 9, 9);
    interlaced.interlace = PNG_INTERLACE_ADAM7;

    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"bad IDAT CRC", bad_crc, "PNG chunk CRC mismatch: IDAT"},
        {"no IEND", no_iend, "Truncated image file"},
        {"truncated IDAT", cut_idat, "Truncated deflate stream"},
        {"9000 wide", libpng_write(wide), "PNG size 9000 x 1 outside 1..8192"},
        {"8193 tall", libpng_write(tall), "PNG size 1 x 8193 outside 1..8192"},
        {"Adam7 interlaced", libpng_write(interlaced),
         "Interlaced PNG is not supported; save it without interlacing"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_error(c.file), c.message) << c.name;
}

TEST(PngInterop, WrittenFilesPassPngcheckAndReadBackInPilAndLibpng) {
    test::InteropTempDir dir("png_written");
    std::mt19937 rng(8);
    struct Size {
        std::uint32_t w, h;
    };
    // 20000 pixels is wider than the 8192 that read_png accepts, yet write_png must handle it. The
    // files are therefore read back by libpng and PIL.
    for (const Size s : {Size{1, 1}, Size{5, 3}, Size{20000, 1}, Size{300, 250}}) {
        Image image{s.w, s.h, test::random_bytes(rng, std::size_t(s.w) * s.h * 4)};
        const Bytes file = write_png(image);
        const auto path = dir / "w.png";
        test::write_file(path, file);
        const auto check = test::run_command("pngcheck " + test::quoted(path) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_NE(check.output.find("OK"), std::string::npos) << check.output;

        const Image via_libpng = libpng_read_rgba(file);
        EXPECT_EQ(via_libpng.rgba, image.rgba) << s.w << "x" << s.h;

        const std::string py = test::python_with_pil();
        ASSERT_FALSE(py.empty()) << "no python3 with PIL on the PATH";
        // The script prints a text line and then raw pixels. Its flush is needed because the text
        // layer has a buffer of its own, and the pixels could otherwise come first. Standard error
        // is not merged in here, as it would mix with the pixels.
        const auto pil = test::run_command(
            py +
            " -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
            "sys.stdout.write('%d %d %s\\n' % (im.size[0], im.size[1], im.mode)); "
            "sys.stdout.flush(); sys.stdout.buffer.write(im.tobytes())\" " +
            test::quoted(path));
        ASSERT_EQ(pil.status, 0);
        const std::string head = std::to_string(s.w) + " " + std::to_string(s.h) + " RGBA\n";
        // Must stop the test on failure: the comparison below starts at head.size() and would
        // throw on shorter output.
        ASSERT_EQ(pil.output.substr(0, head.size()), head);
        // Compares through a bool, so a mismatch reports the size instead of printing up to 300000
        // bytes.
        EXPECT_TRUE(pil.output.compare(head.size(), std::string::npos,
                                       std::string(image.rgba.begin(), image.rgba.end())) == 0)
            << s.w << "x" << s.h;
    }
}

}  // namespace
}  // namespace tovik
