#pragma once
// The level kind of export-model: every level model (.WXM) a disc path holds,
// itself or inside HOG archives down to two levels of nesting, written as a
// glTF file set under models/ where the game's static model replacement
// looks for it, with its textures from the level's texture archive and from
// the archive holding the model, and a note of what a replacement keeps.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image.h"
#include "mod_resolve.h"
#include "mod_tool_options.h"
#include "png_image.h"
#include "wxm_model.h"

namespace tovik::mod_tool {

// The number of models written. Lines go to `out`, skips to `err`.
std::uint64_t export_level_models(DiscImage& disc, std::string_view path, const Options& options,
                                  std::ostream& out, std::ostream& err);

// The first entry named `wanted` (compared in upper case), decoded; none
// when no entry has that name.
std::optional<Image> find_and_decode_texture(std::string_view wanted, std::span<const std::uint8_t> archive,
                                             const std::vector<mods::HogMember>& members);

// What a replacement of the model keeps of the disc's: its colour patch sets
// and its animated materials; empty when nothing.
std::string replacement_model_notes(const WxmModel& model);

}  // namespace tovik::mod_tool
