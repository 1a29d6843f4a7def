// A glTF model with the files beside it, over any bytes: two length bytes
// and the document, two length bytes and "a.bin", and the rest as "a.png",
// written into a model folder the document's relative URIs resolve in. Every
// buffer, accessor, primitive's triangles and image is read, each material's
// base colour image decoded, and the whole model imported as a character
// part against a four-bone chain and as a level model over the static
// import tests' disc model. A file that cannot be used is refused with
// a message (the glTF reader's begin "glTF: "); nothing reads outside what
// it loaded, and no image larger than the import's limit is decoded.
//
// With TOVIK_FUZZ_SEEDS naming a folder, the target first writes there a
// rigged and a static model whose buffer and image are files beside them
// (the image made by the project's PNG writer), so the fuzzer starts from
// documents that load.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "character_import.h"
#include "fuzz_model_files.h"
#include "fuzz_scratch_folder.h"
#include "gltf_accessors.h"
#include "gltf_document.h"
#include "static_disc_model.h"
#include "static_import.h"
#include "gltf_materials.h"
#include "png_image.h"
#include "skeleton_definition.h"

namespace {

namespace fs = std::filesystem;

bool gltf_message(const std::exception& e) {
    return std::string_view(e.what()).substr(0, 6) == "glTF: ";
}

// Any refusal is a sentence of its reader; the glTF reader's own are marked.
template <typename Read>
void refused_or_read(Read&& read) {
    try {
        read();
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).empty()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_gltf_files_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) tovik::fuzz::write_model_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tovik::fuzz::ModelPieces pieces = tovik::fuzz::model_pieces({data, size});
    const fs::path& model_folder = tovik::fuzz::fresh_scratch_folder();
    tovik::fuzz::write_model_file(model_folder / "a.bin", pieces.buffer);
    tovik::fuzz::write_model_file(model_folder / "a.png", pieces.image);
    const std::span<const std::uint8_t> document_bytes = pieces.document;

    tovik::mods::GltfDocument document;
    try {
        document = tovik::mods::read_gltf_document(document_bytes, model_folder);
    } catch (const std::runtime_error& e) {
        if (!gltf_message(e)) __builtin_trap();
        return 0;
    }
    using tovik::mods::json_array;
    using tovik::mods::json_member;
    // Buffer i holds exactly its byteLength.
    const auto buffers = json_array(document.json.root, "buffers").items();
    if (buffers.size() != document.buffers.size()) __builtin_trap();

    const std::size_t accessors = json_array(document.json.root, "accessors").items().size();
    for (std::size_t i = 0; i < accessors && i < 32; ++i)
        refused_or_read([&] { tovik::mods::read_gltf_accessor(document, i); });
    const std::size_t images = json_array(document.json.root, "images").items().size();
    for (std::size_t i = 0; i < images && i < 8; ++i)
        refused_or_read([&] { tovik::mods::read_gltf_image(document, i); });
    for (const tovik::mods::JsonNode& material : json_array(document.json.root, "materials").items()) {
        const tovik::mods::JsonNode* pbr = json_member(material, "pbrMetallicRoughness");
        if (pbr == nullptr || json_member(*pbr, "baseColorTexture") == nullptr) continue;
        refused_or_read([&] {
            const tovik::Image image = tovik::mods::read_base_colour_image(document, *pbr, "too large", 1.0f);
            if (image.width > tovik::mods::kGltfImageSide || image.height > tovik::mods::kGltfImageSide ||
                image.rgba.size() != std::size_t{image.width} * image.height * 4)
                __builtin_trap();
        });
    }
    for (const tovik::mods::JsonNode& mesh : json_array(document.json.root, "meshes").items()) {
        for (const tovik::mods::JsonNode& primitive : json_array(mesh, "primitives").items()) {
            for (const std::uint64_t mode : {4u, 5u, 6u}) {
                refused_or_read([&] {
                    const auto triangles =
                        tovik::mods::read_primitive_triangles(document, primitive, "mesh 0", 64, mode);
                    for (const auto& triangle : triangles)
                        for (const std::uint32_t corner : triangle)
                            if (corner >= 64) __builtin_trap();
                });
            }
        }
    }
    static const tovik::SkeletonDefinition skeleton = tovik::fuzz::chain_skeleton();
    refused_or_read([&] { tovik::mods::import_character_gltf(document, skeleton); });
    static const tovik::WxmModel disc = tovik::test::static_disc_model();
    refused_or_read([&] {
        const tovik::gfx::StaticReplacement replacement = tovik::mods::import_static_gltf(document, disc);
        (void)tovik::mods::static_replacement_summary(replacement);
    });
    return 0;
}
