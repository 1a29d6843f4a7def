// The front end's per-frame and per-load costs that the performance notes
// name: one frame's texture upkeep when no picture is new, beside a flat
// pass over the same picture table and installed set (goal: at least half
// its speed); and loading a texture that is already loaded, beside an
// std::unordered_map find of its key (goal: at least 0.8 of its speed).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "frontend_disc.h"
#include "frontend_disc_fixture.h"
#include "frontend_texture_sync.h"

namespace {

using namespace tovik;

constexpr int kPictures = 300;
constexpr int kBatches = 60;

struct Tables {
    std::map<std::int32_t, Texture> pictures;
    GuiDrawList list;
    FrontendTextureSync sync;
    Tables() {
        for (int i = 0; i < kPictures; ++i) pictures[kFirstTextureSlot + i] = Texture{};
        for (int i = 0; i < kBatches; ++i) {
            GuiBatch batch = default_gui_batch();
            batch.slot = static_cast<std::uint32_t>(kFirstTextureSlot + i * 5);
            list.batches.push_back(batch);
        }
        sync.sync(pictures, list, {}, {});
    }
};

void BM_FrameTextureUpkeepNothingNew(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        t.sync.sync(t.pictures, t.list, {}, {});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameTextureUpkeepNothingNew);

void BM_FlatPassOverTheTables(benchmark::State& state) {
    Tables t;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& [slot, picture] : t.pictures) sum += static_cast<std::uint32_t>(slot) + picture.width;
        for (const std::uint32_t slot : t.sync.uploaded()) sum += slot;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_FlatPassOverTheTables);

// The front-end disc, booted once; null when xorriso cannot make it.
FrontendDisc* booted_disc() {
    struct Booted {
        disc_test::TempDir dir;
        std::unique_ptr<disc_test::OpenImage> image;
        std::unique_ptr<FrontendDisc> disc;
    };
    static std::unique_ptr<Booted> booted = [] {
        auto b = std::make_unique<Booted>();
        if (!disc_test::iso_tools_available()) return std::unique_ptr<Booted>();
        const auto iso = disc_test::make_iso(b->dir.path(), "frontend", frontend_fixture::disc_files({}));
        b->image = std::make_unique<disc_test::OpenImage>(iso);
        b->disc = std::make_unique<FrontendDisc>(b->image->image, iso);
        return b;
    }();
    return booted ? booted->disc.get() : nullptr;
}

void BM_RepeatedTextureLoad(benchmark::State& state) {
    FrontendDisc* disc = booted_disc();
    if (!disc) {
        state.SkipWithError("xorriso and isoinfo are needed for the disc image");
        return;
    }
    const std::string name = "MENU\\Back.tdx";
    disc->ziri_texture(name);
    for (auto _ : state) benchmark::DoNotOptimize(disc->ziri_texture(name));
}
BENCHMARK(BM_RepeatedTextureLoad);

void BM_UnorderedMapFind(benchmark::State& state) {
    std::unordered_map<std::string, std::int32_t> keys;
    for (int i = 0; i < 40; ++i) keys["TEXTURE" + std::to_string(i)] = i;
    keys["BACK"] = 0x8000;
    const std::string name = "BACK";
    for (auto _ : state) benchmark::DoNotOptimize(keys.find(name)->second);
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
