#pragma once
// The benchmarks' level: 64 TDX textures with a replacement PNG each (512x512
// to 2048x2048) in a mod's by-hash folder, written once per run.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tovik::mods_bench {

struct BenchLevel {
    std::filesystem::path mod_folder;            // the mod "Alpha"
    std::vector<std::vector<std::uint8_t>> tdx;  // the level's textures
    std::vector<std::filesystem::path> pngs;     // their replacements
};

// Made on first use, removed when the program ends.
const BenchLevel& bench_level();

// The threads a level's decode uses: all but one hardware thread plus the
// caller, never more than there are jobs.
std::size_t level_decode_threads(std::size_t jobs);

}  // namespace tovik::mods_bench
