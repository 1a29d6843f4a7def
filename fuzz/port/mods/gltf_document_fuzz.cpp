// A glTF or GLB document over any bytes, without a base folder, then every
// accessor read both ways and every node's world matrix: refusals are
// "glTF: " messages and nothing reads outside the buffers.

#include "gltf_accessors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

namespace {

bool gltf_message(const std::runtime_error& e) {
    return std::string_view(e.what()).substr(0, 6) == "glTF: ";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::mods::GltfDocument document;
    try {
        document = tovik::mods::read_gltf_document(std::span<const std::uint8_t>(data, size), {});
    } catch (const std::runtime_error& e) {
        if (!gltf_message(e)) __builtin_trap();
        return 0;
    }
    const std::size_t accessors = tovik::mods::json_array(document.json.root, "accessors").items().size();
    for (std::size_t i = 0; i < accessors && i < 64; ++i) {
        try {
            tovik::mods::read_accessor_floats(document, i);
        } catch (const std::runtime_error& e) {
            if (!gltf_message(e)) __builtin_trap();
        }
        try {
            tovik::mods::read_accessor_uints(document, i);
        } catch (const std::runtime_error& e) {
            if (!gltf_message(e)) __builtin_trap();
        }
    }
    try {
        tovik::mods::node_world_matrices(document);
    } catch (const std::runtime_error& e) {
        if (!gltf_message(e)) __builtin_trap();
    }
    return 0;
}
