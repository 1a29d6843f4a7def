// The gun HOG loader over one gun HOG the fuzzer writes whole: read alone
// without textures, then through the library as an archive member, which
// also resolves its textures against the HOG's member table.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "gun_hog_loader.h"
#include "weapon_model_library.h"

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
