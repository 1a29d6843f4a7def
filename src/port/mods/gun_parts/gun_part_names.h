#pragma once
// Where a gun's parts live and what they hang on: the gun HOG member holding
// each part's chunks, the key a mod replaces it under, the gun's eleven-bone
// skeleton and each part's texture id, all read from the model record the
// gun loader filled. The mods' gun replacements and the mod tool's gun
// export share them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gun_model.h"
#include "skeleton_definition.h"

namespace tovik::mods {

// The record's name up to its first unwritten, zero or "." byte, upper case.
std::string gun_model_name(const GunModel& model);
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

}  // namespace tovik::mods
