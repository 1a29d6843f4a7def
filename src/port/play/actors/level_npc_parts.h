#pragma once
// The body parts NPC figures of a level may be built from, listed from the
// archives' member lists: NPC meshes (the ".SKM" members of COMMON/MORPH.HOG,
// then of the level's NPCSKM.HOG), the level's bone presets (its NPCSKM.HOG
// ".BON" members), its NPC textures (every NPCTEX.HOG member) and the member
// names of the player's part archives COMMON/MANSKM.HOG and MANTEX.HOG.

#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "agent_part_cache.h"
#include "appearance_block.h"
#include "disc_image.h"
#include "npc_roster.h"

namespace tovik::play {

using ArchiveMember = std::pair<DiscPath, std::string>;

struct NpcPartCatalogues {
    std::vector<ArchiveMember> mesh_parts;  // archive order
    std::set<std::string> bone_presets;
    std::vector<ArchiveMember> texture_parts;
    std::set<std::string> player_meshes;    // COMMON/MANSKM.HOG
    std::set<std::string> player_textures;  // COMMON/MANTEX.HOG
};

// Whether the name ends in `suffix`, byte for byte (".SKM" is not ".skm").
bool has_member_suffix(const std::string& name, std::string_view suffix);

// Empty unless the AI is hosted; the archives' errors pass through.
NpcPartCatalogues list_npc_part_catalogues(DiscImage& disc, const std::string& level,
                                           bool ai_hosted);

struct LevelNpcServices;
struct PlayerDescription;

// The level's part cache of a LAN game whose mission scripts host the NPC
// AI: the morph lists and part keys of COMMON/MORPH.HOG, the texture keys of
// the level's NPCTEX.HOG, the mesh keys and bone presets of its NPCSKM.HOG.
// It goes to the LAN game core with the player's packing, and only when
// there is one.
struct LevelPartCache {
    std::shared_ptr<const AgentPartCache> cache;
    std::optional<AppearancePacking> player_packing;
};

// Builds the cache and prints its "LAN (132ln5h6): the level's part cache
// ..." line. The player's packing is the appearance the player wears (the
// front end's agent or record 0's own model), else, when the level has
// appearance blocks, that of roster record 0's model; the registry's errors
// pass through.
LevelPartCache build_level_part_cache(DiscImage& disc, const std::string& level,
                                      const PlayerDescription& player,
                                      const std::vector<NpcRosterEntry>& roster,
                                      const LevelNpcServices& npc, std::ostream& out);

}  // namespace tovik::play
