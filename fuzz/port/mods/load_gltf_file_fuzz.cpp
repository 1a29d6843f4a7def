// A mod's model file as the mods load it from disk (load_gltf_file), over
// any bytes: the document (glTF text or GLB, as the first piece's bytes
// are), its buffer file and its image file written into a folder its
// relative URIs resolve in, then every accessor and image of what loaded
// read. A file that cannot be used is refused with a "glTF: " message;
// nothing reads outside what it loaded.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// rigged and a static model whose files load.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "fuzz_model_files.h"
#include "fuzz_scratch_folder.h"
#include "gltf_accessors.h"
#include "gltf_document.h"

namespace {

bool gltf_message(const std::exception& e) {
    return std::string_view(e.what()).substr(0, 6) == "glTF: ";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_load_gltf_file_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) tovik::fuzz::write_model_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::fuzz::ModelPieces pieces = tovik::fuzz::model_pieces({data, size});
    const bool glb = pieces.document.size() >= 4 && pieces.document[0] == 'g' && pieces.document[1] == 'l';
    const auto path = tovik::fuzz::write_model_files(tovik::fuzz::fresh_scratch_folder(), pieces,
                                                     glb ? "model.glb" : "model.gltf");
    tovik::mods::GltfDocument document;
    try {
        document = tovik::mods::load_gltf_file(path);
    } catch (const std::runtime_error& e) {
        if (!gltf_message(e)) __builtin_trap();
        return 0;
    }
    if (tovik::mods::json_array(document.json.root, "buffers").items().size() != document.buffers.size())
        __builtin_trap();
    const std::size_t accessors = tovik::mods::json_array(document.json.root, "accessors").items().size();
    for (std::size_t i = 0; i < accessors && i < 32; ++i) {
        try {
            tovik::mods::read_gltf_accessor(document, i);
        } catch (const std::runtime_error& e) {
            if (std::string_view(e.what()).empty()) __builtin_trap();
        }
    }
    const std::size_t images = tovik::mods::json_array(document.json.root, "images").items().size();
    for (std::size_t i = 0; i < images && i < 8; ++i) {
        try {
            tovik::mods::read_gltf_image(document, i);
        } catch (const std::runtime_error& e) {
            if (std::string_view(e.what()).empty()) __builtin_trap();
        }
    }
    return 0;
}
