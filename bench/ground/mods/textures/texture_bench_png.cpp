/*
 * Prepares the textures that benchmarks decode: 64 TDX files held in memory and, for each, a PNG
 * on disk named after the hash of its decoded content. encode_png makes the PNGs from computed
 * pixels, going through row filtering, deflate and the zlib and PNG wrappers in that order.
 * bench_level builds everything on its first call and returns the same level from then on; the
 * files are deleted at program exit. level_decode_threads tells how many threads suit a number of
 * jobs.
 */
#include "texture_bench_png.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "mod_texture_hook.h"
#include "png_image.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "texture_catalogue.h"
#include "zip_writer.h"

namespace tovik::mods_bench {
namespace {

using Bytes = std::vector<std::uint8_t>;

// High byte first, the order PNG and zlib use for their numbers: 512 becomes 0, 0, 2, 0.
void put_u32_be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

std::uint32_t adler32(const Bytes& bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // 5552 is the longest run of bytes for which b cannot overflow 32 bits, so the slow
        // remainders are needed only once per run.
        const std::size_t end = std::min(bytes.size(), at + 5552);
        for (; at < end; ++at) {
            a += bytes[at];
            b += a;
        }
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

// Returns whichever neighbour is closest to a + b - c, preferring a, then b, on a tie. For 10, 20
// and 15 the estimate is 15, so c is returned.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// An RGBA PNG whose rows use the five filters in turn, deflated by our own
// fixed-Huffman compressor: real inflate and unfiltering work for both readers.
Bytes encode_png(std::uint32_t side, std::uint32_t seed) {
    const std::size_t stride = std::size_t{side} * 4;
    Bytes pixels(stride * side);
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::uint32_t row = 0; row < side; ++row) {
        for (std::uint32_t col = 0; col < side; ++col) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            std::uint8_t* p = &pixels[row * stride + col * 4];
            p[0] = static_cast<std::uint8_t>(col + seed);
            p[1] = static_cast<std::uint8_t>(row * 3);
            // Noise touches only the low three bits added here and the alpha, which stays between
            // 200 and 207. The rest is a smooth pattern, so the data compresses in part.
            p[2] = static_cast<std::uint8_t>((col ^ row) + (x & 7));
            p[3] = static_cast<std::uint8_t>(200 + (x >> 29));
        }
    }
    Bytes filtered;
    // Each row has one extra byte in front for its filter type.
    filtered.reserve((stride + 1) * side);
    // PNG filters treat the row above the first as zeros.
    const Bytes zero(stride, 0);
    for (std::uint32_t row = 0; row < side; ++row) {
        const std::uint8_t* cur = &pixels[row * stride];
        const std::uint8_t* up = row == 0 ? zero.data() : &pixels[(row - 1) * stride];
        const std::uint8_t type = static_cast<std::uint8_t>(row % 5);
        filtered.push_back(type);
        for (std::size_t i = 0; i < stride; ++i) {
            // Four bytes back is the same channel of the pixel to the left, and zero for the first
            // pixel. The neighbours come from the unfiltered pixels, as a reader will have them
            // restored by then.
            const int a = i >= 4 ? cur[i - 4] : 0;
            const int b = up[i];
            const int c = i >= 4 ? up[i - 4] : 0;
            int predicted = 0;
            switch (type) {
                case 1:
                    predicted = a;
                    break;
                case 2:
                    predicted = b;
                    break;
                case 3:
                    // Added as ints, so the sum can reach 510 without wrapping.
                    predicted = (a + b) / 2;
                    break;
                case 4:
                    predicted = paeth(a, b, c);
                    break;
                default:
                    break;
            }
            // The difference wraps modulo 256 and the reader's addition wraps back: 5 minus a
            // prediction of 10 is stored as 251.
            filtered.push_back(static_cast<std::uint8_t>(cur[i] - predicted));
        }
    }
    // The compressor's output has no wrapper, so the two-byte zlib header goes before it and the
    // checksum after it. The checksum covers the filtered bytes before compression.
    Bytes zlib = {0x78, 0x01};
    const Bytes deflated = mods::deflate_fixed(filtered);
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    put_u32_be(zlib, adler32(filtered));

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    put_u32_be(ihdr, side);
    put_u32_be(ihdr, side);
    // Eight bits per channel, colour type 6 for RGBA, the standard compression and filter methods,
    // and no interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    write_png_chunk("IHDR", ihdr, png);
    write_png_chunk("IDAT", zlib, png);
    write_png_chunk("IEND", {}, png);
    return png;
}

// Writes the level in its constructor and removes it in its destructor, so
// the one static object owns the folder.
struct OwnedLevel : BenchLevel {
    std::filesystem::path root;
    OwnedLevel();
    // A copy would delete the folder in its destructor while the original still uses it.
    OwnedLevel(const OwnedLevel&) = delete;
    OwnedLevel& operator=(const OwnedLevel&) = delete;
    ~OwnedLevel() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

OwnedLevel::OwnedLevel() {
    root = std::filesystem::temp_directory_path() /
           ("tovik_texture_bench_" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    mod_folder = root / "Alpha";
    const auto folder = mod_folder / "textures" / "by-hash";
    std::filesystem::create_directories(folder);
    // Stays in force around every decode_tdx call in the loop. The earlier state is kept so that
    // it can be put back, both after the loop and before the throw.
    const bool saved = mods::suppress_texture_replacement();
    for (std::uint32_t i = 0; i < 64; ++i) {
        tdx.push_back(test::true_colour_tdx(static_cast<std::uint8_t>(i)));
        // 40 of 512, 16 of 1024 and 8 of 2048.
        const std::uint32_t side = i % 8 < 5 ? 512 : i % 8 < 7 ? 1024 : 2048;
        const auto path =
            folder / (mods::hex16(mods::texture_content_hash(decode_tdx(tdx.back()))) + ".png");
        const Bytes png = encode_png(side, i);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
        if (!out) {
            mods::restore_texture_replacement(saved);
            throw std::runtime_error("Cannot write " + path.string());
        }
        // Added in step with tdx, so the same index gives a texture and its replacement.
        pngs.push_back(path);
    }
    mods::restore_texture_replacement(saved);
}

}  // namespace

const BenchLevel& bench_level() {
    static const OwnedLevel level;
    return level;
}

std::size_t level_decode_threads(std::size_t jobs) {
    const unsigned hardware = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown; that and 1 both leave no extra
    // threads. With 8 hardware threads, 64 jobs get 8 threads and 3 jobs get 3.
    const std::size_t extra = hardware < 2 ? 0 : hardware - 1;
    return std::min(jobs, extra + 1);
}

}  // namespace tovik::mods_bench
