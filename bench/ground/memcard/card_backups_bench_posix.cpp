// A backup request on an unchanged card (18 entries of 20000 bytes, compared
// with the newest backup and refused) beside cmp comparing the same 18 pairs
// of files in one shell. The goal: the request costs at most twice the cmp run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "card_backups.h"

namespace {
namespace fs = std::filesystem;

constexpr int kEntries = 18;
constexpr std::size_t kEntryBytes = 20000;

// Sets up what both benchmarks share: the save folder, a first backup of it, and the shell command
// that compares the two. The order matters, since the command needs the path of the finished
// backup.
struct Card {
    fs::path root;
    fs::path save;
    fs::path backup_copy;
    std::string cmp_command;

    Card() {
        root =
            fs::temp_directory_path() / ("tovik_card_backups_bench_" + std::to_string(::getpid()));
        save = root / "BAQRVM-51830";
        fs::create_directories(save);
        for (int i = 0; i < kEntries; ++i) {
            std::string bytes(kEntryBytes, '\0');
            // The entry number shifts the pattern, so no two entries are equal: byte 10 of entry 2
            // is 312 & 0xFF = 56.
            for (std::size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<char>((j * 31 + i) & 0xFF);
            // The temporary stream closes at the end of the statement, so each file is complete
            // before the backup reads it.
            std::ofstream(save / ("%41gent" + std::to_string(i)), std::ios::binary) << bytes;
        }
        tovik::CardBackups backups(save, 10, 2000);
        const auto first = backups.take(17'000'000'000'000'000, 0);
        if (!first.written)
            throw std::runtime_error("the first backup was not written: " + first.reason);
        backup_copy = first.path / "BAQRVM-51830";
        cmp_command = "for f in '" + save.string() + "'/*; do cmp -s \"$f\" '" +
                      backup_copy.string() + "'/\"${f##*/}\" || exit 1; done";
    }
    ~Card() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built on first use and shared, so both benchmarks compare the same files; the folder goes away
// at program exit.
Card& card() {
    static Card c;
    return c;
}

void BM_TakeUnchangedCard(benchmark::State& state) {
    tovik::CardBackups backups(card().save, 10, 2000);
    std::int64_t steady = 0;
    for (auto _ : state) {
        // The second argument moves on by 3,000,000,000 with each call while the first stays
        // fixed.
        steady += 3'000'000'000;
        const auto result = backups.take(17'000'000'000'000'000, steady);
        // A written backup would mean that copying was timed, not comparing, so the result is
        // marked as an error.
        if (result.written) state.SkipWithError("the unchanged card was backed up again");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_TakeUnchangedCard);

// The time includes starting the shell and running cmp once for each of the 18 files.
void BM_CmpSameFiles(benchmark::State& state) {
    for (auto _ : state) {
        if (std::system(card().cmp_command.c_str()) != 0)
            state.SkipWithError("cmp found a difference");
    }
}
BENCHMARK(BM_CmpSameFiles);

}  // namespace
