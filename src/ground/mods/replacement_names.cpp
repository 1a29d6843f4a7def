/*
 * Converts vectors by negating x and swapping y with z, which undoes itself when repeated, so both
 * directions share one function. Numbers are zero-padded below ten only: 7 gives bone_07 and 123
 * gives bone_123.
 */
#include "replacement_names.h"

namespace tovik::mods {

std::array<float, 3> to_gltf_axes(const std::array<float, 3>& v) { return {-v[0], v[2], v[1]}; }

std::array<float, 3> gltf_to_game_axes(const std::array<float, 3>& v) { return to_gltf_axes(v); }

namespace {

std::string two_digit_name(const char* prefix, std::uint64_t n) {
    return std::string(prefix) + (n <= 9 ? "0" : "") + std::to_string(n);
}

}  // namespace

std::string bone_name(std::uint64_t n) { return two_digit_name("bone_", n); }

std::string material_name(std::uint64_t index) { return two_digit_name("material_", index); }

std::string static_replacement_refusal(const WxmModel& model) {
    return model.materials.empty() ? "the disc's model has no material" : std::string();
}

}  // namespace tovik::mods
