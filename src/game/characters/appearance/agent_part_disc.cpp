/*
 * Runs the cache's loaders in a fixed order over files and archives that the host supplies. The
 * front end cache gets swap rules, Man sort records, keys, bone presets and morph lists, while the
 * level cache gets only the last three groups. Archive listings are fetched once and shared by the
 * loaders that need them; only the morph members have their bytes read.
 */
#include "agent_part_disc.h"

#include <stdexcept>

#include "appearance_keys.h"
#include "host_slot.h"

namespace tovik {
namespace {

constexpr std::string_view kBundle = "Agent part cache";

std::vector<std::uint8_t> read_file(const AgentPartDiscHost& host, const AgentPartPath& path) {
    return host_slot(host.read_file, kBundle, "read_file")(path);
}

std::vector<AgentPartMember> members_of(const AgentPartDiscHost& host,
                                        const AgentPartPath& archive) {
    return host_slot(host.archive_members, kBundle, "archive_members")(archive);
}

// Keeps the archive order but drops the sizes, so loaders fed from this also take the names of
// empty members.
std::vector<std::string> names_of(const std::vector<AgentPartMember>& members) {
    std::vector<std::string> names;
    names.reserve(members.size());
    for (const AgentPartMember& member : members) names.push_back(member.name);
    return names;
}

// Accepts the extension in any letter case. The folding covers ASCII letters only ('b', 98,
// becomes 66, 'B') and does not depend on the locale.
bool is_bin_extension(const std::string& name) {
    const std::string extension = name_extension(name);
    if (extension.size() != 4) return false;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return extension[0] == '.' && upper(extension[1]) == 'B' && upper(extension[2]) == 'I' &&
           upper(extension[3]) == 'N';
}

void load_morph_lists(AgentPartCache& cache, const AgentPartDiscHost& host,
                      const AgentPartPath& archive, const std::vector<AgentPartMember>& members) {
    for (const AgentPartMember& member : members) {
        // Empty members are passed over before the host is asked for their bytes.
        if (member.size == 0 || !is_bin_extension(member.name)) continue;
        const std::vector<std::uint8_t> bytes =
            host_slot(host.read_member, kBundle, "read_member")(archive, member.name);
        load_morph_list(cache, member.name, bytes.data(), bytes.size());
    }
}

}  // namespace

AgentPartCache load_front_end_part_cache(const AgentPartDiscHost& host) {
    AgentPartCache cache;
    cache.swap_rules_enabled = true;
    const std::vector<std::uint8_t> rules = read_file(host, {"GAMEDATA", "FRONTEND", "SWAPIT.TBL"});
    cache.load_swap_rules(rules.data(), rules.size());
    const std::vector<std::uint8_t> sort =
        read_file(host, {"GAMEDATA", "FRONTEND", "MANSORT2.TXT"});
    cache.load_man_sort_records(sort.data(), sort.size());
    cache.add_texture_keys(names_of(members_of(host, {"GAMEDATA", "FRONTEND", "MANTEX.HOG"})));
    const AgentPartPath morph_archive = {"GAMEDATA", "FRONTEND", "MORPH.HOG"};
    const std::vector<AgentPartMember> morphs = members_of(host, morph_archive);
    // The morph archive's part keys go in before the mesh archive's, which fixes their indexes.
    // When two keys differ only in what the mask ignores, the morph archive's one stays.
    cache.reset_part_keys(morphs);
    const std::vector<AgentPartMember> meshes =
        members_of(host, {"GAMEDATA", "FRONTEND", "MANSKM.HOG"});
    cache.add_mesh_part_keys(names_of(meshes));
    // Takes the members themselves and not their names, because empty bone presets are skipped by
    // size.
    cache.load_bone_presets(meshes);
    load_morph_lists(cache, host, morph_archive, morphs);
    return cache;
}

// No swap rules or Man sort records are loaded and swap_rules_enabled stays false. The camera
// preset routines raise on such a cache until load_man_sort_records has filled it, except an
// approach whose counter is 0.
AgentPartCache load_level_part_cache(const AgentPartDiscHost& host, std::string_view level_folder) {
    AgentPartCache cache;
    const AgentPartPath morph_archive = {"GAMEDATA", "COMMON", "MORPH.HOG"};
    const std::vector<AgentPartMember> morphs = members_of(host, morph_archive);
    // Same order as the front end: morph part keys first, mesh part keys after them, so the morph
    // keys take the low indexes.
    cache.reset_part_keys(morphs);
    load_morph_lists(cache, host, morph_archive, morphs);
    const std::string level(level_folder);
    cache.add_texture_keys(names_of(members_of(host, {"GAMEDATA", level, "NPCTEX.HOG"})));
    const std::vector<AgentPartMember> meshes = members_of(host, {"GAMEDATA", level, "NPCSKM.HOG"});
    cache.add_mesh_part_keys(names_of(meshes));
    cache.load_bone_presets(meshes);
    return cache;
}

}  // namespace tovik
