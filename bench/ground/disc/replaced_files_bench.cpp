// The overlay's cost on the disc reader's path. A path a mod touches, asked
// again under the same set, beside a lookup in a std::map under a mutex (the
// least a remembered answer can cost); and `file` of a path no mod touches
// with a set active beside the same call on a disc-only image. The image is
// made by xorriso (skipped without it).

#include "data_overrides.h"
#include "disc_image.h"
#include "mod_set.h"
#include "replaced_files.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const tovik::DiscPath weapons = {"GAMEDATA", "COMMON", "WEAPONS.WDB"};
const tovik::DiscPath untouched = {"GAMEDATA", "COMMON", "STRINGS.DAT"};

// Version 4, one weapon record of 320 bytes keyed "Pistol".
std::vector<std::uint8_t> weapons_file() {
    std::vector<std::uint8_t> bytes(16 + 320, 0);
    bytes[0] = 4;
    bytes[4] = 1;
    const std::string key = "Pistol";
    std::copy(key.begin(), key.end(), bytes.begin() + 16 + 128);
    return bytes;
}

// A set of one mod with a weapon override and a few other entries, so the
// lookups search maps that are not empty.
std::shared_ptr<tovik::mods::ModSet> weapon_set() {
    auto set = std::make_shared<tovik::mods::ModSet>();
    set->mods.push_back({"ModA", "mods/ModA", {}, {}});
    const std::string ini = "[weapon Pistol]\nclip = 3\n";
    for (tovik::DataOverride& field : tovik::parse_data_overrides(
             std::vector<std::uint8_t>(ini.begin(), ini.end()), "data.ini")) {
        set->data_entries.push_back({std::move(field), "data.ini", &set->mods[0], {}});
    }
    set->data_files.insert("GAMEDATA/COMMON/WEAPONS.WDB");
    for (int i = 0; i < 32; ++i) {
        const std::string key = "GAMEDATA/L" + std::to_string(i) + "/DATA.HOG/MEMBER.BIN";
        set->file_entries[key] = {"files/x", &set->mods[0], {}};
        set->file_parents.insert("GAMEDATA/L" + std::to_string(i));
        set->file_parents.insert("GAMEDATA/L" + std::to_string(i) + "/DATA.HOG");
    }
    set->file_parents.insert("GAMEDATA");
    return set;
}

void BM_OverlayRememberedTouchedPath(benchmark::State& state) {
    const std::vector<std::uint8_t> file = weapons_file();
    std::istringstream stream(std::string(file.begin(), file.end()));
    tovik::DiscImage image(stream, file.size());
    const tovik::Extent disc{0, file.size()};
    tovik::mods::install_mod_set(weapon_set(), [](const std::string&) {});
    const tovik::mods::ModSet& set = *tovik::mods::active_mod_set();
    const tovik::Extent first = tovik::overlay_replaced_file(image, weapons, disc, set);
    if (first.offset < tovik::replaced_extent_base) {
        state.SkipWithError("the weapon file was not replaced");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::overlay_replaced_file(image, weapons, disc, set));
    }
    tovik::mods::install_mod_set(nullptr);
}
BENCHMARK(BM_OverlayRememberedTouchedPath);

void BM_MapLookupUnderMutex(benchmark::State& state) {
    std::mutex mutex;
    std::map<std::string, std::optional<tovik::Extent>, std::less<>> resolved;
    for (int i = 0; i < 32; ++i) {
        resolved["GAMEDATA/L" + std::to_string(i) + "/DATA.POP"] = std::nullopt;
    }
    resolved["GAMEDATA/COMMON/WEAPONS.WDB"] = tovik::Extent{tovik::replaced_extent_base, 336};
    const std::string key = "GAMEDATA/COMMON/WEAPONS.WDB";
    for (auto _ : state) {
        const std::lock_guard lock(mutex);
        benchmark::DoNotOptimize(resolved.find(key)->second);
    }
}
BENCHMARK(BM_MapLookupUnderMutex);

struct SmallIso {
    std::filesystem::path iso;
    bool made = false;
};

const SmallIso& small_iso() {
    static const SmallIso made = [] {
        SmallIso result;
        const auto dir = std::filesystem::temp_directory_path() / "tovik_replaced_files_bench";
        std::filesystem::create_directories(dir / "root/GAMEDATA/COMMON");
        std::ofstream(dir / "root/GAMEDATA/COMMON/STRINGS.DAT") << "strings";
        std::ofstream(dir / "root/GAMEDATA/COMMON/WEAPONS.WDB") << "weapons";
        result.iso = dir / "small.iso";
        const std::string command = "xorriso -as mkisofs -quiet -o '" + result.iso.string() +
                                    "' '" + (dir / "root").string() + "' >/dev/null 2>&1";
        result.made = std::system(command.c_str()) == 0;
        return result;
    }();
    return made;
}

void untouched_file(benchmark::State& state, bool disc_only) {
    const SmallIso& iso = small_iso();
    if (!iso.made) {
        state.SkipWithError("xorriso is needed for the image");
        return;
    }
    std::ifstream stream(iso.iso, std::ios::binary);
    tovik::DiscImage image(stream, std::filesystem::file_size(iso.iso));
    image.disc_only = disc_only;
    tovik::mods::install_mod_set(weapon_set(), [](const std::string&) {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.file(untouched));
    }
    tovik::mods::install_mod_set(nullptr);
}

void BM_UntouchedFileWithSet(benchmark::State& state) {
    untouched_file(state, false);
}
BENCHMARK(BM_UntouchedFileWithSet);

void BM_UntouchedFileDiscOnly(benchmark::State& state) {
    untouched_file(state, true);
}
BENCHMARK(BM_UntouchedFileDiscOnly);

}  // namespace
