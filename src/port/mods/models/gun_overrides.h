#pragma once
// The mods' replacements of a gun's parts: each part found by the name of the
// gun HOG member that holds its chunks, under the level's or the common
// weapon archive, loaded skinned to the gun's eleven-bone skeleton with its
// levels of detail, and the skin palette that poses a replaced part.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console_matrix.h"
#include "gun_model.h"
#include "replacement_model.h"
#include "skeleton_definition.h"

namespace tovik::mods {

struct GunModelOverrides {
    std::string gun;  // upper case
    // LOD 0 and LOD 1, one per part; null where the part is not replaced.
    std::array<std::array<std::shared_ptr<const gfx::ReplacementModel>, 8>, 2> models;
    std::array<std::array<std::string, 8>, 2> keys;
    std::array<std::array<float, 3>, 11> bone_positions{};
};

// Two matrices per bone: the position matrix and the normal matrix.
using GunSkinPalette = std::array<std::array<ConsoleMatrix, 2>, 11>;

// The overrides of one gun, or null when no part of it is replaced.
std::shared_ptr<const GunModelOverrides> load_gun_model_overrides(const GunModel& model,
                                                                  std::span<const std::uint8_t> hog,
                                                                  std::string_view level);
// The upper-case name of the gun HOG member holding the part's chunk
// descriptors; empty when the record is incomplete or the HOG names none.
std::string gun_part_member(const GunModel& model, std::span<const std::uint8_t> hog,
                            std::uint64_t part, std::uint64_t lod);
// container "/" gun ".HOG" "/" member, upper case.
std::string gun_part_model_key(std::string_view container, std::string_view gun,
                               std::string_view member);
// The gun's 11 bones; "gun bone I parent P not below it" for a parent that
// is negative or not below its bone.
SkeletonDefinition gun_skeleton(const GunModel& model);
// The part's texture id, or -1 when the part, LOD or its bytes are missing.
std::int32_t gun_part_texture_id(const GunModel& model, std::uint64_t part, std::uint64_t lod);
// Each bone's matrix with its bind translation undone first, twice.
GunSkinPalette gun_bone_palette(const GunModelOverrides& overrides,
                                const std::array<ConsoleMatrix, 11>& bones);

}  // namespace tovik::mods
