#pragma once
// The export-model command: each argument names a gun archive (or one gun in
// it), a level model or archive, a character or one character part, and is
// written as glTF file sets under the mod folder's models/ (what the game
// loads in place of disc members) and reference/ (whole characters and
// guns, for viewing).

#include <iosfwd>
#include <string>
#include <vector>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

// True when a component is exactly WPNHOG.HOG or WPN.HOG.
bool is_gun_archive_path(const std::vector<std::string>& components);

// 0 when at least one model was written under models/, else 1.
int export_model(const Options& options, std::ostream& out, std::ostream& err);
int export_model(const Options& options);

}  // namespace tovik::mod_tool
