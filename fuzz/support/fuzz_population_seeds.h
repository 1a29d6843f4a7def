#pragma once
// The seeds of a target that reads a population file: with TOVIK_FUZZ_SEEDS
// naming a folder, the population files the format tests write (every
// section filled, and the required sections alone) are written there, so
// the fuzzer starts from files that load. Call from LLVMFuzzerInitialize.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "population.h"
#include "population_fixture.h"

namespace tovik::fuzz {

inline void write_population_seeds() {
    const char* folder = std::getenv("TOVIK_FUZZ_SEEDS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    const auto write = [folder](const char* name, Population population) {
        const std::vector<std::uint8_t> bytes = test::pop_file_of(population);
        std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    };
    write("rich.pop", test::rich_population());
    write("minimal.pop", test::minimal_population());
}

// The population of a fuzz input, or none when the population's own reader
// refuses it: those refusals are the population target's to find.
inline std::optional<Population> population_of(const std::uint8_t* data, std::size_t size) {
    try {
        return load_population(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

}  // namespace tovik::fuzz
