// A 512 x 512 8-bit texture with six mip levels through the decoder, beside a
// memcpy of its texel bytes. Goals: time within 20x the copy; peak heap of a
// decode within 1.5x of the uploaded texel bytes plus the decoded levels.
// Its level 0 alone through each sampler this processor can run shows what
// each read-back costs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "heap_counter.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The encoded texture together with the positions the fixture writer reports for its palette and
// its level 0, which the sampler benchmark passes on.
struct Input {
    Bytes file;
    std::size_t texel_bytes = 0;  // every level's uploaded bytes
    std::uint64_t palette_at = 0;
    std::uint64_t level0_at = 0;
};

const Input& input() {
    static const Input in = [] {
        using M = tovik::TdxLevelMode;
        tovik::test::TdxFixture f;
        f.width = f.height = 512;
        f.sampling_width = 8;
        // Six mips besides level 0, so there are seven modes and seven passes of the loop below.
        f.mip_count = 6;
        tovik::test::TdxFixtureFrame frame;
        frame.palette = tovik::test::ramp_palette(256, 0x80);
        const M modes[] = {M::words8, M::words8,  M::words8, M::words8,
                           M::words8, M::direct8, M::direct8};
        Input result;
        for (int i = 0; i < 7; ++i) {
            frame.levels.push_back(
                {modes[i], tovik::test::counting_indices(512u >> i, 512u >> i, 256)});
            // One byte per texel, with sides halving from 512 to 8: 262,144 + 65,536 + 16,384 +
            // 4,096 + 1,024 + 256 + 64 = 349,504 bytes.
            result.texel_bytes += (512u >> i) * (512u >> i);
        }
        f.frames.push_back(frame);
        const tovik::test::TdxFile file = tovik::test::write_tdx(f);
        result.file = file.bytes;
        result.palette_at = file.palette_texels;
        result.level0_at = file.level_texels[0];
        return result;
    }();
    return in;
}

void BM_DecodeTdx512x512Mips6(benchmark::State& state) {
    const Input& in = input();
    std::size_t decoded = 0;
    double ratio = 0;
    for (auto _ : state) {
        // The peak restarts at the bytes now in use, so subtracting them leaves what this decode
        // added, without the input file and other live blocks.
        const std::size_t before = tovik::bench::heap_in_use();
        tovik::bench::reset_heap_peak();
        tovik::Texture t = tovik::decode_tdx(in.file);
        const std::size_t peak = tovik::bench::heap_peak() - before;
        decoded = t.rgba.size();
        for (const auto& m : t.mips) decoded += m.size();
        // Overwritten in each iteration, so the counter reports the last decode.
        ratio = double(peak) / double(in.texel_bytes + decoded);
        benchmark::DoNotOptimize(t.rgba.data());
    }
    state.counters["peak_heap_ratio"] = ratio;
    state.counters["decoded_bytes"] = double(decoded);
    state.SetBytesProcessed(std::int64_t(state.iterations() * in.texel_bytes));
}
BENCHMARK(BM_DecodeTdx512x512Mips6)->Unit(benchmark::kMicrosecond);

void BM_MemcpyTdxTexels(benchmark::State& state) {
    const Input& in = input();
    Bytes out(in.texel_bytes);
    // Takes the last texel_bytes bytes of the file, which must therefore be at least that long.
    const std::uint8_t* source = in.file.data() + (in.file.size() - in.texel_bytes);
    for (auto _ : state) {
        std::memcpy(out.data(), source, in.texel_bytes);
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as observed, so it cannot drop the repeated
        // memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * in.texel_bytes));
}
BENCHMARK(BM_MemcpyTdxTexels)->Unit(benchmark::kMicrosecond);

void BM_SampleTdx512x512Level0(benchmark::State& state) {
    const Input& in = input();
    const auto sampler = tovik::TdxSampler(state.range(0));
    // Checked before the loop, so an unsupported sampler is reported as skipped and is never run.
    if (!tovik::tdx_sampler_available(sampler)) {
        state.SkipWithError("sampler not available on this processor");
        return;
    }
    // 256 * 256 * 4 and 512 * 512 are both 262,144, the byte count of level 0.
    const tovik::TdxTransfer transfer{256, 256, 4, 512 * 512, 0, true};
    for (auto _ : state) {
        std::vector<std::uint8_t> rgba =
            tovik::upload_tdx_to_rq(in.file, transfer, tovik::TdxLevelMode::words8, in.level0_at,
                                    512, 512, 8, in.palette_at, false, nullptr, sampler);
        benchmark::DoNotOptimize(rgba.data());
    }
    // Counts the 8-bit texels read, one byte each, not the RGBA bytes produced.
    state.SetBytesProcessed(std::int64_t(state.iterations() * 512 * 512));
}
BENCHMARK(BM_SampleTdx512x512Level0)
    ->ArgName("sampler")
    ->Arg(int(tovik::TdxSampler::memory_image))
    ->Arg(int(tovik::TdxSampler::portable))
    ->Arg(int(tovik::TdxSampler::avx512))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
