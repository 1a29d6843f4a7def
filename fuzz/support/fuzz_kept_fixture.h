#pragma once
// What the targets that keep a fixture between inputs share: one fixture
// serves a run of 256 inputs (an input meets what the earlier ones left),
// TOVIK_FUZZ_FRESH=1 builds one for every input, to replay a finding
// alone; TOVIK_FUZZ_SHOW_REFUSALS=1 has the target print what it refused;
// TOVIK_FUZZ_SEEDS names the folder a target writes its seeds into.

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace tovik::fuzz {

template <class Fixture>
Fixture& kept_fixture() {
    static const bool fresh = std::getenv("TOVIK_FUZZ_FRESH") != nullptr;
    static std::unique_ptr<Fixture> kept;
    static int runs = 0;
    if (!kept || fresh || ++runs % 256 == 0) kept = std::make_unique<Fixture>();
    return *kept;
}

inline bool shows_refusals() {
    static const bool show = std::getenv("TOVIK_FUZZ_SHOW_REFUSALS") != nullptr;
    return show;
}

// Runs `write` on the seed folder when one is named (from
// LLVMFuzzerInitialize).
template <class Write>
void write_seeds_when_asked(Write write) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write(std::filesystem::path(folder));
}

}  // namespace tovik::fuzz
