// The gun HOG loader over one gun HOG the fuzzer writes whole: read alone
// without textures, then through the library as an archive member, which
// also resolves its textures against the HOG's member table.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there gun
// HOGs the weapon model tests build (the .SKL text of parts and textures,
// the .GUN bone block, one .SKM mesh a part, TDX members), so the fuzzer
// starts inside the skeleton text and the part matching rather than at the
// member table.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

#include "gun_hog_fixture.h"

#include "gun_hog_loader.h"
#include "weapon_model_library.h"

namespace {

void write_seed(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    write_seed(folder / "one_part.hog", tovik::test::simple_gun_hog({{"BODY", "T"}}, {"T"}));
    write_seed(folder / "three_parts.hog",
               tovik::test::simple_gun_hog({{"BODY", "METAL"}, {"grip", "wood"}, {"SIGHT", "METAL"}},
                                           {"METAL", "WOOD"}, {{1, 2, 3}, {-1, 0.5f, 2}}));
    write_seed(folder / "no_textures.hog", tovik::test::simple_gun_hog({{"A", "NONE"}, {"B", "NONE"}}, {}));
    // Skeleton text with the characters the reader drops and a line past
    // its 16-byte rows.
    std::vector<std::uint8_t> skl = tovik::test::text_bytes(
        "HDR\r\n# $*\tHDR\r\nHDR\r\nHDR\r\nBODY\r\nA_VERY_LONG_TEXTURE_NAME\r\n\r\n");
    write_seed(folder / "skl_text.hog",
               tovik::test::make_gun_hog({{"GUN.SKL", skl}, {"GUN.GUN", tovik::test::gun_member({})},
                                          {"BODY.SKM", tovik::test::one_bone_skm(0, {{1, 2, 3}})}}));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> hog(data, data + size);
    try {
        tovik::GunModel model;
        tovik::init_gun_model(model, "FUZZ", 0, 0, 0, 0, 0, std::nullopt);
        const tovik::HogView view{hog.data(), static_cast<std::int64_t>(hog.size()), nullptr,
                                  false};
        (void)tovik::read_gun_hog(model, view, nullptr);
    } catch (const std::exception&) {
    }
    try {
        tovik::WeaponDatabase database;
        database.records.resize(1);
        database.records[0].bytes[0] = 'G';
        tovik::WeaponModelLibrary library(&database, {}, std::vector<std::uint8_t>(64, 0));
        tovik::WeaponModelArchive archive;
        archive.member_names = {"G"};
        archive.member_bytes = [&](std::uint64_t) { return hog; };
        archive.follow_on_bytes = [](std::uint64_t, std::uint64_t count) {
            return std::vector<std::uint8_t>(static_cast<std::size_t>(count % 4096), 0);
        };
        library.load_mission_archive_146040(archive);
    } catch (const std::exception&) {
    }
    return 0;
}
