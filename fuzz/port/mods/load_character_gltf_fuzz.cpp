// A mod's character part as the mods load it from disk
// (load_character_gltf), over any bytes: the document, its buffer file and
// its image file written into one folder, imported rigged to a four-bone
// chain. A file the import cannot use is refused with one sentence; what it
// takes keeps within the import's limits: no more vertices, morph shapes or
// image side than it allows, every triangle's corners among the vertices and
// every influence on a bone of the skeleton.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// rigged and a static model whose files load.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "character_import.h"
#include "fuzz_model_files.h"
#include "fuzz_scratch_folder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_load_character_gltf_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) tovik::fuzz::write_model_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::fuzz::ModelPieces pieces = tovik::fuzz::model_pieces({data, size});
    const auto path = tovik::fuzz::write_model_files(tovik::fuzz::fresh_scratch_folder(), pieces, "part.gltf");
    static const tovik::SkeletonDefinition skeleton = tovik::fuzz::chain_skeleton();
    try {
        const tovik::gfx::ReplacementModel model = tovik::mods::load_character_gltf(path, skeleton);
        if (model.vertices.size() > tovik::mods::kReplacementVertexLimit ||
            model.shapes.size() > tovik::mods::kMorphShapeLimit)
            __builtin_trap();
        if (model.image && (model.image->width > tovik::mods::kReplacementImageSide ||
                            model.image->height > tovik::mods::kReplacementImageSide))
            __builtin_trap();
        for (const auto& triangle : model.triangles)
            for (const std::uint32_t corner : triangle)
                if (corner >= model.vertices.size()) __builtin_trap();
        for (const tovik::gfx::ReplacementVertex& vertex : model.vertices) {
            if (vertex.influences > 8) __builtin_trap();
            for (std::uint8_t i = 0; i < vertex.influences; ++i)
                if (vertex.bones[i] >= skeleton.nodes.size()) __builtin_trap();
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
