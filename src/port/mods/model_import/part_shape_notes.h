#pragma once
// The export mistakes of a character, gear or gun part's replacement (turned
// by +Y Up off, another unit or scale), seen against the disc's part it
// stands for: one note for the mods log and check-models.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "replacement_model.h"
#include "skeleton_definition.h"
#include "skm_model.h"

namespace tovik::mods {

// A part this many times the disc part's size (or as many times smaller) is
// noted: a gun five times too large fills the HUD's weapon panel past its
// edges, and a body twice the height walks through doorways' tops.
inline constexpr float kPartSizeNote = 2.0f;

// The disc part's vertices where the bind pose rests them, in the game's
// axes; a bone-local part's (a gun's) stand at their bone's rest position.
std::vector<std::array<float, 3>> skm_rest_points(const SkmModel& part, std::span<const SkeletonBindBone> bind,
                                                  bool bone_local);

// The note of `model` against the disc's part, or nothing when it fills the
// disc part's box as the part does.
std::optional<std::string> part_shape_note(const gfx::ReplacementModel& model, const SkmModel& disc,
                                           std::span<const SkeletonBindBone> bind, bool bone_local);

}  // namespace tovik::mods
