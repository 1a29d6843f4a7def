/*
 * Settles which appearance manifest the player is drawn with, and finds the figure whose packing a
 * costume uses. The agent's manifest is taken when there is one. Otherwise the manifest of roster
 * record 0 is loaded, mesh and texture names are derived from the archives' member lists, and the
 * manifest is accepted only if those names match the given part list. The result and its part
 * indices are stored in objects the caller owns, so later calls return the cached manifest.
 * Separate functions build a packing from a plain list of names and look up a costume's figure.
 */
#include "player_appearance.h"

#include <stdexcept>

namespace tovik {

namespace {

// Each source is checked where it is first needed, so a path that does not use a source accepts a
// null pointer for it. With an agent appearance, for example, the roster is not looked at.
template <class T>
T& input(T* pointer, std::string_view name) {
    if (pointer == nullptr) {
        throw std::runtime_error("Character drawing: the player appearance was given no " +
                                 std::string(name) + ".");
    }
    return *pointer;
}

struct DerivedPart {
    std::string mesh;
    std::string texture;
};

// The mesh member a part key is drawn from: the last LOD-0 member of the SKM
// list that matches it, else (when no member matched at all) its variant-0
// file in MANSKM.HOG.
std::optional<std::string> part_mesh_name(const CharacterArchives& archives,
                                          const AppearancePartFiles& part) {
    std::optional<std::string> name;
    bool matched = false;
    for (const HogMemberRef& ref : archives.skm_members) {
        const auto variant = skm_member_variant(part.key, ref.member);
        if (!variant) continue;
        matched = true;
        // A variant of 1 sets matched but gives no name. A key that matches only such members
        // therefore gets no mesh, and the fallback below is not tried for it.
        if (*variant != 1) name = ref.member;
    }
    if (!matched && !part.blank && archives.manskm_members.contains(part.files[0])) {
        name = part.files[0];
    }
    return name;
}

// The texture member of a texture key: the last LOD-0 match in NPCTEX.HOG,
// else the last LOD-1 one, else the key's variant-0 file (empty for a blank
// key).
std::string part_texture_name(const CharacterArchives& archives,
                              const AppearancePartFiles& texture) {
    // These point at strings inside the archive's list, so only the winning name is copied. The
    // scan runs to the end because a later match replaces an earlier one.
    const std::string* lod0 = nullptr;
    const std::string* lod1 = nullptr;
    for (const HogMemberRef& ref : archives.npctex_members) {
        const auto variant = tdx_member_variant(texture.key, ref.member);
        if (!variant) continue;
        (*variant == 1 ? lod1 : lod0) = &ref.member;
    }
    if (lod0 != nullptr) return *lod0;
    if (lod1 != nullptr) return *lod1;
    return texture.blank ? std::string() : texture.files[0];
}

}  // namespace

// Only the stem is normalised. The text from the first dot on is added as written, so extensions
// must agree exactly for two names to compare equal.
std::string normalised_member_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    std::string out = member_stem_key(name);
    if (dot != std::string_view::npos) out += name.substr(dot);
    return out;
}

AppearancePacking part_list_packing(const std::vector<std::pair<std::string, std::string>>& meshes,
                                    const std::vector<std::string>& textures) {
    constexpr std::size_t kPairs = 32;
    // 31 meshes fill pairs 0 to 30 and leave pair 31 for the terminator; 32 would leave no room
    // for it.
    if (meshes.size() >= kPairs)
        appearance_error(std::to_string(meshes.size()) + " parts leave the packing no terminator pair");
    AppearancePacking packing;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const AppearanceKey part = key_of_name(member_stem_key(meshes[i].second));
        // The texture list may be shorter than the mesh list. A missing or empty texture takes the
        // part's own key, and textures beyond the last mesh are ignored.
        const std::string texture = i < textures.size() ? textures[i] : std::string();
        write_manifest_name(packing, pair_part_offset(i), part);
        write_manifest_name(packing, pair_texture_offset(i),
                            texture.empty() ? part : key_of_name(member_stem_key(texture)));
    }
    // The terminator: an empty pair, written, ends the list.
    write_manifest_name(packing, pair_part_offset(meshes.size()), AppearanceKey{});
    write_manifest_name(packing, pair_texture_offset(meshes.size()), AppearanceKey{});
    return packing;
}

