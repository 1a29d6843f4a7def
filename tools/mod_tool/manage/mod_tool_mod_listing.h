#pragma once
// The read-only mod commands: list, which shows every mod of the mods folder
// with its manifest, the settings' choices and what it replaces, then the
// resolution order and every replaced entry; and conflicts, which prints the
// game's conflict report and under --strict fails a build script on a
// shadowed entry or an ignored file.

#include <iosfwd>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

// Returns 0.
int list_mods(const Options& options, std::ostream& out);
int list_mods(const Options& options);

// Returns 1 under --strict when the report counted a shadowed entry or an
// ignored note (never for a layered one), else 0.
int list_conflicts(const Options& options, std::ostream& out);
int list_conflicts(const Options& options);

}  // namespace tovik::mod_tool
