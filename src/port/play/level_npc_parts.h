#pragma once
// The body parts NPC figures of a level may be built from, listed from the
// archives' member lists: NPC meshes (the ".SKM" members of COMMON/MORPH.HOG,
// then of the level's NPCSKM.HOG), the level's bone presets (its NPCSKM.HOG
// ".BON" members), its NPC textures (every NPCTEX.HOG member) and the member
// names of the player's part archives COMMON/MANSKM.HOG and MANTEX.HOG.

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "disc_image.h"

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

}  // namespace tovik::play
