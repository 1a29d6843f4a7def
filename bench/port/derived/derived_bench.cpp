// The derived-data cache check against bare `stat` of its five files, and the
// constructor machine against a flat decode-and-switch loop over the same
// instruction words. Goals: the check within 2x of the stats, the machine
// within 5x of the flat loop.

#include "constructor_machine.h"
#include "derived_data.h"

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

// The process id in the name keeps two benchmark runs at the same time from writing to or deleting
// each other's folder.
fs::path cache_folder() {
    static const fs::path folder = [] {
        const fs::path path =
            fs::temp_directory_path() / ("tovik_derived_bench_" + std::to_string(::getpid()));
        return path;
    }();
    return folder;
}

// Each call builds an equal value, so the identity written with the cache matches the one it is
// checked against.
DiscIdentity bench_identity() {
    return DiscIdentity{std::string(64, 'a'), "QRVM_518.30", std::string(64, 'b'), 1};
}

// Writes the cache, then times only the check. The library may call this function several times,
// so each call makes the folder and removes it again.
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
    // The path strings are built before the loop so that the timing covers little besides the five
    // stat calls. The stamp is the fifth file.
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
// The branch offset 0xFFFD is -3 words, counted from the delay slot: the bne is word 3, its slot
// word 4, and 4 - 3 = 1 is the loop's first addiu.
const std::vector<std::uint32_t> loop_words = {0x00001021, 0x24420003, 0x2484FFFF, 0x1480FFFD,
                                               0x00000000, 0x03E00008, 0x00000000};
constexpr std::uint32_t loop_rounds = 25000;
// One addu, four words a round including the branch's delay slot, then jr and its own slot: 1 +
// 100,000 + 2 = 100,003.
constexpr std::uint32_t loop_instructions = 1 + 4 * loop_rounds + 2;

// Stores value in little-endian order whatever the host's own: 0x24420003 becomes 03 00 42 24. The
// four bytes must already exist in the vector.
void put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A minimal executable: the header, one loadable segment, the code.
std::vector<std::uint8_t> loop_executable() {
    // The 52-byte file header and one 32-byte program header put the code at offset 84; seven
    // words make 112 bytes in all.
    std::vector<std::uint8_t> bytes(84 + loop_words.size() * 4, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::copy(std::begin(ident), std::end(ident), bytes.begin());
    put32(bytes, 28, 52);  // program header table
    bytes[42] = 32;        // entry size
    bytes[44] = 1;         // one entry
    // The program header starts here: type 1 for loadable, then the code's file offset, its
    // address and, at 68, its size in the file.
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
        // A new machine each time starts from fresh state, so its construction and its stack's are
        // timed along with the run. The parsed image is shared.
        Machine machine(image, {}, std::make_shared<MachineStack>());
        const std::uint32_t count = machine.run(code_address, loop_rounds, 200000);
        // Register 2 is v0, which gains 3 a round and must end at 75,000. The check keeps a wrong
        // or shortened run from being reported as a fast one.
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
    // An index into words, not a byte address, so branch offsets are added without scaling.
    std::uint32_t pc = 0;
    std::uint32_t count = 0;
    for (;;) {
        const std::uint32_t word = words[pc];
        // Sign extension makes 0xFFFF into 0xFFFFFFFF, and adding that wraps around to subtract 1.
        const auto simm = static_cast<std::uint32_t>(static_cast<std::int16_t>(word & 0xFFFF));
        const unsigned rs = (word >> 21) & 31, rt = (word >> 16) & 31, rd = (word >> 11) & 31;
        ++count;
        switch (word >> 26) {
            case 0:
                if (word == 0x03E00008) {
                    // The extra one stands for the nop in the delay slot, which is counted but not
                    // executed.
                    return count + 1;
                }
                // Function 33 is addu. A nop, word 0, also lands in this case and only moves pc
                // on.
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
                // Counts the delay slot here and steps over it in both outcomes, which is correct
                // only because that slot holds a nop. From word 3, a taken branch goes to 3 + 1 -
                // 3 = 1, otherwise to 5, the jr.
                ++count;
                pc = r[rs] != r[rt] ? pc + 1 + simm : pc + 2;
                break;
            default:
                throw std::runtime_error("unexpected word");
        }
        // Register 0 must read as zero, even after an instruction that named it as its target.
        r[0] = 0;
    }
}

void BM_FlatSwitchLoop(benchmark::State& state) {
    std::vector<std::uint32_t> words = loop_words;
    for (auto _ : state) {
        // Makes the compiler assume the words are observed from outside, so it cannot work out the
        // run in advance.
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

}  // namespace
