/*
 * Checks block decoding, DDS reading and BMP writing against outside tools: libsquish, ImageMagick
 * and Python's PIL. Random BC1 and BC3 blocks go through both decoders and must give identical
 * pixels. For DDS, ImageMagick turns a computed gradient into a file, which is read back and
 * compared with the gradient and, if compressed, with libsquish's result. For BMP the direction is
 * reversed: random pixels are written here and the outside tools open them.
 */
#include <gtest/gtest.h>
#include <squish.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bc_blocks.h"
#include "bmp_writer.h"
#include "dds_image.h"
#include "interop_support.h"

namespace tovik {
namespace {

using test::Bytes;

// The block pointer carries no length, so blocks must hold one block for each started 4 x 4 tile
// of the image. Any block size other than 8 is decoded as DXT5. libsquish drops texels outside w x
// h, so sizes that are not multiples of 4 still fit the buffer.
Bytes squish_decode(const Bytes& blocks, std::uint32_t w, std::uint32_t h,
                    std::uint32_t block_size) {
    Bytes rgba(std::size_t(w) * h * 4);
    squish::DecompressImage(rgba.data(), int(w), int(h), blocks.data(),
                            block_size == 8 ? squish::kDxt1 : squish::kDxt5);
    return rgba;
}

// Random blocks, with a share of equal and ordered colour pairs so both BC1
// modes and both BC3 alpha modes occur often.
Bytes random_blocks(std::mt19937& rng, std::size_t count, std::uint32_t block_size) {
    Bytes out = test::random_bytes(rng, count * block_size);
    for (std::size_t b = 0; b < count; ++b) {
        // A 16-byte block keeps 8 bytes of alpha ahead of its colour half, which has the BC1
        // layout with the two endpoints in its first four bytes.
        std::uint8_t* colour = out.data() + b * block_size + (block_size == 16 ? 8 : 0);
        switch (rng() % 4) {
            case 0:  // equal colours: three-colour mode in BC1
                colour[2] = colour[0], colour[3] = colour[1];
                break;
            case 1:  // colour 0 below colour 1
                if (colour[1] > colour[3])
                    std::swap(colour[1], colour[3]), std::swap(colour[0], colour[2]);
                break;
            default:
                break;
        }
        // The order of the two alpha endpoints selects the ramp: first above second gives eight
        // values, otherwise six plus fixed 0 and 255.
        if (block_size == 16 && rng() % 3 == 0) std::swap(out[b * 16], out[b * 16 + 1]);
    }
    return out;
}

TEST(SquishInterop, BlocksDecodeLikeLibsquish) {
    std::mt19937 rng(77);
    struct Size {
        std::uint32_t w, h;
    };
    for (const std::uint32_t block_size : {8u, 16u}) {
        for (const Size s : {Size{4, 4}, Size{1, 1}, Size{6, 6}, Size{13, 5}, Size{2, 9},
                             Size{64, 64}, Size{257, 131}}) {
            // Partial tiles count as whole blocks: 13 x 5 needs 4 * 2 = 8.
            const std::size_t count = std::size_t((s.w + 3) / 4) * ((s.h + 3) / 4);
            const Bytes blocks = random_blocks(rng, count, block_size);
            EXPECT_EQ(decode_bc_texture(blocks, s.w, s.h, block_size),
                      squish_decode(blocks, s.w, s.h, block_size))
                << "block size " << block_size << ", " << s.w << "x" << s.h;
        }
    }
}

// Writes raw RGBA through ImageMagick into a DDS file with the given defines.
Bytes imagemagick_dds(const test::InteropTempDir& dir, const Bytes& rgba, std::uint32_t w, std::uint32_t h,
                      const std::string& defines) {
    const auto raw = dir / "in.rgba";
    const auto out = dir / "out.dds";
    test::write_file(raw, rgba);
    // Cases share these file names, so the previous result is deleted first and cannot be read in
    // place of a new one.
    std::filesystem::remove(out);
    // The defines hold several arguments and stay unquoted so the shell splits them; stderr joins
    // the output so the exception carries ImageMagick's message.
    const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                            " -depth 8 rgba:" + test::quoted(raw) + " " + defines + " " +
                            test::quoted(out) + " 2>&1";
    const auto r = test::run_command(cmd);
    if (r.status != 0) throw std::runtime_error(cmd + ": " + r.output);
    return test::read_file(out);
}

// Ramps red along x, green along y and blue along the diagonal, so a misplaced texel shows in its
// value. Both w and h must be at least 2, because the divisors are w - 1 and h - 1. With alpha and
// w = 16, alpha runs from 255 at x = 0 to 55 at x = 15.
Bytes gradient(std::uint32_t w, std::uint32_t h, bool with_alpha) {
    Bytes rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t(y) * w + x) * 4;
            p[0] = std::uint8_t(x * 255 / (w - 1));
            p[1] = std::uint8_t(y * 255 / (h - 1));
            p[2] = std::uint8_t((x + y) * 255 / (w + h - 2));
            p[3] = with_alpha ? std::uint8_t(255 - x * 200 / (w - 1)) : 255;
        }
    return rgba;
}

