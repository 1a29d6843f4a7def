#pragma once
// What the game's model replacement and the mod tool's exporters agree on:
// the axes of the glTF files they exchange, the node name of each skeleton
// bone and the material name that binds a replacement's material to the disc
// model's, and when a static model cannot be replaced at all.

#include <array>
#include <cstdint>
#include <string>

#include "wxm_model.h"

namespace tovik::mods {

// A game vector (x, y, z) in glTF axes: (-x, z, y). The mapping is its own
// inverse, so it also takes glTF vectors back into the game's axes.
std::array<float, 3> to_gltf_axes(const std::array<float, 3>& v);
std::array<float, 3> gltf_to_game_axes(const std::array<float, 3>& v);
// "bone_" and at least two digits: bone_00 .. bone_09, bone_10, ...
std::string bone_name(std::uint64_t n);
// "material_" and at least two digits: material_00, material_12, material_123.
std::string material_name(std::uint64_t index);
// Why a replacement of the disc model would be refused; empty when it would
// not be.
std::string static_replacement_refusal(const WxmModel& model);

}  // namespace tovik::mods
