// The level's skies and lights over a population file the fuzzer writes
// whole, through the level's own loader rather than the SKY section reader
// alone: the SKY records grouped into skies, the PNT, DIR and ENV sections
// made into the level's lights, each environment matched to the sky of its
// category and that sky built from the level's DATA.HOG on a made-up disc
// (which holds no sky models, so a sky that is built is refused for its
// missing archive), and the sky the current environment draws chosen. A
// population the loader cannot use is refused with one sentence of the sky,
// the lights or the disc; nothing else may leave.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there the
// population files the format tests write, so the fuzzer starts from files
// that load.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_population_seeds.h"
#include "fuzz_scratch_folder.h"
#include "iso_fixture.h"
#include "level_load.h"
#include "level_sky.h"
#include "population.h"

namespace {

std::unique_ptr<tovik::disc_test::OpenImage>& disc() {
    static std::unique_ptr<tovik::disc_test::OpenImage> image;
    return image;
}

bool sky_load_refusal(const std::runtime_error& e) {
    const std::string_view text = e.what();
    for (const std::string_view known : {"SKY: ", "Skybox", "003bbdc0: ", "001c5e50: ",
                                         "HOG member not found: ", "level lights: "})
        if (text.starts_with(known)) return true;
    std::fprintf(stderr, "unexpected refusal: %s\n", e.what());
    return false;
}

// The format tests' rich population with a SKY section after it: the sky
// of its environment's category 1 (group 0, whose last layer's tag 1 makes
// its key) over a box layer, and one sky no environment names.
std::vector<std::uint8_t> population_with_skies() {
    tovik::Population rich = tovik::test::rich_population();
    std::vector<std::uint8_t> bytes = tovik::test::pop_file_of(rich);
    const auto word = [&bytes](std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    const std::uint32_t layers[][2] = {{0, 0x11}, {0, 0x01}, {1, 0x10}, {1, 0x04}};  // group, tag
    bytes.insert(bytes.end(), {'S', 'K', 'Y', ':'});
    word(4);
    for (const auto& [group, tag] : layers) {
        word(group);
        word(tag);
        bytes.insert(bytes.end(), {'S', 'K', 'Y', static_cast<std::uint8_t>('A' + tag % 26), '.',
                                   'W', 'X', 'M', 0, 0, 0, 0});
        for (const float value : {0.01f, -0.02f, 0.5f}) word(std::bit_cast<std::uint32_t>(value));
        word(tag & 1);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::write_population_seeds();
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) {
        const std::vector<std::uint8_t> bytes = population_with_skies();
        std::ofstream(std::filesystem::path(folder) / "rich_sky.pop", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    // A disc whose level folder holds a DATA.HOG without sky models, made
    // in the run's scratch folder (removed when the run ends).
    tovik::fuzz::make_scratch_folder("tovik_level_sky_load_fuzz");
    const std::filesystem::path iso = tovik::disc_test::make_iso(
        tovik::fuzz::fresh_scratch_folder(), "sky",
        {{"GAMEDATA/FUZZ/DATA.HOG", tovik::disc_test::make_hog({{"EMPTY.TXT", {'x'}}})}});
    disc() = std::make_unique<tovik::disc_test::OpenImage>(iso);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<tovik::Population> loaded = tovik::fuzz::population_of(data, size);
    if (!loaded) return 0;
    tovik::play::LevelPopulation population;
    population.bytes.assign(data, data + size);
    population.population = std::move(*loaded);
    std::ostringstream out;
    try {
        tovik::play::LevelContainers containers;
        const tovik::play::LevelSky sky = tovik::play::load_level_sky(
            disc()->image, "FUZZ", population, (data[0] & 1) != 0, containers, out);
        if (sky.environment_drawables.size() != sky.lights.environments.size()) __builtin_trap();
        for (const auto& drawable : sky.environment_drawables)
            if (drawable && *drawable >= sky.drawables.size()) __builtin_trap();
    } catch (const std::runtime_error& e) {
        if (!sky_load_refusal(e)) __builtin_trap();
    }
    return 0;
}
