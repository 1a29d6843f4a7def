#pragma once
// The validate command: the enabled mods of the mods folder (or the mod
// folders named) loaded as the game loads them, every replacement checked
// against the disc image, one classed line per finding, the summary, the
// texture memory table and the closing count line. Warnings fail the run
// only under --strict.

#include <ostream>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

int validate_mods(const Options& options);
int validate_mods(const Options& options, std::ostream& out);

}  // namespace tovik::mod_tool
