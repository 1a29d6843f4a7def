#pragma once
// The declare command: works out what a mod folder replaces, the way the game
// resolves a mod, and writes the list as the "overrides" line of its
// manifest.txt, keeping every other byte of the file. Each operand is a
// folder path, so a mod outside the mods folder can be declared too.

#include <iosfwd>
#include <set>
#include <string>

#include "mod_tool_options.h"

namespace tovik::mod_tool {

// What the mod at `folder` replaces, computed with its manifest's overrides
// left out and the mod switched on: each files, textures, models or sounds
// key cut after its first archive component (".HOG"), and "BY-HASH" for the
// by-hash textures; sound, movie and data overrides of the manifest do not
// count. `entries` receives the number of all the mod's entries.
std::set<std::string> mod_declarations(const std::filesystem::path& folder,
                                       const std::string& manifest_text, std::size_t& entries);

// The key cut after its first component that is at least 4 bytes long and
// ends ".HOG"; the whole key without one.
std::string declaration_of_key(const std::string& key);

// Each operand in turn: read, work out, write (beside the file, then moved
// over it) and print "<manifest>: overrides=... (<n> entries)". An operand
// that fails ends the command with its error; earlier manifests stay
// rewritten. Returns 0.
int declare_overrides(const Options& options, std::ostream& out);
int declare_overrides(const Options& options);

}  // namespace tovik::mod_tool
