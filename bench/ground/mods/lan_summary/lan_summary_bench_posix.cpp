// The mod report hosts judge joiners by reads and hashes every file of every
// enabled mod once per installed set: over a 64 MiB mod (56 MiB of texture
// files and 8 MiB of gameplay data) it is set beside sha256sum hashing the
// same files. Later calls copy the cached report, set beside a plain copy of
// one report.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lan_mods_summary.h"
#include "mod_scan.h"

namespace {

namespace fs = std::filesystem;

// Writes one mod into a temporary folder and lets all four benchmarks work from it. Two of them
// hash the files, through build_mod_report and through the sha256sum command, and report the same
// byte total. The other two time the cached summary and a plain copy of a report. The folder
// belongs to a function static, so it is made on first use and removed when the program exits.
constexpr std::size_t kFileBytes = 1 << 20;
constexpr int kTextureFiles = 56;
constexpr int kDataFiles = 8;
// Widened before multiplying, so the product is computed in 64 bits: 64 files of 1048576 bytes
// make 67108864.
constexpr std::int64_t kTotalBytes = std::int64_t{kFileBytes} * (kTextureFiles + kDataFiles);

struct BenchMods {
    fs::path root;
    std::vector<fs::path> files;

    BenchMods() {
        // The process id keeps two runs at the same time out of each other's folder.
        root = fs::temp_directory_path() / ("tovik_lan_summary_bench_" + std::to_string(::getpid()));
        const fs::path mod = root / "mods" / "BENCH";
        fs::create_directories(mod / "files" / "GAMEDATA" / "COMMON");
        std::ofstream(mod / "manifest.txt") << "name=BENCH\nversion=1\n";
        // The fixed seed gives the files the same contents on every run.
        std::mt19937_64 random(7);
        std::string bytes(kFileBytes, '\0');
        for (int i = 0; i < kTextureFiles + kDataFiles; ++i) {
            for (char& c : bytes) c = static_cast<char>(random());
            // The number runs on across both kinds: PANEL0 to PANEL55, then TABLE56 to TABLE63.
            const std::string name =
                i < kTextureFiles ? "PANEL" + std::to_string(i) + ".TDX" : "TABLE" + std::to_string(i) + ".WDB";
            const fs::path file = mod / "files" / "GAMEDATA" / "COMMON" / name;
            // The temporary stream closes at the end of this statement, so the file is complete
            // before anything scans or hashes it.
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            files.push_back(file);
        }
    }
    ~BenchMods() {
        std::error_code ignored;
        // The error_code overload reports a failure through its argument instead of throwing out
        // of a destructor.
        fs::remove_all(root, ignored);
    }

    std::shared_ptr<tovik::mods::ModSet> scan() const {
        std::vector<std::string> log;
        return tovik::mods::scan_mods(root / "mods", log, {});
    }
};

const BenchMods& bench_mods() {
    static const BenchMods mods;
    return mods;
}

void BM_BuildModReport64MiB(benchmark::State& state) {
    // The report builder gets a raw pointer, so this shared pointer has to live as long as the
    // loop.
    const std::shared_ptr<tovik::mods::ModSet> set = bench_mods().scan();
    for (auto _ : state) benchmark::DoNotOptimize(tovik::mods::build_mod_report(set.get()));
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}
BENCHMARK(BM_BuildModReport64MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Sha256sumOfTheSameFiles(benchmark::State& state) {
    std::string command = "sha256sum";
    for (const fs::path& file : bench_mods().files) command += " '" + file.string() + "'";
    command += " > /dev/null";
    for (auto _ : state) {
        // The shell and the sha256sum process start anew in each iteration, and their start-up
        // counts in the time.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sha256sum failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kTotalBytes);
}
BENCHMARK(BM_Sha256sumOfTheSameFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_CachedLanModsSummary(benchmark::State& state) {
    tovik::mods::install_mod_set(bench_mods().scan(), [](const std::string&) {});
    benchmark::DoNotOptimize(tovik::mods::lan_mods_summary());  // the one build
    for (auto _ : state) benchmark::DoNotOptimize(tovik::mods::lan_mods_summary());
    // Takes the set out again, so it does not stay installed for the benchmarks that follow.
    tovik::mods::install_mod_set(nullptr, [](const std::string&) {});
}
BENCHMARK(BM_CachedLanModsSummary);

void BM_CopyOfOneReport(benchmark::State& state) {
    const std::shared_ptr<tovik::mods::ModSet> set = bench_mods().scan();
    const tovik::online::ModReport report = tovik::mods::build_mod_report(set.get());
    for (auto _ : state) {
        tovik::online::ModReport copy = report;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyOfOneReport);

}  // namespace
