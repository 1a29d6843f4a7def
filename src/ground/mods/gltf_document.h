#pragma once
// glTF 2.0 documents of replacement models: a .gltf JSON file (buffers in
// files beside it or in base64 data URIs) or a GLB container, read into a
// JSON document and every buffer's bytes. Relative URIs stay inside the model's
// folder; files are read from a mod folder or from a mod's ZIP archive alike.
// Accessors and node transforms are read by gltf_accessors.h; the importers
// decide which glTF features they take. Failures begin "glTF: ".

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"

namespace tovik::mods {

struct GltfDocument {
    JsonDocument json;  // its root an object once loading succeeded
    std::vector<std::vector<std::uint8_t>> buffers;  // buffer i holds exactly its byteLength
    std::filesystem::path base_folder;  // relative URIs resolve here; empty: none allowed
};

// A GLB container (magic "glTF", version 2) or JSON text.
GltfDocument read_gltf_document(std::span<const std::uint8_t> bytes,
                                const std::filesystem::path& base_folder);
// The file read with read_model_file, its folder as the base folder.
GltfDocument load_gltf_file(const std::filesystem::path& path);
// A member of a registered mod archive, else a file on disk, whole.
std::vector<std::uint8_t> read_model_file(const std::filesystem::path& path);
// A base64 data URI decoded, or a file below the base folder read.
std::vector<std::uint8_t> resolve_gltf_uri(const GltfDocument& document, std::string_view uri);
// Each "%xx" turned into its byte; a "%" without two bytes after it stays.
std::string percent_decode(std::string_view text);
// The encoded bytes (PNG or DDS) of entry `image` of "images".
std::vector<std::uint8_t> read_gltf_image(const GltfDocument& document, std::uint64_t image);

}  // namespace tovik::mods
