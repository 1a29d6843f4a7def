#pragma once
// Builds an AgentPartCache from the disc: the front end's from
// GAMEDATA/FRONTEND, the play session's from GAMEDATA/COMMON/MORPH.HOG and the
// level's own mesh and texture archives. The disc is reached through the
// host the front end's (or the play session's) disc services implement.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "agent_part_cache.h"

namespace tovik {

using AgentPartPath = std::vector<std::string>;

struct AgentPartDiscHost {
    // The bytes of a file, by its path components ({"GAMEDATA", "FRONTEND",
    // "SWAPIT.TBL"}).
    std::function<std::vector<std::uint8_t>(const AgentPartPath&)> read_file;
    // A HOG archive's members in archive order, with their sizes.
    std::function<std::vector<AgentPartMember>(const AgentPartPath&)> archive_members;
    // One member's bytes.
    std::function<std::vector<std::uint8_t>(const AgentPartPath&, std::string_view)> read_member;
};

// Swap rules, Man sort records, texture keys, part keys of MORPH.HOG, mesh
// part keys and bone presets of MANSKM.HOG, then the morph lists; the swap
// rules are enabled.
AgentPartCache load_front_end_part_cache(const AgentPartDiscHost& host);

// Part keys and morph lists of GAMEDATA/COMMON/MORPH.HOG, texture keys of the
// level's NPCTEX.HOG, mesh part keys and bone presets of its NPCSKM.HOG
// (`level_folder` is the level's folder under GAMEDATA).
AgentPartCache load_level_part_cache(const AgentPartDiscHost& host, std::string_view level_folder);

}  // namespace tovik
