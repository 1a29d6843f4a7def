// A mod's replacement of a level model as the renderers load it
// (load_static_replacement), over any bytes: the model document with its
// buffer and image files beside it, the models/ entry of a Mod set published
// for the input, imported over the static import tests' disc model once per
// set. A model the import cannot use is refused in the mods log and the
// disc's is drawn; one it takes is cached for the set, its triangles among
// its vertices.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// rigged and a static model whose files load.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_model_files.h"
#include "fuzz_scratch_folder.h"
#include "static_disc_model.h"
#include "static_overrides.h"

namespace {

const std::string kKey = "LEVEL/A.HOG/ROOM.WXM";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_load_static_replacement_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) tovik::fuzz::write_model_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::fuzz::ModelPieces pieces = tovik::fuzz::model_pieces({data, size});
    const auto& folder = tovik::fuzz::fresh_scratch_folder();
    const auto path = tovik::fuzz::write_model_files(folder, pieces, "room.gltf");
    tovik::fuzz::install_model_entry(folder, kKey, path);
    static const tovik::WxmModel disc = tovik::test::static_disc_model();
    const auto replacement = tovik::mods::load_static_replacement(kKey, disc);
    if (tovik::mods::load_static_replacement(kKey, disc) != replacement) __builtin_trap();
    if (replacement) {
        for (const std::uint32_t corner : replacement->mesh.indices)
            if (corner >= replacement->mesh.vertices.size()) __builtin_trap();
    }
    tovik::mods::install_mod_set(nullptr);
    return 0;
}