const AppearanceManifest& player_appearance(const PlayerAppearanceSources& sources) {
    PlayerAppearanceCache& cache = input(sources.cache, "appearance cache");
    // A cached manifest is returned without looking at the other sources, so changes to them have
    // no effect until the cache is reset.
    if (cache.computed) return cache.manifest;
    std::vector<std::uint64_t>& part_indices = input(sources.part_indices, "part index table");

    const std::optional<AppearanceManifest>& agent =
        input(sources.agent_appearance, "agent appearance");
    if (agent) {
        // Copied before the cache is marked as computed, so a missing index table throws with the
        // cache still unset.
        std::vector<std::uint64_t> indices =
            input(sources.agent_part_indices, "agent part indices");
        cache.manifest = *agent;
        cache.computed = true;
        part_indices = std::move(indices);
        return cache.manifest;
    }

    const std::vector<RegistryMember>& registry = input(sources.registry, "appearance registry");
    if (registry.empty()) {
        throw std::runtime_error(
            "001b3b60: the body switch needs the appearance registry (the mission scripts' NPCs)");
    }
    // If several records carry number 0, the last one counts, and it must have role 1. The pointer
    // refers into the caller's roster.
    const RosterRecord* record = nullptr;
    for (const RosterRecord& r : input(sources.roster, "roster")) {
        if (r.record_number == 0) record = &r;
    }
    if (record == nullptr || record->role != 1) {
        throw std::runtime_error("001b3b60: no role-1 roster record 0 (the player's appearance)");
    }
    AppearanceManifest manifest =
        load_appearance_manifest(record->registry_key, static_cast<int>(record->variant_number),
                                 registry.data(), registry.size());

    const CharacterArchives& archives = input(sources.archives, "character archives");
    // Pairs without a mesh are skipped, so the index list keeps each drawn part's pair number: if
    // pair 1 of 0 to 3 has no mesh, the indices are 0, 2, 3.
    std::vector<DerivedPart> derived;
    std::vector<std::uint64_t> derived_indices;
    for (std::size_t i = 0; i < manifest.pairs.size(); ++i) {
        const std::optional<std::string> mesh = part_mesh_name(archives, manifest.pairs[i].part);
        if (!mesh) continue;
        derived.push_back({*mesh, part_texture_name(archives, manifest.pairs[i].texture)});
        derived_indices.push_back(i);
    }

    const auto& meshes = input(sources.part_meshes, "player part list");
    const auto& textures = input(sources.part_textures, "player part textures");
    // The comparison below reads both lists with the same index, so they must be equally long.
    if (meshes.size() != textures.size()) {
        throw std::runtime_error("001b3b60: the player's part list names " +
                                 std::to_string(meshes.size()) + " meshes and " +
                                 std::to_string(textures.size()) + " textures.");
    }
    // The parts have to agree in order as well as in name. Comparing the sizes first keeps the
    // index within both lists.
    bool equal = derived.size() == meshes.size();
    for (std::size_t i = 0; equal && i < derived.size(); ++i) {
        equal =
            normalised_member_name(derived[i].mesh) == normalised_member_name(meshes[i].second) &&
            normalised_member_name(derived[i].texture) == normalised_member_name(textures[i]);
    }
    if (!equal) {
        std::string text = "001b3b60: the --part / --tex list is not record 0's appearance " +
                           record->registry_key + " (";
        for (const DerivedPart& part : derived) text += " " + part.mesh + "/" + part.texture;
        // A separate exception type lets a caller tell a differing part list from the other
        // failures. Nothing has been cached at this point.
        throw PlayerAppearanceMismatch(text + " ); the body switch would start from another packing");
    }
    // Reached only after every check has passed, so the cache and the index table are filled
    // together.
    cache.manifest = std::move(manifest);
    cache.computed = true;
    part_indices = std::move(derived_indices);
    return cache.manifest;
}

// Returns an index into figures. Script bindings are tried first, then the figures' own costume
// ids, and the first match with a written packing and a live actor wins.
std::size_t costume_npc_packing(std::uint32_t id, const ScriptNpcBindings& bindings,
                                std::span<const CostumeFigure> figures,
                                const ActorLiveness& actors) {
    // Both queries are called by the live test below, so they must be present before the search
    // starts.
    if (!actors.deleted || !actors.traversable) {
        throw std::runtime_error(
            "Character drawing: the costume lookup was given no actor world (deleted and "
            "traversable queries).");
    }
    const auto live = [&actors](std::uint64_t actor) {
        return !actors.deleted(actor) && actors.traversable(actor);
    };
    for (const auto& [actor, binding] : bindings) {
        if (binding.ids[0] != id && binding.ids[1] != id) continue;
        // One nonzero gone entry rules out the whole binding, whichever of its two ids matched.
        if (binding.gone[0] != 0 || binding.gone[1] != 0 || !live(actor)) continue;
        if (binding.figure >= figures.size()) {
            throw std::runtime_error("001b3b60: the script NPC binding of actor " +
                                     std::to_string(actor) + " names figure " +
                                     std::to_string(binding.figure) + " of " +
                                     std::to_string(figures.size()) + ".");
        }
        // A bound figure whose packing is not written yet does not end the search; the remaining
        // bindings and then the figures are still tried.
        if (figures[binding.figure].packing_written) return binding.figure;
    }
    for (std::size_t i = 0; i < figures.size(); ++i) {
        const CostumeFigure& figure = figures[i];
        if (figure.costume_id == id && figure.packing_written && live(figure.actor)) return i;
    }
    throw std::runtime_error("001b3b60: costume NPC " + std::to_string(id) +
                             " has no live GOBJ +a0 packing");
}

}  // namespace tovik
