#pragma once
// The gun kind of export-model: each gun of a gun archive (WPNHOG.HOG or a
// mission's WPN.HOG), or the one named after it, loaded with the game's own
// gun loader and cut into its parts at both levels of detail; every part the
// port's skinning draws is written as a glTF file set under models/ where
// the game's gun model replacement looks for it, and each whole gun under
// reference/. A gun that fails is reported and skipped.

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "disc_image.h"
#include "mod_tool_options.h"

namespace tovik::mod_tool {

// The number of part model files written.
std::uint64_t export_gun_models(DiscImage& disc, std::string_view path, const Options& options,
                                std::ostream& out, std::ostream& err);

}  // namespace tovik::mod_tool
