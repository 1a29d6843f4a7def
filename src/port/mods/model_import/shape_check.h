#pragma once
// A mod maker's usual export mistakes, seen by comparing the box a
// replacement model fills with the box of the disc's model it stands for:
// the up axis left as z (Blender's "+Y Up" off: the model stands turned a
// quarter turn about x, its height along the game's y), at the disc's size
// or another, and another unit or scale (every side a like factor larger or
// smaller). Bone positions alone cannot show a turn where every bone rests
// at one place (a gun's), so the mesh's own orientation is compared.

#include <array>
#include <optional>
#include <span>
#include <string>

namespace tovik::mods {

// The sides (x, y, z) of the box around `points`; zero for none.
std::array<float, 3> box_sides(std::span<const std::array<float, 3>> points);

// One sentence for the log and check-models, or nothing when the model
// fills the disc's box as the disc's model does (to a like factor below
// `size_limit`): "it stands turned a quarter turn about x against the disc's
// model (...)" with the setting to change, adding its size when that is not
// the disc's; or "it is F times the disc model's size (...)" when F is
// `size_limit` or more, or 1 / `size_limit` or less.
std::optional<std::string> shape_note(const std::array<float, 3>& disc_sides,
                                      const std::array<float, 3>& model_sides, float size_limit);

}  // namespace tovik::mods
