#pragma once
// A mod's replacement of one static disc model (level geometry, objects, sky
// layers, HUD maps): the disc model's form with the replacement's vertices,
// triangles and draw ranges, the disc's material records in its material
// slots with a new image per slot where the mod gives one, and what the
// import measured. Immutable once built and shared.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "png_image.h"
#include "wxm_model.h"

namespace tovik::gfx {

struct StaticReplacement {
    WxmModel mesh;
    std::vector<std::optional<Image>> images;  // per material slot; none: the disc's texture
    std::vector<std::uint32_t> slot_origin;    // per material slot, the disc material it copies
    float extent_outside = 0;                  // how far a vertex lies outside the declared bounds
    std::uint64_t patched_vertices = 0;
    std::uint64_t animated_surfaces_kept = 0;
    std::vector<std::string> notes;            // logged after the summary line
};

}  // namespace tovik::gfx
