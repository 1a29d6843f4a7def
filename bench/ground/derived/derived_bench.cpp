// The derived-data cache check against bare `stat` of its five files, and the
// constructor machine against a flat decode-and-switch loop over the same
// instruction words. Goals: the check within 2x of the stats, the machine
// within 5x of the flat loop; both graph manifests of builders that run near
// their budget within 10x of the flat loop over as many instructions.

#include "constructor_machine.h"
#include "derived_data.h"
#include "graph_manifest_writer.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::derived;

fs::path cache_folder() {
    static const fs::path folder = [] {
        const fs::path path =
            fs::temp_directory_path() / ("tovik_derived_bench_" + std::to_string(::getpid()));
        return path;
    }();
    return folder;
}

DiscIdentity bench_identity() {
    return DiscIdentity{std::string(64, 'a'), "QRVM_518.30", std::string(64, 'b'), 1};
}

void BM_DerivedDataCurrent(benchmark::State& state) {
    const DerivedDataPaths paths = write_derived_data(
        cache_folder(), DerivedTexts{"g\n", "f\n", "a\n", "n\n"}, bench_identity());
    const DiscIdentity identity = bench_identity();
    for (auto _ : state) {
        const bool current = derived_data_current(paths, identity);
        if (!current) {
            state.SkipWithError("the cache is not current");
            break;
        }
        benchmark::DoNotOptimize(current);
    }
    fs::remove_all(cache_folder());
}
BENCHMARK(BM_DerivedDataCurrent);

void BM_StatOfFiveFiles(benchmark::State& state) {
    const DerivedDataPaths paths = write_derived_data(
        cache_folder(), DerivedTexts{"g\n", "f\n", "a\n", "n\n"}, bench_identity());
    const std::array<std::string, 5> names = {
        paths.graph.string(), paths.female_graph.string(), paths.actor_tuning.string(),
        paths.navigation_tuning.string(), (cache_folder() / "derived.stamp").string()};
    for (auto _ : state) {
        for (const std::string& name : names) {
            struct stat info {};
            benchmark::DoNotOptimize(::stat(name.c_str(), &info));
        }
    }
    fs::remove_all(cache_folder());
}
BENCHMARK(BM_StatOfFiveFiles);

// addu v0, zero, zero; loop: addiu v0, v0, 3; addiu a0, a0, -1; bne a0, zero,
// loop; nop; jr ra; nop. With a0 = 25000 it runs 100003 instructions.
constexpr std::uint32_t code_address = 0x00100000;
const std::vector<std::uint32_t> loop_words = {0x00001021, 0x24420003, 0x2484FFFF, 0x1480FFFD,
                                               0x00000000, 0x03E00008, 0x00000000};
constexpr std::uint32_t loop_rounds = 25000;
constexpr std::uint32_t loop_instructions = 1 + 4 * loop_rounds + 2;

