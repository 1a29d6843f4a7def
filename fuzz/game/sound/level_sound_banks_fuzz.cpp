// The sound host's level bank loader over a level's SND.HOG the fuzzer writes
// whole: the HOG's member table read from a disc that holds it beside the
// sound module (laid out as the disc's own, its grain table, random table and
// reverb area sizes at their addresses), the level's four banks found by
// name and loaded into sound RAM, the bank commands run by the sync, then the
// level's sounds unloaded again. A HOG or bank the loader cannot take is
// refused with a sentence; nothing crashes or reads outside what it was given.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there
// SND.HOGs the sound host tests build (their tone, quiet and shell banks on
// sector boundaries, some of the four missing, members off the boundaries),
// so the fuzzer starts inside the banks rather than at the member table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image.h"
#include "game_sound_manager.h"
#include "plain_iso_writer.h"
#include "sound_host_fixture.h"
#include "sound_mixer.h"
#include "sound_trm_host.h"

namespace {

constexpr std::uint32_t kReadOnly = 0x1D830;  // the grain handler table
constexpr std::uint32_t kData = 0x1D9F0;      // the random index and table
constexpr std::uint32_t kReverbSizes = 0x1E1C8;

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A 32-bit little-endian ELF file with .rodata and .data at their addresses
// and its section name table last.
std::vector<std::uint8_t> sound_module() {
    std::vector<std::uint8_t> rodata;
    const std::map<std::uint32_t, std::uint32_t> grains = {{0, 0x5040},  {1, 0x4A08},  {2, 0x5DB0}, {3, 0x5048},
                                                           {4, 0x51C0},  {5, 0x593C},  {6, 0x52D0}, {7, 0x551C},
                                                           {8, 0x5A6C},  {9, 0x5ADC},  {10, 0x5100}, {11, 0x531C},
                                                           {21, 0x4A00}, {43, 0x5038}};
    for (std::uint32_t type = 0; type <= 43; ++type) put32(rodata, grains.contains(type) ? grains.at(type) : 0);
    std::vector<std::uint8_t> data;
    put16(data, 17);
    put16(data, 0);
    for (std::uint32_t i = 0; i < 250; ++i) put16(data, static_cast<std::uint16_t>((i * 40503 + 1) & 0xFFFF));
    data.resize(kReverbSizes - kData, 0);
    for (const std::uint32_t size :
         {0u, 0x6000u, 0x10000u, 0x18000u, 0x20000u, 0x28000u, 0x30000u, 0x38000u, 0x40000u, 0x48000u})
        put32(data, size);

    const std::string names = std::string("\0.rodata\0.data\0.shstrtab\0", 25);
    std::vector<std::uint8_t> file(52, 0);
    const auto rodata_at = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), rodata.begin(), rodata.end());
    const auto data_at = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), data.begin(), data.end());
    const auto names_at = static_cast<std::uint32_t>(file.size());
    file.insert(file.end(), names.begin(), names.end());
    while (file.size() % 4 != 0) file.push_back(0);
    const auto table = static_cast<std::uint32_t>(file.size());
    const auto section = [&](std::uint32_t name, std::uint32_t type, std::uint32_t address, std::uint32_t offset,
                             std::uint32_t size) {
        for (const std::uint32_t w : {name, type, 3u, address, offset, size, 0u, 0u, 4u, 0u}) put32(file, w);
    };
    file.resize(file.size() + 40, 0);  // the null section
    section(1, 1, kReadOnly, rodata_at, static_cast<std::uint32_t>(rodata.size()));
    section(9, 1, kData, data_at, static_cast<std::uint32_t>(data.size()));
    section(15, 3, 0, names_at, static_cast<std::uint32_t>(names.size()));
    const std::uint8_t ident[16] = {0x7f, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(file.data(), ident, sizeof ident);
    const auto at16 = [&](std::size_t at, std::uint16_t v) {
        file[at] = static_cast<std::uint8_t>(v);
        file[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    at16(16, 2);
    at16(18, 8);
    file[20] = 1;
    file[32] = static_cast<std::uint8_t>(table);
    file[33] = static_cast<std::uint8_t>(table >> 8);
    file[34] = static_cast<std::uint8_t>(table >> 16);
    at16(40, 52);
    at16(46, 40);
    at16(48, 4);
    at16(50, 3);
    return file;
}

void write_seed(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_seeds(const std::filesystem::path& folder) {
    namespace shost = tovik::shost_test;
    std::filesystem::create_directories(folder);
    write_seed(folder / "four_banks.hog", shost::make_aligned_hog({{"WEPS.BNK", shost::tone_bank()},
                                                                   {"ENVIRON.BNK", shost::quiet_bank("ENV", 2, 0x100)},
                                                                   {"VOX.BNK", shost::quiet_bank("VOX", 1, 0x40)},
                                                                   {"SHELL.BNK", shost::shell_bank()}}));
    write_seed(folder / "two_banks.hog", shost::make_aligned_hog({{"VOX.BNK", shost::quiet_bank("VOX", 3, 0x80)},
                                                                  {"SHELL.BNK", shost::shell_bank()}}));
    write_seed(folder / "off_boundary.hog",
               shost::make_sound_hog(0x800,
                                     {{"ENVIRON.BNK", shost::quiet_bank("ENV", 1, 0x40), 0x10},
                                      {"WEPS.BNK", shost::quiet_bank("WEPS", 2, 0x40), 0x900}},
                                     0x1000));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::uint8_t> module = sound_module();
    std::map<std::string, tovik::Extent> extents;
    const std::string image_bytes = [&] {
        const std::vector<std::uint8_t> iso = tovik::shost_test::write_plain_iso(
            {{"KMX/743NOMID.KMX", module}, {"GAMEDATA/TEST/SND.HOG", std::vector<std::uint8_t>(data, data + size)}},
            extents);
        return std::string(iso.begin(), iso.end());
    }();
    std::istringstream stream(image_bytes);
    tovik::DiscImage image(stream, image_bytes.size());
    tovik::audio::Mixer mixer;
    std::unique_ptr<tovik::SoundTrmHost> host;
    try {
        host = std::make_unique<tovik::SoundTrmHost>(image, tovik::SoundHostSettings{"TEST", 0, 15, 0}, mixer);
    } catch (const std::exception&) {
        __builtin_trap();  // the module is ours: the host must start on it
    }
    tovik::GameSoundManager manager(host.get());
    host->attach_manager(&manager);
    try {
        manager.initialize();
        manager.load_level_sounds();
        manager.unload_level_sounds();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    } catch (const std::out_of_range& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
