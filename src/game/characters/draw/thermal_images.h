#pragma once
// The five thermal class images that thermal vision shades every drawn part
// with, found once per level on the disc.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "character_mesh_host.h"
#include "tdx_texture.h"

namespace tovik {

struct ThermalImage {
    std::optional<Texture> texture;  // empty for the blank class 0
    std::string source;              // where the image came from, as the log line names it
};

// The class names k = 0..4 (black, cool, warm, hot, flame).
const std::array<std::string_view, 5>& thermal_image_names();

// Appends the five images to `list` (the caller runs it while the list is
// empty) and prints their line. The five are made aside first: an archive or
// decode error propagates and leaves `list` as it was, so a later call can
// try again instead of drawing with fewer than five images.
void load_thermal_images(const CharacterMeshHost& host, std::string_view level_folder,
                         std::vector<ThermalImage>& list);

// Level 0's pixel (column, row) as R, G, B and A, two lower-case hexadecimal
// digits each ("ff804000").
std::string texture_pixel_text(const Texture& texture, std::uint32_t column, std::uint32_t row);

}  // namespace tovik
