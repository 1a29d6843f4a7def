#pragma once
// A small glTF writer for the model reader tests: accessors appended to one
// binary buffer, the rest of the document given as JSON members, written as
// a GLB container or as a .gltf text with the buffer in a data URI.

#include <cstdint>
#include <string>
#include <vector>

#include "mods_test_support.h"

namespace tovik::mods_test {

std::string base64_text(const Bytes& bytes);
// A GLB container: header, the JSON chunk padded with `pad` to 4 bytes, and
// the BIN chunk when `bin` is not empty.
Bytes glb_container(const std::string& json, const Bytes& bin, char pad = ' ');

class GltfWriter {
public:
    // Appends the values (4-byte aligned) with their buffer view and accessor;
    // returns the accessor's index. `type` is "SCALAR", "VEC3" and so on.
    std::size_t floats(const std::vector<float>& values, const std::string& type);
    std::size_t u16s(const std::vector<std::uint16_t>& values, const std::string& type);
    std::size_t u8s(const std::vector<std::uint8_t>& values, const std::string& type);
    std::size_t u32s(const std::vector<std::uint32_t>& values, const std::string& type);
    // Raw bytes with a buffer view of their own; returns the view's index.
    std::size_t view(const Bytes& bytes);
    // A raw accessor object (its JSON) added as it stands; returns its index.
    std::size_t raw_accessor(const std::string& json);

    // The document: asset, buffers, bufferViews, accessors and the members
    // given (text like "\"nodes\":[...],\"meshes\":[...]").
    std::string json(const std::string& members, bool data_uri = false) const;
    Bytes glb(const std::string& members) const;
    Bytes gltf(const std::string& members) const;

    Bytes bin;
    std::vector<std::string> views;
    std::vector<std::string> accessors;

private:
    std::size_t add(const Bytes& bytes, std::uint32_t component, std::size_t count,
                    const std::string& type);
};

}  // namespace tovik::mods_test
