/*
 * Lists archive members as the part names that NPC figures may draw on, and builds the part cache
 * a LAN game takes. The two jobs share no state: the catalogues hold only names and paths, while
 * the cache is loaded through a host record whose three callbacks read the disc. The cache is
 * loaded and reported on each call, yet it is handed back only together with a packing for the
 * player. The packing comes from what the player wears, else from roster record 0.
 */
#include "level_npc_parts.h"

#include <algorithm>
#include <ostream>

#include "agent_part_disc.h"
#include "appearance_manifest.h"
#include "level_npc_services.h"
#include "level_player.h"
#include "level_service_callbacks.h"

namespace tovik::play {

bool has_member_suffix(const std::string& name, std::string_view suffix) {
    // The length test comes first because the subtraction would wrap around for a name shorter
    // than the suffix. "A.SKM" against ".SKM" compares from offset 1; a name equal to the suffix
    // matches too.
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
    // The archive order here is the order of mesh_parts. A member name present in both archives
    // gives two entries, told apart by their path.
    for (const DiscPath& archive : {morph, npc_meshes}) {
        for (const std::string& member : disc.hog_index(archive)) {
            if (has_member_suffix(member, ".SKM")) catalogues.mesh_parts.emplace_back(archive, member);
        }
    }
    for (const std::string& member : disc.hog_index(npc_meshes)) {
        if (has_member_suffix(member, ".BON")) catalogues.bone_presets.insert(member);
    }
    // Textures are taken without a suffix test.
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

LevelPartCache build_level_part_cache(DiscImage& disc, const std::string& level,
                                      const PlayerDescription& player,
                                      const std::vector<NpcRosterEntry>& roster,
                                      const LevelNpcServices& npc, std::ostream& out) {
    AgentPartDiscHost host;
    host.read_file = [&disc](const AgentPartPath& path) { return disc.read(disc.file(path)); };
    // The part set's archives (MORPH.HOG, the level's NPCSKM.HOG and the
    // others it names) listed with their members' sizes.
    host.archive_members = [&disc](const AgentPartPath& archive) {
        std::vector<AgentPartMember> members;
        for (auto& [name, size] : list_hog_members(disc, archive)) members.push_back({std::move(name), size});
        return members;
    };
    host.read_member = [&disc](const AgentPartPath& archive, std::string_view name) {
        return disc.read_hog_member(archive, name);
    };
    auto cache = std::make_shared<const AgentPartCache>(load_level_part_cache(host, level));

    LevelPartCache result;
    std::string which = "absent";
    // The search goes by record index, since record 0 need not be the first entry of the roster.
    const auto record0 = std::find_if(roster.begin(), roster.end(),
                                      [](const NpcRosterEntry& e) { return e.record_index == 0; });
    if (player.agent_appearance) {
        result.player_packing = player.agent_appearance->packing;
        which = player.record0_appearance ? "record 0's own model (app +250)" : "the agent's";
    } else if (record0 != roster.end() && !npc.skeleton_member_packings.empty()) {
        std::vector<RegistryMember> registry;
        // Keys and packings are parallel lists. at() throws when there are fewer keys than
        // packings, so no pair is made from a missing key.
        for (std::size_t i = 0; i < npc.skeleton_member_packings.size(); ++i) {
            registry.push_back({npc.skeleton_member_keys.at(i), npc.skeleton_member_packings[i]});
        }
        // The roster keeps no appearance index for the player's record.
        result.player_packing =
            load_appearance_manifest(record0->name, -1, registry.data(), registry.size()).packing;
        which = "record 0's";
    }
    out << "LAN (132ln5h6): the level's part cache 0055dda0 for 004073c0 / 00406ec0: "
        << cache->part_keys.size() << " meshes (+c8 " << cache->part_key_count << "), "
        << cache->texture_keys.size() << " textures (+d0 " << cache->texture_key_count << "), "
        << cache->bone_preset_keys.size() << " bone presets, morph lists "
        << cache->shape_morph_counts[0] << " / " << cache->shape_morph_counts[1]
        << "; the player's packing " << which << "\n";
    // The move comes after the report, which still reads the cache. Without a packing the result
    // stays empty and the loaded cache is dropped on return.
    if (result.player_packing) result.cache = std::move(cache);
    return result;
}

}  // namespace tovik::play
