/*
 * Times raw deflate and PNG decoding by the tovik code against zlib, libdeflate and libpng on
 * shared inputs. The large inputs are built once, on first use, by functions that hand out a const
 * reference; the benchmarks fetch them before the timed loop, so building them is not measured.
 * The deflate stream is made from the plain data, whose size is also the output size given to the
 * 64 MiB decoders. The full PNG decodes read one image that libpng writes into memory, while a
 * small hand-built PNG times a refusal.
 */
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>
#if TOVIK_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "inflate.h"
#include "png_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 64 MiB of game-like data: text, runs, repeated records and noise.
const Bytes& plain_64mib() {
    static const Bytes data = [] {
        // The fixed seed makes the generator yield the same sequence in every run, so timings of
        // separate runs stay comparable.
        std::mt19937 rng(42);
        const char* words[] = {"the ",     "actor ", "level ",  "texture ",
                               "mission ", "agent ", "weapon ", "\n"};
        Bytes out;
        out.reserve(64u << 20);
        while (out.size() < (64u << 20)) {
            switch (rng() % 4) {
                case 0:
                    for (int i = 0; i < 40; ++i) {
                        const char* w = words[rng() % 8];
                        out.insert(out.end(), w, w + std::strlen(w));
                    }
                    break;
                case 1:
                    out.insert(out.end(), 1 + rng() % 200, std::uint8_t(rng()));
                    break;
                case 2:
                    // Early on there is too little to copy from, so this case adds nothing and the
                    // outer loop draws again. The guard also keeps the modulus below from being
                    // zero.
                    if (out.size() > 1000) {
                        // The distance is 1 to 30000, inside deflate's 32 KiB window, so the
                        // compressor can encode these repeats as matches.
                        const std::size_t dist =
                            1 + rng() % std::min<std::size_t>(out.size(), 30000);
                        // The source index moves on because out grows with each byte. When the
                        // distance is shorter than the length, the copy reads bytes it has just
                        // written: distance 3 and length 7 after "abc" append "abcabca".
                        for (std::size_t i = 0, n = 4 + rng() % 120; i < n; ++i)
                            out.push_back(out[out.size() - dist]);
                    }
                    break;
                default:
                    for (std::size_t i = 0, n = 1 + rng() % 48; i < n; ++i)
                        out.push_back(std::uint8_t(rng()));
            }
        }
        // The last piece may run past the target, so the excess is cut to leave exactly 67,108,864
        // bytes.
        out.resize(64u << 20);
        return out;
    }();
    return data;
}

