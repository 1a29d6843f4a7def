// Decoding a model of 1,000,000 vertices beside a memcpy of its file, the
// physical limit of one pass over the bytes. Goals: within 10x the memcpy, and a
// peak heap within 1.1x of the decoded vectors (payloads are never copied and
// the vertex list is reserved once).

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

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

// Where the allocator takes the large blocks of a run from. Fresh: every block
// of a megabyte or more is mapped anew and unmapped when freed, so each run
// touches new pages, as a level load does; the threshold is set, so glibc no
// longer raises it on the first free (which had let a freed buffer serve the
// next run from pages already touched), and what an earlier benchmark left
// free in the heap goes back (glibc serves a large block from it before it
// maps one). Kept: freed blocks stay in the process, so the decoder's own work
// shows. Each benchmark sets its own, as the settings outlive the benchmark
// that made them.
void large_blocks_fresh() {
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    malloc_trim(0);
}

void large_blocks_kept() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc accepts
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_MAX, 0);
}

void set_large_blocks(bool warm) {
    if (warm)
        large_blocks_kept();
    else
        large_blocks_fresh();
}

std::int64_t minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The pages a run touched for the first time, and a refusal when a run that
// should have written fresh pages did not: it would measure the warm speed.
class FirstTouch {
public:
    FirstTouch(benchmark::State& state, bool fresh, std::uint64_t bytes)
        : state_(state), fresh_(fresh), pages_(bytes / 4096), start_(minor_faults()) {}
    ~FirstTouch() {
        const double faults = double(minor_faults() - start_) / double(state_.iterations());
        state_.counters["page_faults"] = faults;
        if (fresh_ && faults < 0.5 * double(pages_))
            state_.SkipWithError("the fresh run reused pages already touched");
    }

private:
    benchmark::State& state_;
    bool fresh_;
    std::uint64_t pages_;
    std::int64_t start_;
};

std::uint64_t decoded_bytes(const tovik::WxmModel& model) {
    return bytes_of(model.vertices) + bytes_of(model.indices) + bytes_of(model.strip_infos) +
           bytes_of(model.meshes) + bytes_of(model.materials) + bytes_of(model.textures);
}

// Cold: every decode gets fresh pages from the system, as a level load does.
// Warm: freed blocks stay in the process, so the decoder's own work shows.
void BM_WxmDecode1MVertices(benchmark::State& state) {
    const auto& file = million_vertex_model();
    set_large_blocks(state.range(0) == 1);
    const std::uint64_t output = decoded_bytes(tovik::parse_wxm_model(file));
    FirstTouch touch(state, state.range(0) == 0, output);
    double ratio = 0;
    for (auto _ : state) {
        const std::uint64_t before = tovik::bench::heap_in_use();
        tovik::bench::reset_heap_peak();
        tovik::WxmModel model = tovik::parse_wxm_model(file);
        const std::uint64_t peak = tovik::bench::heap_peak() - before;
        ratio = double(peak) / double(decoded_bytes(model));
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
    large_blocks_fresh();
    FirstTouch touch(state, true, file.size());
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
    set_large_blocks(state.range(0) == 1);
    std::unique_ptr<std::uint8_t[]> reused(new std::uint8_t[size]);
    FirstTouch touch(state, state.range(0) == 0, size);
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
