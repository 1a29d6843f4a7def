// A level's 64 replacement PNGs (512x512 to 2048x2048) decoded on the level's
// threads, built into mip chains and attached to the level's textures; the
// libpng peer decodes the same files on as many threads.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "mod_set.h"
#include "tdx_decoder.h"
#include "texture_bench_png.h"
#include "texture_catalogue.h"
#include "texture_memory_cap.h"
#include "texture_replacement.h"

namespace {

using namespace tovik;

// A new generation: nothing of the previous iteration is held or cached.
void install_level_mods(const mods_bench::BenchLevel& level) {
    auto set = std::make_shared<mods::ModSet>();
    set->mods.push_back({"Alpha", level.mod_folder, {}, {}});
    std::vector<std::string> log;
    set->build_entries(log);
    mods::install_mod_set(set, [](const std::string&) {});
}

std::vector<Texture> decode_level_quietly(const mods_bench::BenchLevel& level) {
    const bool saved = mods::suppress_texture_replacement();
    std::vector<Texture> textures;
    for (const auto& file : level.tdx) {
        textures.push_back(decode_tdx(file));
    }
    mods::restore_texture_replacement(saved);
    return textures;
}

void BM_LevelReplacementPngs(benchmark::State& state) {
    const mods_bench::BenchLevel& level = mods_bench::bench_level();
    mods::set_texture_memory_cap(0);
    for (auto _ : state) {
        state.PauseTiming();
        install_level_mods(level);
        std::vector<Texture> textures = decode_level_quietly(level);
        std::vector<Texture*> pointers;
        for (Texture& texture : textures) {
            pointers.push_back(&texture);
        }
        state.ResumeTiming();

        mods::prepare_level_textures(pointers);
        for (Texture& texture : textures) run_texture_decoded_hook(&mods::replace_texture, texture);

        state.PauseTiming();
        for (const Texture& texture : textures) {
            if (!texture.replacement) {
                state.SkipWithError("a replacement was not attached");
                break;
            }
        }
        textures.clear();
        mods::install_mod_set(nullptr);
        state.ResumeTiming();
    }
    state.counters["threads"] =
        static_cast<double>(mods_bench::level_decode_threads(level.pngs.size()));
}
BENCHMARK(BM_LevelReplacementPngs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
