#pragma once
// Gun HOGs for the weapon model tests: the member table the console's HOG
// reader expects, with every member starting on a 16-byte boundary (the
// padding counts towards the member before it, as the offset table implies),
// and the pieces a gun HOG holds: .SKL text, a .GUN bone block, .SKM meshes.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tovik::test {

using HogMembers = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

std::vector<std::uint8_t> make_gun_hog(const HogMembers& members);

struct GunBone {
    std::array<float, 3> offset{};
    std::int32_t parent = 0;
};

// The 384-byte .GUN member: 16 bytes, then bones 0..11 of 32 bytes each (the
// last bone's second vector falls outside the member).
std::vector<std::uint8_t> gun_member(const std::array<GunBone, 12>& bones);

// A one-chunk .SKM member whose single group places its vertices on `bone`;
// vertex i takes normals[i] (none: a zero normal, which lights nothing).
std::vector<std::uint8_t> one_bone_skm(std::int32_t bone,
                                       const std::vector<std::array<float, 3>>& points,
                                       std::uint16_t program = 8,
                                       const std::vector<std::array<float, 3>>& normals = {});

std::vector<std::uint8_t> text_bytes(const std::string& text);

}  // namespace tovik::test

namespace tovik::test {

// A gun HOG with one part per (part name, texture name) pair, each part's
// mesh on bone 0 with the vertices `points`, and the textures named in `tdx`
// as TDX members of the bytes `texture` (64 zero bytes when empty, which no
// decoder takes).
std::vector<std::uint8_t> simple_gun_hog(
    const std::vector<std::pair<std::string, std::string>>& parts,
    const std::vector<std::string>& tdx,
    const std::vector<std::array<float, 3>>& points = {{1, 2, 3}},
    const std::vector<std::uint8_t>& texture = {});

}  // namespace tovik::test

namespace tovik::test {

// One part of a gun HOG as a disc's models are made: its own strip of
// vertices with their normals, textured by the TDX member `texture`.
struct GunHogPart {
    std::string name;
    std::string texture;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 3>> normals;
};

// A gun HOG of the parts in order, on bone 0, and the textures (name without
// ".TDX", bytes).
std::vector<std::uint8_t> gun_hog(const std::vector<GunHogPart>& parts, const HogMembers& textures);

}  // namespace tovik::test