const Bytes& deflated_64mib() {
    static const Bytes stream = [] {
        const Bytes& in = plain_64mib();
        z_stream s{};
        // Negative window bits select raw deflate with a 32 KiB window and no zlib header or
        // checksum. The zlib decoder below has to pass the same -15 to read this stream.
        deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // Sized for the worst case of these settings, so a single deflate call with Z_FINISH can
        // complete the stream; that is why the bound is asked for after the init.
        Bytes out(deflateBound(&s, uLong(in.size())));
        s.next_in = const_cast<Bytef*>(in.data());
        s.avail_in = uInt(in.size());
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        if (deflate(&s, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
        out.resize(s.total_out);
        deflateEnd(&s);
        return out;
    }();
    return stream;
}

void BM_Inflate64MiB_Tovik(benchmark::State& state) {
    const Bytes& stream = deflated_64mib();
    const std::size_t size = plain_64mib().size();
    for (auto _ : state) {
        Bytes out = tovik::inflate(stream, size);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts decompressed bytes, not stream bytes, so the rates of the inflate benchmarks compare
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_Inflate64MiB_Tovik)->Unit(benchmark::kMillisecond);

void BM_Inflate64MiB_Zlib(benchmark::State& state) {
    const Bytes& stream = deflated_64mib();
    const std::size_t size = plain_64mib().size();
    for (auto _ : state) {
        // The same contract as ours: a fresh output of the expected size.
        Bytes out(size);
        z_stream s{};
        // The zlib state is set up and released in each iteration, so its cost is part of the
        // time.
        inflateInit2(&s, -15);
        s.next_in = const_cast<Bytef*>(stream.data());
        s.avail_in = uInt(stream.size());
        s.next_out = out.data();
        s.avail_out = uInt(out.size());
        // Input and output are both supplied whole, so one call must reach the end of the stream;
        // another result means bad data or too little room.
        if (inflate(&s, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
        inflateEnd(&s);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_Inflate64MiB_Zlib)->Unit(benchmark::kMillisecond);

#if TOVIK_HAVE_LIBDEFLATE
void BM_Inflate64MiB_Libdeflate(benchmark::State& state) {
    const Bytes& stream = deflated_64mib();
    const std::size_t size = plain_64mib().size();
    // One decompressor serves all iterations, so allocating it is not timed, unlike the zlib state
    // above.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        // The same contract again: a fresh output of the expected size.
        Bytes out(size);
        std::size_t got = 0;
        // Given a place to store the actual size, libdeflate also reports success for output
        // shorter than the buffer, so the size has to be compared as well.
        if (libdeflate_deflate_decompress(d, stream.data(), stream.size(), out.data(), out.size(),
                                          &got) != LIBDEFLATE_SUCCESS ||
            got != size) {
            state.SkipWithError("libdeflate inflate failed");
        }
        benchmark::DoNotOptimize(out.data());
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}
BENCHMARK(BM_Inflate64MiB_Libdeflate)->Unit(benchmark::kMillisecond);
#endif

// A small stream under a large limit: the limit bounds the output, it is no
// size to prepare for.
void BM_InflateSmallUnder64MiBLimit_Tovik(benchmark::State& state) {
    const Bytes stored{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    for (auto _ : state) {
        // With only eight bytes of input, memory set up in proportion to the limit would dominate
        // this time.
        Bytes out = tovik::inflate(stored, std::uint64_t{64} << 20);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_InflateSmallUnder64MiBLimit_Tovik)->Unit(benchmark::kMicrosecond);

// Write callback for libpng: the io pointer is the vector handed to png_set_write_fn, and each
// call adds its bytes at the end.
void append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Does nothing, as the vector needs no flushing. A null pointer instead would make libpng install
// its default flush, which treats the io pointer as a FILE.
void no_flush(png_structp) {}

// A 4096 x 4096 RGBA PNG written by libpng with its default filters and level:
// smooth gradients with a little noise, like a texture.
const Bytes& png_4096() {
    static const Bytes file = [] {
        const std::uint32_t side = 4096;
        Bytes rgba(std::size_t(side) * side * 4);
        std::mt19937 rng(9);
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                std::uint8_t* p = rgba.data() + (std::size_t(y) * side + x) * 4;
                // One draw of 0 to 7 goes into both red and green. The sums may wrap: x = 4095
                // gives 255, and noise 7 makes 262, stored as 6.
                const unsigned noise = rng() & 7u;
                p[0] = std::uint8_t((x >> 4) + noise);
                p[1] = std::uint8_t((y >> 4) + noise);
                p[2] = std::uint8_t(((x ^ y) >> 6) * 4);
                // The sum is at most 8190, which shifts to 127, so alpha runs from 255 down to
                // 128.
                p[3] = std::uint8_t(255 - ((x + y) >> 6));
            }
        Bytes out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back to this point, so it must be set before the
        // write calls. The throw leaves the static uninitialised, and a later call would build it
        // again.
        if (setjmp(png_jmpbuf(png))) throw std::runtime_error("libpng write failed");
        png_set_write_fn(png, &out, append, no_flush);
        png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (std::uint32_t y = 0; y < side; ++y)
            png_write_row(png, rgba.data() + std::size_t(y) * side * 4);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        return out;
    }();
    return file;
}

void BM_PngDecode4096_Tovik(benchmark::State& state) {
    const Bytes& file = png_4096();
    for (auto _ : state) {
        tovik::Image image = tovik::read_png(file);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 4096 * 4096 * 4);
}
BENCHMARK(BM_PngDecode4096_Tovik)->Unit(benchmark::kMillisecond);

// Appends one PNG chunk: length, four-byte type, data, CRC. The type must point to at least four
// characters.
void put_chunk(Bytes& out, const char* type, const Bytes& data) {
    const auto be32 = [&](std::uint32_t v) {
        // High byte first, as PNG requires: 13 becomes 0, 0, 0, 13.
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (24 - 8 * i)));
    };
    be32(std::uint32_t(data.size()));
    // Marks the type field, because the CRC covers type and data but not the length before them.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    be32(std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A PNG of a few dozen bytes whose header claims 8192 x 8192 RGBA at 16 bits
// (512 MiB of rows) while its data holds 5 bytes: refused, and how much work
// that takes.
const Bytes& lying_png() {
    static const Bytes file = [] {
        Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        put_chunk(out, "IHDR", {0, 0, 0x20, 0, 0, 0, 0x20, 0, 16, 6, 0, 0, 0});
        Bytes zlib(64);
        // Goes in as the capacity of the buffer and comes back as the compressed length, to which
        // the buffer is then cut.
        uLongf size = uLongf(zlib.size());
        const Bytes pixel = {0, 1, 2, 3, 4};
        compress2(zlib.data(), &size, pixel.data(), uLong(pixel.size()), 9);
        zlib.resize(size);
        put_chunk(out, "IDAT", zlib);
        put_chunk(out, "IEND", {});
        return out;
    }();
    return file;
}

// The exception is the expected path, so the time includes throwing and catching it. Only a
// std::runtime_error counts as a refusal; a std::bad_alloc would escape the loop.
void BM_PngLyingHeaderRefused_Tovik(benchmark::State& state) {
    const Bytes& file = lying_png();
    for (auto _ : state) {
        try {
            tovik::Image image = tovik::read_png(file);
            benchmark::DoNotOptimize(image.rgba.data());
            state.SkipWithError("the lying PNG was accepted");
            break;
        } catch (const std::runtime_error&) {
        }
    }
    state.counters["file_bytes"] = double(file.size());
}
BENCHMARK(BM_PngLyingHeaderRefused_Tovik)->Unit(benchmark::kMicrosecond);

// Read position in a file held elsewhere; the file must outlive it, and pos never passes its size.
struct Reader {
    const Bytes* file;
    std::size_t pos;
};
void read_bytes(png_structp png, png_bytep data, png_size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    // Comparing with the bytes left cannot overflow as pos + n could. png_error does not return,
    // so the copy below runs only when enough bytes remain.
    if (r->file->size() - r->pos < n) png_error(png, "short read");
    std::memcpy(data, r->file->data() + r->pos, n);
    r->pos += n;
}

void BM_PngDecode4096_Libpng(benchmark::State& state) {
    const Bytes& file = png_4096();
    for (auto _ : state) {
        Reader reader{&file, 0};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // Each iteration has a new png struct and so needs its own jump target; a failed read
        // lands here, frees the structs and ends the loop.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng read failed");
            break;
        }
        png_set_read_fn(png, &reader, read_bytes);
        png_read_info(png, info);
        const std::uint32_t w = png_get_image_width(png, info);
        const std::uint32_t h = png_get_image_height(png, info);
        // The same result as ours: one fresh RGBA buffer of the whole image.
        std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
        std::vector<png_bytep> rows(h);
        // The row stride assumes four bytes per pixel. No libpng conversions are requested, so
        // this fits only because the file is 8-bit RGBA.
        for (std::uint32_t y = 0; y < h; ++y) rows[y] = rgba.data() + std::size_t(y) * w * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * 4096 * 4096 * 4);
}
BENCHMARK(BM_PngDecode4096_Libpng)->Unit(benchmark::kMillisecond);

}  // namespace
