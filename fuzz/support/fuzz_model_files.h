#pragma once
// What the mod model targets share: an input cut into a model document, the
// buffer file "a.bin" and the image file "a.png" beside it (two length bytes
// before each of the first two pieces, the rest the image), written into a
// folder; a four-bone chain skeleton to rig a character part to; a Mod set
// whose models/ entries are such files; and the seed a loadable model makes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "mod_set.h"
#include "png_image.h"
#include "skeleton_definition.h"

namespace tovik::fuzz {

struct ModelPieces {
    std::span<const std::uint8_t> document;
    std::span<const std::uint8_t> buffer;
    std::span<const std::uint8_t> image;
};

inline ModelPieces model_pieces(std::span<const std::uint8_t> input) {
    const auto take = [&input]() {
        if (input.size() < 2) return std::span<const std::uint8_t>{};
        const std::size_t n = std::min<std::size_t>(input[0] | input[1] << 8, input.size() - 2);
        const std::span<const std::uint8_t> piece = input.subspan(2, n);
        input = input.subspan(2 + n);
        return piece;
    };
    ModelPieces pieces;
    pieces.document = take();
    pieces.buffer = take();
    pieces.image = input;
    return pieces;
}

inline void write_model_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The document as `name` in `folder`, its buffer and image files beside it;
// the document's path.
inline std::filesystem::path write_model_files(const std::filesystem::path& folder, const ModelPieces& pieces,
                                               const std::string& name) {
    write_model_file(folder / "a.bin", pieces.buffer);
    write_model_file(folder / "a.png", pieces.image);
    const std::filesystem::path document = folder / name;
    write_model_file(document, pieces.document);
    return document;
}

// Bones 0..3: a chain of two along z, and two children of bone 1 either
// side of it.
inline SkeletonDefinition chain_skeleton() {
    SkeletonDefinition skeleton;
    const float offsets[4][3] = {{0, 0, 1}, {0, 0, 1}, {0.5f, 0, 0}, {-0.5f, 0, 0}};
    const int parents[4] = {-1, 0, 1, 0};
    for (int b = 0; b < 4; ++b) {
        SkeletonNode node;
        node.parent = parents[b];
        for (int a = 0; a < 3; ++a) node.offset[a] = offsets[b][a];
        skeleton.nodes.push_back(node);
    }
    return skeleton;
}

// A model whose buffer and image are files beside it: one triangle, rigged
// to bones 0 and 1 of the chain (skinned), or the same without its skin and
// joints (static). The image is made by the project's PNG writer.
inline std::vector<std::uint8_t> model_seed(bool skinned) {
    using Bytes = std::vector<std::uint8_t>;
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
    Image image;
    image.width = 2;
    image.height = 2;
    image.rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    const Bytes png = write_png(image);
    const std::string attributes = skinned ? R"({"POSITION":0,"JOINTS_0":2,"WEIGHTS_0":3})" : R"({"POSITION":0})";
    const std::string nodes =
        skinned ? R"("nodes":[{"name":"bone_00","children":[1,3]},{"name":"bone_01","translation":[0,1,0],"children":[2]},)"
                  R"({"name":"bone_02","translation":[0.5,0,0]},{"name":"bone_03","translation":[-0.5,0,0]},)"
                  R"({"name":"body","mesh":0,"skin":0}],"skins":[{"joints":[0,1,2,3]}],"scenes":[{"nodes":[0,4]}]})"
                : R"("nodes":[{"name":"room","mesh":0}],"scenes":[{"nodes":[0]}]})";
    const std::string json =
        R"({"asset":{"version":"2.0"},"buffers":[{"uri":"a.bin","byteLength":)" + std::to_string(bin.size()) +
        R"(}],"bufferViews":[{"buffer":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6},)"
        R"({"buffer":0,"byteOffset":44,"byteLength":12},{"buffer":0,"byteOffset":56,"byteLength":48}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,1,0],"max":[0.5,2,0]},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":2,"componentType":5121,"count":3,"type":"VEC4"},)"
        R"({"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"}],)"
        R"("images":[{"uri":"a.png"}],"textures":[{"source":0}],)"
        R"("materials":[{"name":"material_00","pbrMetallicRoughness":{"baseColorTexture":{"index":0},"baseColorFactor":[1,0.5,1,1]}}],)"
        R"("meshes":[{"primitives":[{"attributes":)" +
        attributes + R"(,"indices":1,"material":0}]}],)" + nodes;
    Bytes seed;
    const auto put = [&seed](const Bytes& piece) {
        seed.push_back(static_cast<std::uint8_t>(piece.size()));
        seed.push_back(static_cast<std::uint8_t>(piece.size() >> 8));
        seed.insert(seed.end(), piece.begin(), piece.end());
    };
    put(Bytes(json.begin(), json.end()));
    put(bin);
    seed.insert(seed.end(), png.begin(), png.end());
    return seed;
}

inline void write_model_seeds(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    write_model_file(folder / "skinned-model-with-files", model_seed(true));
    write_model_file(folder / "static-model-with-files", model_seed(false));
}

// A Mod set of one mod whose models/ entry `key` is the document at `path`,
// published with its log going nowhere; the set, which stays published
// until the next.
inline std::shared_ptr<mods::ModSet> install_model_entry(const std::filesystem::path& root, const std::string& key,
                                                         const std::filesystem::path& path) {
    auto set = std::make_shared<mods::ModSet>();
    set->mods.push_back(mods::Mod{"Fuzz", root, {}, {}});
    set->model_entries[key] = mods::FileEntry{path, &set->mods[0], {}};
    mods::install_mod_set(set, [](const std::string&) {});
    return set;
}

}  // namespace tovik::fuzz
