// A 10,000-frame clip on 32 bones (translation and rotation keys on every bone
// and the root yaw: 65 channels, 10.4 MB) through the SKA reader, beside a
// memcpy of its bytes. Goal: at most 10 times the copy; the decode allocates
// once per frame and once for the frame list (frames + 1).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "animation_clip.h"
#include "animation_fixture.h"
#include "heap_counter.h"

namespace {

const std::vector<std::uint8_t>& clip_file() {
    static const std::vector<std::uint8_t> file = [] {
        tovik::test::ClipSpec spec;
        spec.intervals = 10000;
        spec.loops = true;
        spec.translation_mask = 0xFFFFFFFFu;
        spec.rotation_mask = 0xFFFFFFFFu;
        spec.yaw_word = 1;
        return tovik::test::write_clip(spec, 32);
    }();
    return file;
}

void BM_DecodeClip10000Frames32Bones(benchmark::State& state) {
    const auto& file = clip_file();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        tovik::AnimationClip clip = tovik::read_animation_clip(file, 32);
        allocations = tovik::bench::heap_allocations() - before;
        benchmark::DoNotOptimize(clip.frames.data());
    }
    state.counters["allocations"] = static_cast<double>(allocations);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_DecodeClip10000Frames32Bones)->Unit(benchmark::kMillisecond);

void BM_MemcpyClipBytes(benchmark::State& state) {
    const auto& file = clip_file();
    std::vector<std::uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_MemcpyClipBytes)->Unit(benchmark::kMillisecond);

}  // namespace
