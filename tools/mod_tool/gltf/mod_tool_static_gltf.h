#pragma once
// A level model (.WXM) as a glTF document the game's static model
// replacement accepts back: one node and mesh, one primitive and material per
// disc material the model draws (named material_NN after the disc's index,
// which is how the import binds them), vertex colours as COLOR_0 and the
// textures as PNG images named STEM.<texture index>.png.

#include <optional>
#include <span>
#include <string_view>

#include "mod_tool_gltf_writer.h"
#include "png_image.h"
#include "wxm_model.h"

namespace tovik::mods {

// `images` holds one entry per texture index (null: not found) and may be
// shorter than the model's texture list.
GltfFiles write_static_gltf(const WxmModel& model, std::span<const Image* const> images,
                            std::string_view stem);

}  // namespace tovik::mods
