#pragma once
// An interface-element (.IE) file: an animated 2-D scene of the interface as
// a tree of small textured meshes with placements, colours, key tracks and
// text anchors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tovik {

struct IeScalarKey {
    float time = 0, value = 0;
};
struct IeColourKey {
    float time = 0, red = 0, green = 0, blue = 0;
};
struct IeVertexKey {
    float time = 0, x = 0, y = 0, z = 0;
};

// Kinds: 0 VERTEX, 1 DIFFUSE, 2 OPACITY, 3 ROT_X, 4 ROT_Y, 5 ROT_Z,
// 6 UVOFF_U, 7 UVOFF_V, 8 UVSCL_U, 9 UVSCL_V.
struct IeFileTrack {
    std::uint8_t kind = 0;
    std::vector<IeScalarKey> scalar_keys;
    std::vector<IeColourKey> colour_keys;
    std::vector<std::vector<IeVertexKey>> vertex_tracks;
};

struct IeFileText {
    std::uint8_t kind = 0;  // 0 TEXT, 1 NEXT
    std::int32_t count = 1;
    std::vector<std::array<float, 3>> points;
};

struct IeFileNode {
    std::string name;
    std::string texture_name;
    std::array<float, 12> transform{};
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::array<float, 4>> colours;
    std::vector<std::array<std::uint32_t, 9>> faces;
    std::vector<IeFileTrack> tracks;
    std::vector<IeFileText> texts;
    std::vector<IeFileNode> children;
};

struct IeFile {
    std::int16_t version = 0;
    IeFileNode root;
    std::uint64_t consumed = 0;
};

IeFile parse_ie_file(const std::uint8_t* data, std::size_t size);

}  // namespace tovik
