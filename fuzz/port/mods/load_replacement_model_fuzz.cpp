// A mod's replacement of a character part as the figure builders load it
// (load_replacement_model), over any bytes: the model document with its
// buffer and image files beside it, the models/ entry of a Mod set published
// for the input, imported for the four-bone chain through the process-wide
// cache (emptied for each set) and its levels of detail built. A model the
// import cannot use is refused in the mods log and gives none; one it takes
// is cached, its triangles among its vertices, and its levels of detail as
// well.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// rigged and a static model whose files load.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz_model_files.h"
#include "fuzz_scratch_folder.h"
#include "levels_of_detail.h"
#include "model_overrides.h"

namespace {

const std::string kKey = "CHR/HEAD.HOG/FACE.SKM";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_load_replacement_model_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) tovik::fuzz::write_model_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::fuzz::ModelPieces pieces = tovik::fuzz::model_pieces({data, size});
    const auto& folder = tovik::fuzz::fresh_scratch_folder();
    const auto path = tovik::fuzz::write_model_files(folder, pieces, "face.glb");
    const auto set = tovik::fuzz::install_model_entry(folder, kKey, path);
    static const tovik::SkeletonDefinition skeleton = tovik::fuzz::chain_skeleton();
    tovik::mods::ModelReplacementState& state = tovik::mods::model_replacement_state();
    std::vector<tovik::mods::LodJob> jobs;
    std::shared_ptr<const tovik::gfx::ReplacementModel> model;
    {
        const std::lock_guard lock(state.mutex);
        tovik::mods::refresh_model_caches(state);
        model = tovik::mods::load_replacement_model(*set, state, skeleton, "MALE", kKey, jobs, "");
        // Asked again, the cache answers the same.
        if (tovik::mods::load_replacement_model(*set, state, skeleton, "MALE", kKey, jobs, "") != model)
            __builtin_trap();
    }
    tovik::mods::build_levels_of_detail(jobs);
    if (model) {
        for (const auto& triangle : model->triangles)
            for (const std::uint32_t corner : triangle)
                if (corner >= model->vertices.size()) __builtin_trap();
    }
    tovik::mods::install_mod_set(nullptr);
    return 0;
}
