#pragma once
// The gun kind of export-model: each gun of a gun archive (WPNHOG.HOG or a
// mission's WPN.HOG), or the one named after it, loaded with the game's own
// gun loader and cut into its parts at both levels of detail; every part the
// port's skinning draws is written as a glTF file set under models/ where
// the game's gun model replacement looks for it, and each whole gun under
// reference/. A gun none of whose parts holds a triangle (a grip or a pack
// of points only) has its skeleton written under reference/ instead, with
// the key a rigged part takes. A gun that fails is reported and skipped.

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "disc_image.h"
#include "gun_model.h"
#include "mod_tool_options.h"
#include "mod_tool_texture_export.h"

namespace tovik::mod_tool {

// Loads the gun named `stem` from its own archive's bytes (which must
// outlive `textures`) with the game's gun loader, the tool's texture host
// decoding its textures; returns its part count, at most 8.
std::uint64_t load_tool_gun(GunModel& model, ToolGunTextures& textures, const std::string& stem,
                            std::span<const std::uint8_t> bytes);

// The number of part model files written; `skeletons` counts the guns whose
// skeleton alone was written.
std::uint64_t export_gun_models(DiscImage& disc, std::string_view path, const Options& options,
                                std::ostream& out, std::ostream& err, std::uint64_t& skeletons);

}  // namespace tovik::mod_tool
