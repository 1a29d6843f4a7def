// Card images. Opening a full standard image (with ECC) and reading every
// save file of its save folder, beside a memcpy of the image's 8,650,752
// bytes: the goal is at least a tenth of the memcpy's speed. Exporting the PC
// card (18 saves of 20000 bytes) into a new image file, with its read-back
// check, beside a plain write of an image file of the same size: the goal is
// at least half the plain write's speed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "card_command.h"
#include "folder_agent_card.h"
#include "vq3_card_image.h"

namespace {
namespace fs = std::filesystem;

constexpr int kSaves = 18;
constexpr std::size_t kSaveBytes = 20000;

struct Scratch {
    fs::path root = fs::temp_directory_path() /
                    ("tovik_card_image_bench_" +
                     std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::path card_folder = root / "frontend_card";
    fs::path full_image = root / "full.vq3";

    Scratch() {
        fs::create_directories(root);
        tovik::FolderAgentCard card(card_folder);
        card.create_save_directory();
        std::vector<tovik::Vq3CardFile> files;
        for (int i = 0; i < kSaves; ++i) {
            std::vector<unsigned char> bytes(kSaveBytes);
            for (std::size_t j = 0; j < bytes.size(); ++j)
                bytes[j] = static_cast<unsigned char>(j * 31 + static_cast<std::size_t>(i));
            const std::string name = "0A1B" + std::to_string(i);
            card.write_entry(name, bytes);
            files.push_back({name, bytes});
        }
        tovik::Vq3CardImage image = tovik::Vq3CardImage::format_new({});
        image.write_folder("BAQRVM-51830", files, {});
        image.replace_file_atomically(full_image);
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

void BM_OpenImageAndReadSaves(benchmark::State& state) {
    for (auto _ : state) {
        const tovik::Vq3CardImage image = tovik::Vq3CardImage::open(scratch().full_image);
        const auto files = image.read_folder("BAQRVM-51830");
        if (!files || files->size() != kSaves)
            state.SkipWithError("the save folder did not read back");
        benchmark::DoNotOptimize(files);
    }
}
BENCHMARK(BM_OpenImageAndReadSaves)->Unit(benchmark::kMillisecond);

void BM_MemcpyImage(benchmark::State& state) {
    std::vector<std::uint8_t> from(tovik::kStandardCardImageSize, 0x5A);
    std::vector<std::uint8_t> to(tovik::kStandardCardImageSize);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyImage)->Unit(benchmark::kMillisecond);

void BM_ExportIntoNewImage(benchmark::State& state) {
    tovik::CardCommand command;
    command.kind = tovik::CardCommand::Export;
    command.card_folder = scratch().card_folder;
    command.file = scratch().root / "export.vq3";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(command.file);
        state.ResumeTiming();
        std::ostringstream log;
        std::string summary;
        if (tovik::run_card_command(command, log, summary) != 0)
            state.SkipWithError(summary.c_str());
    }
}
BENCHMARK(BM_ExportIntoNewImage)->Unit(benchmark::kMillisecond);

void BM_PlainImageWrite(benchmark::State& state) {
    const std::vector<char> bytes(tovik::kStandardCardImageSize, 0x5A);
    const fs::path path = scratch().root / "plain.vq3";
    for (auto _ : state) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            state.SkipWithError("the plain write failed");
    }
}
BENCHMARK(BM_PlainImageWrite)->Unit(benchmark::kMillisecond);

}  // namespace
