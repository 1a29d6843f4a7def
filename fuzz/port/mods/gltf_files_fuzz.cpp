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
// model whose buffer and image are files beside it (the image made by the
// project's PNG writer), so the fuzzer starts from a document that loads.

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
using Bytes = std::vector<std::uint8_t>;

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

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

void put_u16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void write_seeds(const fs::path& folder) {
    fs::create_directories(folder);
    // One triangle on bones 0 and 1, positions then indices then the
    // joints and weights, in the buffer file.
    Bytes bin;
    const float positions[] = {0, 1, 0, 0, 2, 0, 0.5f, 2, 0};
    const std::uint16_t indices[] = {0, 1, 2, 0};
    const std::uint8_t joints[] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float weights[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (const auto& [data, size] : {std::pair{static_cast<const void*>(positions), sizeof positions},
                                     std::pair{static_cast<const void*>(indices), sizeof indices},
                                     std::pair{static_cast<const void*>(joints), sizeof joints},
                                     std::pair{static_cast<const void*>(weights), sizeof weights}}) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        bin.insert(bin.end(), bytes, bytes + size);
    }
    tovik::Image image;
    image.width = 2;
    image.height = 2;
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const Bytes png = tovik::write_png(image);
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"uri":"a.bin","byteLength":)" + std::to_string(bin.size()) +
        R"(}],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6},)"
        R"({"buffer":0,"byteOffset":44,"byteLength":12},{"buffer":0,"byteOffset":56,"byteLength":48}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,1,0],"max":[0.5,2,0]},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":2,"componentType":5121,"count":3,"type":"VEC4"},)"
        R"({"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"}],)"
        R"("images":[{"uri":"a.png"}],"textures":[{"source":0}],)"
        R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0},"baseColorFactor":[1,0.5,1,1]}}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"JOINTS_0":2,"WEIGHTS_0":3},"indices":1,"material":0}]}],)"
        R"("nodes":[{"name":"bone_00","children":[1,3]},{"name":"bone_01","translation":[0,1,0],"children":[2]},)"
        R"({"name":"bone_02","translation":[0.5,0,0]},{"name":"bone_03","translation":[-0.5,0,0]},)"
        R"({"name":"body","mesh":0,"skin":0}],"skins":[{"joints":[0,1,2,3]}],"scenes":[{"nodes":[0,4]}]})";
    Bytes seed;
    put_u16(seed, json.size());
    seed.insert(seed.end(), json.begin(), json.end());
    put_u16(seed, bin.size());
    seed.insert(seed.end(), bin.begin(), bin.end());
    seed.insert(seed.end(), png.begin(), png.end());
    write_file(folder / "model-with-files", seed);
}

tovik::SkeletonDefinition chain_skeleton() {
    tovik::SkeletonDefinition skeleton;
    const float offsets[4][3] = {{0, 0, 1}, {0, 0, 1}, {0.5f, 0, 0}, {-0.5f, 0, 0}};
    const int parents[4] = {-1, 0, 1, 0};
    for (int b = 0; b < 4; ++b) {
        tovik::SkeletonNode node;
        node.parent = parents[b];
        for (int a = 0; a < 3; ++a) node.offset[a] = offsets[b][a];
        skeleton.nodes.push_back(node);
    }
    return skeleton;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tovik::fuzz::make_scratch_folder("tovik_gltf_files_fuzz");
    if (const char* folder = std::getenv("TOVIK_FUZZ_SEEDS")) write_seeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    const auto take = [&input]() {
        if (input.size() < 2) return std::span<const std::uint8_t>{};
        const std::size_t n = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
        const std::span<const std::uint8_t> piece = input.subspan(2, n);
        input = input.subspan(2 + n);
        return piece;
    };
    const std::span<const std::uint8_t> document_bytes = take();
    const std::span<const std::uint8_t> buffer_file = take();
    const fs::path& model_folder = tovik::fuzz::fresh_scratch_folder();
    write_file(model_folder / "a.bin", buffer_file);
    write_file(model_folder / "a.png", input);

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
    static const tovik::SkeletonDefinition skeleton = chain_skeleton();
    refused_or_read([&] { tovik::mods::import_character_gltf(document, skeleton); });
    static const tovik::WxmModel disc = tovik::test::static_disc_model();
    refused_or_read([&] {
        const tovik::gfx::StaticReplacement replacement = tovik::mods::import_static_gltf(document, disc);
        (void)tovik::mods::static_replacement_summary(replacement);
    });
    return 0;
}
