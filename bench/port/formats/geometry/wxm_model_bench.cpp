// Decoding a model of 1,000,000 vertices beside a memcpy of its file, the
// physical limit of one pass over the bytes. Goals: within 10x the memcpy, and a
// peak heap within 1.1x of the decoded vectors (payloads are never copied and
// the vertex list is reserved once).

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <memory>
#include <vector>

#include "heap_counter.h"
#include "wxm_fixture.h"
#include "wxm_model.h"

namespace {

// `strips` strips of two 250-vertex halves.
std::vector<std::uint8_t> model_of_strips(int strips) {
    tovik::test::WxmModelDesc desc;
    tovik::test::WxmMeshDesc mesh;
    for (int s = 0; s < strips; ++s) {
        tovik::test::WxmStripDesc strip;
        for (int h = 0; h < 2; ++h) {
            strip.halves[h] = tovik::test::zigzag_batch(250, std::uint16_t(256 * (s % 8)),
                                                        std::uint16_t(256 + s + h));
            for (std::uint32_t i = 0; i < 250; ++i) {
                strip.halves[h].normals.push_back({std::uint8_t(i), 0x80, 0xFF});
                strip.halves[h].colours.push_back({std::uint8_t(i), std::uint8_t(s), 0x80});
                strip.halves[h].uvs.push_back({std::uint16_t(i * 16), std::uint16_t(s)});
            }
        }
        mesh.strips.push_back(std::move(strip));
    }
    desc.meshes.push_back(std::move(mesh));
    return tovik::test::write_wxm(desc).bytes;
}

const std::vector<std::uint8_t>& million_vertex_model() {
    static const std::vector<std::uint8_t> bytes = model_of_strips(2000);
    return bytes;
}

template <typename T>
std::uint64_t bytes_of(const std::vector<T>& v) {
    return v.size() * sizeof(T);
}

// Cold: every decode gets fresh pages from the system, as a level load does.
// Warm: freed blocks stay in the process, so the decoder's own work shows.
void BM_WxmDecode1MVertices(benchmark::State& state) {
    const auto& file = million_vertex_model();
    if (state.range(0) == 1) {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc accepts
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_MAX, 0);
    }
    double ratio = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovik::bench::heap_in_use();
        tovik::bench::reset_heap_peak();
        tovik::WxmModel model = tovik::parse_wxm_model(file);
        const std::uint64_t peak = tovik::bench::heap_peak() - before;
        const std::uint64_t decoded = bytes_of(model.vertices) + bytes_of(model.indices) +
                                      bytes_of(model.strip_infos) + bytes_of(model.meshes) +
                                      bytes_of(model.materials) + bytes_of(model.textures);
        ratio = double(peak) / double(decoded);
        benchmark::DoNotOptimize(model.vertices.data());
    }
    state.counters["peak_heap_over_decoded"] = ratio;
    state.SetBytesProcessed(std::int64_t(state.iterations() * file.size()));
}
BENCHMARK(BM_WxmDecode1MVertices)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 10,000 vertices: the file and the decoded model (about 600 KB) stay in the
// cache between runs, so this shows the decoder's own work apart from memory.
void BM_WxmDecodeCachedModel(benchmark::State& state) {
    static const std::vector<std::uint8_t> file = model_of_strips(20);
    for (auto _ : state) {
        tovik::WxmModel model = tovik::parse_wxm_model(file);
        benchmark::DoNotOptimize(model.vertices.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * file.size()));
}
BENCHMARK(BM_WxmDecodeCachedModel)->Unit(benchmark::kMicrosecond);

void BM_WxmFileMemcpy(benchmark::State& state) {
    const auto& file = million_vertex_model();
    std::vector<std::uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * file.size()));
}
BENCHMARK(BM_WxmFileMemcpy)->Unit(benchmark::kMillisecond);

// The same copy into a new buffer each time, paying for its fresh pages.
void BM_WxmFileMemcpyFreshBuffer(benchmark::State& state) {
    const auto& file = million_vertex_model();
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[file.size()]);
        std::memcpy(copy.get(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * file.size()));
}
BENCHMARK(BM_WxmFileMemcpyFreshBuffer)->Unit(benchmark::kMillisecond);

// Writing as many fresh bytes as the decoded vectors hold: the cost of the
// output's pages alone.
void BM_WxmTouchDecodedBytes(benchmark::State& state) {
    const tovik::WxmModel model = tovik::parse_wxm_model(million_vertex_model());
    const std::size_t size = model.vertices.size() * sizeof(tovik::WxmVertex) +
                             model.indices.size() * sizeof(std::uint32_t);
    // Argument 0: a new buffer each time; 1: one buffer written again and again.
    std::unique_ptr<std::uint8_t[]> reused(new std::uint8_t[size]);
    for (auto _ : state) {
        std::unique_ptr<std::uint8_t[]> fresh(state.range(0) ? nullptr : new std::uint8_t[size]);
        std::uint8_t* out = fresh ? fresh.get() : reused.get();
        std::memset(out, 1, size);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WxmTouchDecodedBytes)->ArgName("warm")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