void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A minimal executable: the header, one loadable segment, the code.
std::vector<std::uint8_t> loop_executable() {
    std::vector<std::uint8_t> bytes(84 + loop_words.size() * 4, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    put32(bytes, 28, 52);  // program header table
    bytes[42] = 32;        // entry size
    bytes[44] = 1;         // one entry
    put32(bytes, 52, 1);
    put32(bytes, 56, 84);
    put32(bytes, 60, code_address);
    put32(bytes, 68, static_cast<std::uint32_t>(loop_words.size() * 4));
    for (std::size_t i = 0; i < loop_words.size(); ++i) {
        put32(bytes, 84 + 4 * i, loop_words[i]);
    }
    return bytes;
}

void BM_MachineRun(benchmark::State& state) {
    const ElfImage image(loop_executable());
    for (auto _ : state) {
        Machine machine(image, {}, std::make_shared<MachineStack>());
        const std::uint32_t count = machine.run(code_address, loop_rounds, 200000);
        if (count != loop_instructions || machine.gpr(2) != 3 * loop_rounds) {
            state.SkipWithError("the machine ran the loop wrongly");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * loop_instructions);
}
BENCHMARK(BM_MachineRun);

// The same words through a plain interpreter: no known flags, no checks.
std::uint32_t flat_run(const std::vector<std::uint32_t>& words, std::uint32_t a0) {
    std::array<std::uint32_t, 32> r{};
    r[4] = a0;
    r[31] = 0xFFFFFFFF;
    std::uint32_t pc = 0;
    std::uint32_t count = 0;
    for (;;) {
        const std::uint32_t word = words[pc];
        const auto simm = static_cast<std::uint32_t>(static_cast<std::int16_t>(word & 0xFFFF));
        const unsigned rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
        ++count;
        switch (word >> 26) {
            case 0:
                if (word == 0x03E00008) {
                    return count + 1;
                }
                if ((word & 63) == 33) {
                    r[rd] = r[rs] + r[rt];
                }
                ++pc;
                break;
            case 9:
                r[rt] = r[rs] + simm;
                ++pc;
                break;
            case 5:
                ++count;
                pc = r[rs] != r[rt] ? pc + 1 + simm : pc + 2;
                break;
            default:
                throw std::runtime_error("unexpected word");
        }
        r[0] = 0;
    }
}

void BM_FlatSwitchLoop(benchmark::State& state) {
    std::vector<std::uint32_t> words = loop_words;
    for (auto _ : state) {
        benchmark::DoNotOptimize(words.data());
        const std::uint32_t count = flat_run(words, loop_rounds);
        if (count != loop_instructions) {
            state.SkipWithError("the flat loop ran the words wrongly");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * loop_instructions);
}
BENCHMARK(BM_FlatSwitchLoop);

// An executable of loadable segments, each a run of words at an address.
std::vector<std::uint8_t> segments_executable(
    const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& segments) {
    const std::size_t table = 52;
    std::size_t data = table + 32 * segments.size();
    std::vector<std::uint8_t> bytes(data, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    put32(bytes, 28, static_cast<std::uint32_t>(table));
    bytes[42] = 32;
    bytes[44] = static_cast<std::uint8_t>(segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const auto& [address, words] = segments[i];
        const std::size_t header = table + 32 * i;
        put32(bytes, header, 1);
        put32(bytes, header + 4, static_cast<std::uint32_t>(bytes.size()));
        put32(bytes, header + 8, address);
        put32(bytes, header + 16, static_cast<std::uint32_t>(words.size() * 4));
        for (const std::uint32_t word : words) {
            bytes.resize(bytes.size() + 4);
            put32(bytes, bytes.size() - 4, word);
        }
    }
    return bytes;
}

// Seventeen builders that each make 11000 pairs through the pair hook, 99006
// instructions apiece (the budget is 100000), and the dispatcher calling them:
//   addiu sp, sp, -16; sw ra, 0(sp); addiu s0, zero, 11000
//   loop: lui t0, 0x3f80; mtc1 t0, f12; mtc1 t0, f13; lui a0, 0x6000;
//         jal 0x1f4460; nop; addiu s0, s0, -1; bne s0, zero, loop; nop
//   lw ra, 0(sp); jr ra; addiu sp, sp, 16
constexpr std::uint32_t builder_base = 0x00110000;
constexpr std::uint32_t builder_stride = 0x40;
constexpr std::uint32_t builder_rounds = 11000;
constexpr std::uint32_t builder_instructions = 3 + 9 * builder_rounds + 3;
constexpr int builder_count = 17;

std::vector<std::uint8_t> busy_graph_executable() {
    std::vector<std::uint32_t> builders;
    for (int i = 0; i < builder_count; ++i) {
        const std::vector<std::uint32_t> words = {0x27BDFFF0,
                                                  0xAFBF0000,
                                                  0x24100000 | builder_rounds,
                                                  0x3C083F80,
                                                  0x44886000,
                                                  0x44886800,
                                                  0x3C046000,
                                                  0x0C000000 | (0x1F4460 >> 2),
                                                  0x00000000,
                                                  0x2610FFFF,
                                                  0x1600FFF8,
                                                  0x00000000,
                                                  0x8FBF0000,
                                                  0x03E00008,
                                                  0x27BD0010};
        builders.insert(builders.end(), words.begin(), words.end());
        builders.resize((i + 1) * builder_stride / 4, 0);
    }
    std::vector<std::uint32_t> dispatcher = {0x27BDFFF0, 0xAFBF0000};
    for (int i = 0; i < builder_count; ++i) {
        dispatcher.push_back(0x0C000000 | ((builder_base + builder_stride * i) >> 2));
        dispatcher.push_back(0);
    }
    dispatcher.push_back(0x8FBF0000);
    dispatcher.push_back(0x03E00008);
    dispatcher.push_back(0x27BD0010);
    return segments_executable({{builder_base, builders}, {0x1EFB60, dispatcher}});
}

void BM_BothGraphManifests(benchmark::State& state) {
    const ElfImage image(busy_graph_executable());
    const std::string list =
        "Identifier: SKA_NAME_LIST Version_number: 1 Default_crossfade_duration: 0.2\n"
        "File_name: walk WALK\n";
    const SkasMotionList motions = parse_skas(std::vector<std::uint8_t>(list.begin(), list.end()));
    const std::vector<ClipInfo> clips = {ClipInfo{"WALK.ska", 1.0, false}};
    const ManifestProvenance provenance{std::string(64, 'a'), std::string(64, 'b'),
                                        std::string(64, 'c')};
    for (auto _ : state) {
        for (const char* source : {"MALE.SKAS", "FEMALE.SKAS"}) {
            const std::string text = graph_manifest_text(image, motions, clips, provenance, source);
            benchmark::DoNotOptimize(text.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * builder_count * builder_instructions);
}
BENCHMARK(BM_BothGraphManifests)->Unit(benchmark::kMillisecond);

// The flat loop over as many instructions as both manifests run.
void BM_FlatSwitchLoopOfBothManifests(benchmark::State& state) {
    std::vector<std::uint32_t> words = loop_words;
    constexpr std::uint32_t total = 2 * builder_count * builder_instructions;
    constexpr std::uint32_t rounds = (total - 3) / 4;
    for (auto _ : state) {
        benchmark::DoNotOptimize(words.data());
        const std::uint32_t count = flat_run(words, rounds);
        if (count != 1 + 4 * rounds + 2) {
            state.SkipWithError("the flat loop ran the words wrongly");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * (1 + 4 * std::int64_t{rounds} + 2));
}
BENCHMARK(BM_FlatSwitchLoopOfBothManifests)->Unit(benchmark::kMillisecond);

}  // namespace
