#pragma once
// The level model replacements the renderers draw: each disc model's
// replacement imported once per Mod set, or the disc's model where the mods
// give none or the import refuses theirs.

#include <memory>
#include <string>

#include "static_import.h"

namespace tovik::mods {

// The replacement of the disc model under `key`, or null when the disc's is
// drawn (no mod replaces it, or the mod's model was refused: logged once).
std::shared_ptr<const gfx::StaticReplacement> load_static_replacement(const std::string& key, const WxmModel& disc);

}  // namespace tovik::mods
