// A mod's replacement of a gun's part as the weapon models load it
// (load_gun_model_overrides), over any bytes: the model document with its
// buffer and image files beside it is the models/ entry of the barrel of a
// gun HOG of the gun override tests' form (three part members, eleven bones)
// in a Mod set published for the input, loaded skinned to the gun's
// skeleton. A model the import cannot use is refused in the mods log and the
// gun's own part drawn; what is taken is the barrel alone, for the gun.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// rigged and a static model whose files load.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_model_files.h"
#include "fuzz_scratch_folder.h"
#include "gun_model.h"
#include "gun_overrides.h"
#include "hog_fixture.h"
#include "mod_resolve.h"

namespace {

const std::string kBarrel = "GAMEDATA/COMMON/WPNHOG.HOG/SMG.HOG/BARREL.SKM";

// The gun override tests' gun: parts 0..2 described in members BARREL.SKM,
// GRIP.SKM and (part 2) past every member, at both levels of detail, and
// eleven bones a quarter apart.
struct Gun {
    std::vector<std::uint8_t> hog =
        tovik::mods_test::make_hog({{"barrel.skm", std::vector<std::uint8_t>(64, 1)},
                                    {"GRIP.SKM", std::vector<std::uint8_t>(64, 2)},
                                    {"SIGHT.SKM", std::vector<std::uint8_t>(32, 3)}},
                                   16);
    tovik::GunModel model;

    Gun() {
        const auto members = tovik::mods::read_hog_index(hog);
        tovik::init_gun_model(model, "smg.hog", 1, 0, 0, 0, 0, std::nullopt);
        tovik::gun_store_byte(model, 0x40C, 3);
        for (std::uint32_t lod = 0; lod < 2; ++lod) {
            for (std::uint32_t p = 0; p < 3; ++p) {
                const std::size_t r = 0x2C0 + 0x80 * lod + 0x10 * p;
                const auto descriptors =
                    static_cast<std::uint32_t>(p == 2 ? hog.size() + 100 : members[p].offset + 4);
                tovik::gun_store_u32(model, r, descriptors + 16);
                tovik::gun_store_u32(model, r + 4, 0x01000002);
                tovik::gun_store_u32(model, r + 8, descriptors);
            }
            tovik::gun_store_u16(model, 0x3C0 + 16 * lod, static_cast<std::uint16_t>(7 + lod));
        }
        for (std::size_t i = 0; i <= 10; ++i) {
            tovik::gun_store_float(model, 0x150 + 0x20 * i, 0.0f);
            tovik::gun_store_float(model, 0x154 + 0x20 * i, i == 0 ? 0.0f : 0.25f);
            tovik::gun_store_float(model, 0x158 + 0x20 * i, 0.0f);
            if (i > 0) tovik::gun_store_u32(model, 0x15C + 0x20 * i, i == 1 || i == 4 ? 0u : 1u);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_load_gun_model_overrides_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) tovik::fuzz::write_model_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Gun gun;
    const tovik::fuzz::ModelPieces pieces = tovik::fuzz::model_pieces({data, size});
    const auto& folder = tovik::fuzz::fresh_scratch_folder();
    const auto path = tovik::fuzz::write_model_files(folder, pieces, "barrel.glb");
    tovik::fuzz::install_model_entry(folder, kBarrel, path);
    const auto overrides = tovik::mods::load_gun_model_overrides(gun.model, gun.hog, "");
    if (overrides) {
        if (overrides->gun != "SMG") __builtin_trap();
        for (const auto& level : overrides->models)
            for (std::size_t part = 1; part < level.size(); ++part)
                if (level[part] != nullptr) __builtin_trap();
    }
    tovik::mods::install_mod_set(nullptr);
    return 0;
}
