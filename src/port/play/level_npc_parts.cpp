/*
 * Sorts the member names of the level's and the common archives into catalogues of meshes, bone
 * presets and textures, reading only the archive indexes and not the members.
 */
#include "level_npc_parts.h"

namespace tovik::play {

bool has_member_suffix(const std::string& name, std::string_view suffix) {
    // The length test must come first, since the subtraction would wrap for a name shorter than
    // the suffix.
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

NpcPartCatalogues list_npc_part_catalogues(DiscImage& disc, const std::string& level,
                                           bool ai_hosted) {
    NpcPartCatalogues catalogues;
    if (!ai_hosted) return catalogues;
    const DiscPath morph = {"GAMEDATA", "COMMON", "MORPH.HOG"};
    const DiscPath npc_meshes = {"GAMEDATA", level, "NPCSKM.HOG"};
    const DiscPath npc_textures = {"GAMEDATA", level, "NPCTEX.HOG"};
    // The order of this list fixes the order of mesh_parts: the common archive's meshes come
    // before the level's.
    for (const DiscPath& archive : {morph, npc_meshes}) {
        for (const std::string& member : disc.hog_index(archive)) {
            if (has_member_suffix(member, ".SKM")) catalogues.mesh_parts.emplace_back(archive, member);
        }
    }
    for (const std::string& member : disc.hog_index(npc_meshes)) {
        if (has_member_suffix(member, ".BON")) catalogues.bone_presets.insert(member);
    }
    // No suffix filter here: each member counts as a texture part.
    for (const std::string& member : disc.hog_index(npc_textures)) {
        catalogues.texture_parts.emplace_back(npc_textures, member);
    }
    for (const std::string& member : disc.hog_index({"GAMEDATA", "COMMON", "MANSKM.HOG"})) {
        catalogues.player_meshes.insert(member);
    }
    for (const std::string& member : disc.hog_index({"GAMEDATA", "COMMON", "MANTEX.HOG"})) {
        catalogues.player_textures.insert(member);
    }
    return catalogues;
}

}  // namespace tovik::play
