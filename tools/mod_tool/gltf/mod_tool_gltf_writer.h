#pragma once
// The glTF 2.0 documents the model exporters write, in the separate-files
// form: STEM.gltf, one buffer STEM.bin and PNG images beside it. A document
// under construction holds the JSON root and the one binary buffer; every
// accessor gets its own tightly packed buffer view starting at a multiple of
// 4 bytes. The game reads these files back with its own glTF reader, whose
// document type is GltfDocument; the one being written is a
// GltfWriteDocument so both can live in one program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json_reader.h"

namespace tovik::mods {

// "asset"."generator" of every exported document.
inline constexpr std::string_view kGltfGenerator =
    "tovik_mod_tool export-model (Zolvan Kreesh: The Tovik Brenth port, checkpoint 132md2)";

inline constexpr std::uint32_t kGltfUnsignedByte = 5121;
inline constexpr std::uint32_t kGltfUnsignedInt = 5125;
inline constexpr std::uint32_t kGltfFloat = 5126;
inline constexpr std::uint32_t kGltfArrayBuffer = 34962;
inline constexpr std::uint32_t kGltfElementArrayBuffer = 34963;

struct GltfWriteDocument {
    JsonValue root;
    std::vector<std::uint8_t> buffer;
};

struct GltfFiles {
    struct Image {
        std::string name;  // a bare file name, STEM.png
        std::vector<std::uint8_t> bytes;
    };
    std::string gltf_text;
    std::vector<std::uint8_t> bin;  // empty: the document has no buffer
    std::vector<Image> images;      // in the order of "images"
    // Parts handed to the writer that no triangle uses (points only): a mesh
    // of them would have empty accessors, which glTF forbids, so they are
    // left out and named here for the exporter's line.
    std::vector<std::string> left_out;
};

// A root holding only "asset" = {"version": "2.0"}, and an empty buffer.
GltfWriteDocument new_gltf_document();
// A buffer view over `bytes`, appended at the next multiple of 4; target 0
// writes no "target". Returns the view's index.
std::uint64_t add_buffer_view(GltfWriteDocument& document, std::span<const std::uint8_t> bytes,
                              std::uint32_t target);
// An accessor over its own new view; returns the accessor's index.
std::uint64_t add_accessor(GltfWriteDocument& document, std::span<const std::uint8_t> bytes,
                           std::uint32_t component_type, std::uint64_t count,
                           std::string_view type, std::uint32_t target,
                           std::optional<std::span<const float>> min = std::nullopt,
                           std::optional<std::span<const float>> max = std::nullopt);
// Pads the buffer to a multiple of 4, names it `bin_uri` under "buffers"
// when it is not empty, and returns the document's text.
std::string finish_gltf(GltfWriteDocument& document, std::string_view bin_uri);

// Writes STEM.gltf, STEM.bin (when there is a buffer) and the images into
// `folder`, creating it with its parents first.
void write_gltf_files(const std::filesystem::path& folder, std::string_view stem,
                      const GltfFiles& files);
// The bytes as the whole file; "cannot write " + the path when that fails.
void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Little-endian packing of vertex data into the buffer's byte form.
void append_floats(std::vector<std::uint8_t>& bytes, std::span<const float> values);
void append_uints(std::vector<std::uint8_t>& bytes, std::span<const std::uint32_t> values);

// The single sampler every exported image uses: linear, trilinear mipmaps.
JsonValue default_gltf_sampler();
// {"sampler": 0, "source": image}.
JsonValue gltf_texture(std::uint64_t image);
// Widening of positions' min and max (a NaN component changes neither).
struct PositionBounds {
    std::array<float, 3> min{1e30f, 1e30f, 1e30f};
    std::array<float, 3> max{-1e30f, -1e30f, -1e30f};
    void widen(const std::array<float, 3>& p);
};

}  // namespace tovik::mods
