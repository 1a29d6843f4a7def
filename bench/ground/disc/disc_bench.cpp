// Reading a 1 GiB image end to end through DiscImage beside `cat > /dev/null`
// of the same file, and SHA-256 of 1 GiB beside OpenSSL's SHA-256 in the same
// run. The image is a sparse file, so both readers see the page cache only.

#include "disc_image.h"
#include "sha256.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::size_t chunk = 64u << 20;  // hashed 16 times for 1 GiB

const std::filesystem::path& sparse_image() {
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "tovik_disc_bench_1gib.iso";
        { std::ofstream create(p, std::ios::binary | std::ios::trunc); }
        std::filesystem::resize_file(p, gib);
        // One pass fills the page cache, so the first benchmark does not pay for it.
        std::ifstream warm(p, std::ios::binary);
        std::vector<char> buffer(1 << 20);
        while (warm.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
        }
        return p;
    }();
    return path;
}

const std::vector<std::uint8_t>& chunk_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> b(chunk);
        std::uint32_t x = 12345;
        for (auto& v : b) {
            x = x * 1664525u + 1013904223u;
            v = static_cast<std::uint8_t>(x >> 24);
        }
        return b;
    }();
    return bytes;
}

// The argument is the size of each read: the largest one allowed, and the
// size of a typical archive member.
void BM_DiscImageReadWholeImage(benchmark::State& state) {
    const auto& path = sparse_image();
    const auto piece = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        std::ifstream stream(path, std::ios::binary);
        tovik::DiscImage image(stream, gib);
        for (std::uint64_t at = 0; at < gib; at += piece) {
            benchmark::DoNotOptimize(image.read({at, piece}).data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}
BENCHMARK(BM_DiscImageReadWholeImage)
    ->Arg(static_cast<std::int64_t>(tovik::max_disc_read))
    ->Arg(256 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// An outside tool run over the whole image, its output discarded.
void run_tool_over_image(benchmark::State& state, const std::string& tool) {
    const std::string command = tool + " '" + sparse_image().string() + "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError((tool + " failed").c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}

void BM_CatWholeImage(benchmark::State& state) { run_tool_over_image(state, "cat"); }
BENCHMARK(BM_CatWholeImage)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void sha256_ours(benchmark::State& state, tovik::Sha256Engine engine) {
    if (!tovik::sha256_engine_available(engine)) {
        state.SkipWithError("engine not available on this processor");
        return;
    }
    const auto& bytes = chunk_bytes();
    for (auto _ : state) {
        tovik::Sha256 hash(engine);
        for (std::uint64_t done = 0; done < gib; done += chunk) {
            hash.update(bytes);
        }
        benchmark::DoNotOptimize(hash.finish());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}

void BM_Sha256Ours(benchmark::State& state) { sha256_ours(state, tovik::sha256_best_engine()); }
BENCHMARK(BM_Sha256Ours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_Sha256OursPortable(benchmark::State& state) { sha256_ours(state, tovik::Sha256Engine::portable); }
BENCHMARK(BM_Sha256OursPortable)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Sha256OpenSsl(benchmark::State& state) {
    const auto& bytes = chunk_bytes();
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
        for (std::uint64_t done = 0; done < gib; done += chunk) {
            EVP_DigestUpdate(ctx, bytes.data(), bytes.size());
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(ctx, digest, &length);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}
BENCHMARK(BM_Sha256OpenSsl)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The verification's own path: the whole image file through the stream form.
void BM_Sha256HexOfImageFile(benchmark::State& state) {
    const auto& path = sparse_image();
    for (auto _ : state) {
        std::ifstream stream(path, std::ios::binary);
        benchmark::DoNotOptimize(tovik::sha256_hex(stream));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gib));
}
BENCHMARK(BM_Sha256HexOfImageFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha256sumOfImageFile(benchmark::State& state) { run_tool_over_image(state, "sha256sum"); }
BENCHMARK(BM_Sha256sumOfImageFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
