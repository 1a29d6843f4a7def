#pragma once
// Wider pictures that mods supply for the game's 4:3 full-screen backgrounds:
// decoded once per Mod set, the one nearest the screen's aspect chosen, and
// drawn full height and centred behind the 4:3 picture.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "tdx_texture.h"

namespace tovik::mods {

struct WideImage {
    std::shared_ptr<const Texture> texture;
    // The file's own size, before any scaling under the memory cap.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct WidePlacement {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The images of the background `name` ("menu.tdx" falls back to "menu",
// "loading.x" to "loading"); empty without a Mod set or an entry.
std::shared_ptr<const std::vector<WideImage>> wide_images(std::string_view name);
// The image nearest the screen's aspect; null unless the screen is wider
// than 4:3. Images not wider than 4:3 are never chosen.
const WideImage* best_wide_image(std::span<const WideImage> images, std::uint32_t screen_width,
                                 std::uint32_t screen_height);
// Full screen height, centred horizontally; all zero when a size is 0.
WidePlacement wide_image_placement(std::uint32_t image_width, std::uint32_t image_height,
                                   std::uint32_t screen_width, std::uint32_t screen_height);

}  // namespace tovik::mods
