// The launcher's two disc image checks against their peers: the remembered
// image (the candidate's record from the file system and VerifiedImage's
// match) beside a bare stat() of the image, and the forced SHA-256 of a 1 GiB
// image beside `sha256sum` of the same file. The image is a sparse file, so
// both sides read the page cache only.

#include "launcher_report.h"
#include "sha256.h"
#include "verified_image.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t gib = std::uint64_t{1} << 30;

const fs::path& sparse_image() {
    static const fs::path path = [] {
        const fs::path p = fs::temp_directory_path() / "tovik_launcher_bench_1gib.iso";
        { std::ofstream create(p, std::ios::binary | std::ios::trunc); }
        fs::resize_file(p, gib);
        std::ifstream warm(p, std::ios::binary);
        std::vector<char> buffer(1 << 20);
        while (warm.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
        return p;
    }();
    return path;
}

// What the launcher does before it may skip the hash.
tovik::VerifiedImage candidate_record(const fs::path& image, const std::string& digest) {
    tovik::VerifiedImage record;
    record.path = tovik::launcher::to_utf8(fs::absolute(image).lexically_normal());
    record.size = fs::file_size(image);
    record.write_time =
        static_cast<std::int64_t>(fs::last_write_time(image).time_since_epoch().count());
    record.digest = digest;
    return record;
}

void BM_RememberedImageCheck(benchmark::State& state) {
    const fs::path& image = sparse_image();
    const std::string digest(64, 'a');
    const std::optional<tovik::VerifiedImage> stored = candidate_record(image, digest);
    for (auto _ : state) {
        const bool matches =
            tovik::VerifiedImage::matches(stored, candidate_record(image, digest), digest);
        if (!matches) {
            throw std::runtime_error("the remembered image did not match");
        }
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_RememberedImageCheck);

void BM_BareStatPeer(benchmark::State& state) {
    const std::string image = sparse_image().string();
    for (auto _ : state) {
        struct stat status {};
        benchmark::DoNotOptimize(::stat(image.c_str(), &status));
    }
}
BENCHMARK(BM_BareStatPeer);

void BM_ForcedImageHash(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream stream(sparse_image(), std::ios::binary);
        benchmark::DoNotOptimize(tovik::sha256_hex(stream));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}
BENCHMARK(BM_ForcedImageHash)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sha256sumPeer(benchmark::State& state) {
    const std::string command = "sha256sum '" + sparse_image().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("sha256sum failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}
BENCHMARK(BM_Sha256sumPeer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
