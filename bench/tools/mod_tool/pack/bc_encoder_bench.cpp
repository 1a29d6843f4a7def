// compress_bc to BC1 and BC3 beside libsquish's range fit on the same
// 1024 x 1024 photograph-like pictures (ImageMagick's plasma fractal, with an
// alpha plane of its own), each with the RMSE of its decoded result as a
// counter: the encoder's goal is half of squish's speed at an RMSE no worse.
// Debian's libsquish spreads CompressImage over OpenMP threads: run with
// OMP_NUM_THREADS=1 to compare one thread with one thread.

#include <benchmark/benchmark.h>

#include <squish.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "bc_blocks.h"
#include "mod_tool_bc_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kSide = 1024;

Bytes read_command(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
    Bytes out;
    std::uint8_t buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.insert(out.end(), buffer, buffer + n);
    ::pclose(pipe);
    return out;
}

const Bytes& photo_with_alpha() {
    static const Bytes pixels = [] {
        const std::string size = std::to_string(kSide) + "x" + std::to_string(kSide);
        Bytes rgba = read_command("convert -seed 139 -size " + size +
                                  " plasma:fractal \\( -seed 7 -size " + size +
                                  " plasma:fractal -colorspace gray \\) -alpha off"
                                  " -compose copy_opacity -composite -depth 8 rgba:- 2>/dev/null");
        if (rgba.size() != std::size_t(kSide) * kSide * 4)
            throw std::runtime_error("ImageMagick made no picture");
        return rgba;
    }();
    return pixels;
}

// BC1 carries no alpha: both encoders get the picture opaque, so squish
// spends no entries on punch-through transparency.
const Bytes& opaque_photo() {
    static const Bytes pixels = [] {
        Bytes rgba = photo_with_alpha();
        for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
        return rgba;
    }();
    return pixels;
}

const Bytes& photo(bool alpha) { return alpha ? photo_with_alpha() : opaque_photo(); }

double rmse(const Bytes& a, const Bytes& b, bool alpha) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3 && !alpha) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    return std::sqrt(sum / double(n));
}

void ours(benchmark::State& state, std::uint32_t block_bytes) {
    const Bytes& px = photo(block_bytes == 16);
    Bytes blocks;
    for (auto _ : state) {
        blocks = tovik::mod_tool::compress_bc(px, kSide, kSide, block_bytes);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.counters["rmse"] =
        rmse(px, tovik::decode_bc_texture(blocks, kSide, kSide, block_bytes), block_bytes == 16);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(px.size()));
}

void squish_range_fit(benchmark::State& state, int flags) {
    const Bytes& px = photo((flags & squish::kDxt5) != 0);
    Bytes blocks(squish::GetStorageRequirements(kSide, kSide, flags));
    for (auto _ : state) {
        squish::CompressImage(px.data(), kSide, kSide, blocks.data(), flags | squish::kColourRangeFit);
        benchmark::DoNotOptimize(blocks.data());
    }
    Bytes decoded(px.size());
    squish::DecompressImage(decoded.data(), kSide, kSide, blocks.data(), flags);
    state.counters["rmse"] = rmse(px, decoded, (flags & squish::kDxt5) != 0);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(px.size()));
}

BENCHMARK_CAPTURE(ours, bc1, 8u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(squish_range_fit, bc1, squish::kDxt1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, bc3, 16u)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(squish_range_fit, bc3, squish::kDxt5)->Unit(benchmark::kMillisecond);

}  // namespace
