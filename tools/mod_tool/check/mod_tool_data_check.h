#pragma once
// validate's check of the mods' data overrides: does each reach a weapon or
// NPC record of the disc (or of a mod's replacement of the file), what
// surprises mod makers, and every field value the enabled mods change.

#include <string>
#include <vector>

#include "disc_image.h"
#include "mod_set.h"
#include "mod_tool_findings.h"
#include "population.h"

namespace tovik::mod_tool {

// Record i's display key: the text at 16 + 320 i + 128 of WEAPONS.WDB up to
// its first NUL, at most 32 bytes; the record count's errors pass out.
std::vector<std::string> weapon_display_keys(std::span<const std::uint8_t> wdb);

// True when no NPC record's id, in decimal, is `id`.
bool no_npc_has_id(const std::vector<PopulationNpc>& npcs, std::string_view id);

void check_data_overrides(DiscImage& image, const mods::ModSet& set, ValidateCounts& counts);

}  // namespace tovik::mod_tool