TEST(DdsInterop, ImageMagickFilesReadBack) {
    test::InteropTempDir dir("dds_tools");
    struct Case {
        const char* name;
        std::uint32_t w, h;
        bool alpha;
        std::string defines;
        // Bytes per compressed block; 0 marks an uncompressed file, which must match its source
        // exactly.
        std::uint32_t block_size;
        const char* error = nullptr;
    };
    const Case cases[] = {
        {"uncompressed with alpha", 16, 8, true,
         "-define dds:compression=none -define dds:mipmaps=0", 0},
        {"uncompressed opaque is 24-bit", 7, 5, false,
         "-alpha off -define dds:compression=none -define dds:mipmaps=0", 0},
        {"uncompressed opaque with mipmaps", 12, 6, false,
         "-alpha off -define dds:compression=none", 0},
        {"uncompressed with mipmaps", 32, 16, true,
         "-define dds:compression=none -define dds:mipmaps=3", 0},
        {"DXT1", 16, 8, false, "-alpha off -define dds:compression=dxt1 -define dds:mipmaps=0", 8},
        {"DXT1 with mipmaps", 32, 32, false,
         "-alpha off -define dds:compression=dxt1 -define dds:mipmaps=5", 8},
        {"DXT5", 16, 12, true, "-define dds:compression=dxt5 -define dds:mipmaps=0", 16},
        {"DXT5 odd size with mipmaps", 20, 12, true, "-define dds:compression=dxt5", 16},
    };
    for (const Case& c : cases) {
        const Bytes source = gradient(c.w, c.h, c.alpha);
        const Bytes file = imagemagick_dds(dir, source, c.w, c.h, c.defines);
        const ImageInfo info = read_image_info(file);
        EXPECT_EQ(info.width, c.w) << c.name;
        EXPECT_EQ(info.height, c.h) << c.name;
        EXPECT_EQ(info.block_size, c.block_size) << c.name;
        if (c.error != nullptr) {
            try {
                read_image(file);
                ADD_FAILURE() << c.name << " read";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.error) << c.name;
            }
            continue;
        }
        const Image image = read_image(file);
        ASSERT_EQ(image.width, c.w) << c.name;
        ASSERT_EQ(image.height, c.h) << c.name;
        if (c.block_size == 0) {
            // Opaque sources have alpha 255 throughout, so a file stored without alpha must come
            // back with 255 filled in.
            EXPECT_EQ(image.rgba, source) << c.name;
            continue;
        }
        // Sizes round down at each halving and stop at 1: 20 x 12 gives 10 x 6, 5 x 3, then 2 x 1.
        const auto levels = read_dds_levels(file);
        ASSERT_TRUE(levels.has_value()) << c.name;
        // Every level the file declares lies inside it and halves down to 1 x 1 at most.
        for (std::size_t i = 0; i < levels->levels.size(); ++i)
            EXPECT_EQ(levels->levels[i].size(),
                      bc_level_size(std::max(1u, c.w >> i), std::max(1u, c.h >> i), c.block_size))
                << c.name << " level " << i;
        const Bytes level0(levels->levels[0].begin(), levels->levels[0].end());
        EXPECT_EQ(image.rgba, squish_decode(level0, c.w, c.h, c.block_size)) << c.name;
        // Block compression is lossy, but a gradient stays close; texels from the
        // wrong place or block would be off by far more.
        int worst = 0;
        for (std::size_t i = 0; i < source.size(); ++i)
            worst = std::max(worst, std::abs(int(image.rgba[i]) - int(source[i])));
        EXPECT_LE(worst, 48) << c.name;
    }
}

TEST(BmpInterop, WrittenFilesOpenInPilAndImageMagick) {
    test::InteropTempDir dir("bmp_tools");
    std::mt19937 rng(12);
    const std::string py = test::python_with_pil();
    ASSERT_FALSE(py.empty()) << "no python3 with PIL on the PATH";
    struct Size {
        std::uint32_t w, h;
    };
    for (const Size s : {Size{1, 1}, Size{3, 2}, Size{17, 9}, Size{640, 360}}) {
        const Bytes bgra = test::random_bytes(rng, std::size_t(s.w) * s.h * 4);
        const auto path = dir / "cap.bmp";
        test::write_file(path, encode_bmp(s.w, s.h, bgra));

        const auto id =
            test::run_command("identify -format '%w %h' " + test::quoted(path) + " 2>&1");
        EXPECT_EQ(id.status, 0) << id.output;
        EXPECT_EQ(id.output, std::to_string(s.w) + " " + std::to_string(s.h));

        // 32-bit uncompressed BMP pixels are B, G, R and an unused byte, rows top
        // to bottom because the height is negative.
        const auto pil = test::run_command(
            py +
            " -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
            "sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); "
            "sys.stdout.buffer.write(im.convert('RGB').tobytes())\" " +
            test::quoted(path));
        // Stderr is not merged here because stdout carries raw pixels. The script flushes the size
        // line first, since writes to the byte buffer bypass the text layer.
        ASSERT_EQ(pil.status, 0);
        const std::string head = std::to_string(s.w) + " " + std::to_string(s.h) + "\n";
        // A mismatch has to end the test here: a match proves the output is at least as long as
        // head, and the compare below throws if its start lies past the end.
        ASSERT_EQ(pil.output.substr(0, head.size()), head);
        std::string want;
        // Reorders to R, G, B and drops the fourth byte, so 3 x 2 pixels turn 24 bytes into 18.
        for (std::size_t i = 0; i < bgra.size(); i += 4)
            want += {char(bgra[i + 2]), char(bgra[i + 1]), char(bgra[i])};
        EXPECT_TRUE(pil.output.compare(head.size(), std::string::npos, want) == 0)
            << s.w << "x" << s.h;
    }
}

}  // namespace
}  // namespace tovik
