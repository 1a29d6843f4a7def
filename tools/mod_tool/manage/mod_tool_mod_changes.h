#pragma once
// The commands that change how the game uses the mods folder: enable and
// disable write "mod.<folder>" switches and volume a "mod_volume.<folder>"
// percent into the settings file, each through one locked read, change and
// write so that keys a running game writes meanwhile stay; move rewrites the
// "priority" lines of as few manifests as it can to swap a mod with its
// neighbour in the load order. A mod is named by its folder, in any ASCII
// case; messages and keys use the folder's own spelling.

#include <iosfwd>
#include <string_view>
#include <vector>

#include "mod_management.h"
#include "mod_tool_options.h"

namespace tovik::mod_tool {

using ModListing = std::vector<mods::ModStatus>;

// The first mod whose folder equals `operand` without regard to ASCII case;
// the end without one.
ModListing::const_iterator find_mod_named(const ModListing& listing, std::string_view operand);

// The first mod whose folder equals the first operand without regard to
// ASCII case; the end without one.
ModListing::const_iterator find_mod_entry(const ModListing& listing, const Options& options);

// The listed mod named `operand`, which must have a valid manifest: else
// "no mod folder <operand> in <mods>" or "<folder> has no valid manifest
// (<reason>)".
const mods::ModStatus& listed_mod(const ModListing& listing, std::string_view operand,
                                  const Options& options);

// Each operand's line as it is switched, then the settings file written once
// with the whole change; an operand that fails leaves the file as it was.
// Returns 0.
int set_mod_enabled(const Options& options, bool enable, std::ostream& out);
int set_mod_enabled(const Options& options, bool enable);

// volume <mod folder> <percent 0..400>. Returns 0.
int set_mod_volume(const Options& options, std::ostream& out);
int set_mod_volume(const Options& options);

// move <mod folder> up|down: the rewritten manifests, then the new order.
// Returns 0, also when the mod is already first or last.
int move_mod(const Options& options, std::ostream& out);
int move_mod(const Options& options);

}  // namespace tovik::mod_tool
