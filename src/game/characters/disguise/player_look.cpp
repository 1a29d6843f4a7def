/*
 * Installs a finished part mesh cache as the player's look and holds the helpers the disguise code
 * shares with it. The cache's meshes move into the animated character first; LOD-1 fallbacks and
 * hit parts are then built as pointers into the character's own part list, so they have to be
 * rebuilt whenever the parts are replaced. Mod overrides are applied after the textures are in
 * place and before the skin is refreshed. The session accessors throw when the cache, the archives
 * or their host are missing, so their callers get a usable reference.
 */
#include "player_look.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace tovik {

// Presence is compared as zero or nonzero, and two absent slots are equal whatever else they hold.
// Just the low byte of the node word counts: 0x0105 and 0x0205 match.
bool attach_slot_equal(const AttachSlot& a, const AttachSlot& b) {
    if ((a.present != 0) != (b.present != 0)) return false;
    if (a.present == 0) return true;
    if ((a.node_word & 0xFFu) != (b.node_word & 0xFFu)) return false;
    for (std::size_t i = 0; i < a.frame.size(); ++i) {
        if (!(a.frame[i] == b.frame[i])) return false;
    }
    return true;
}

AppearanceManifest& player_body(LookSession& session) {
    if (session.player_sources.cache == nullptr)
        throw std::runtime_error(
            "Character looks: the player's appearance has no cache to rewrite.");
    // Runs before the manifest is handed out, and its exceptions reach the caller. The reference
    // is to the cached manifest itself, so edits through it change the stored look.
    player_appearance(session.player_sources);
    return session.player_sources.cache->manifest;
}

CharacterArchives& session_archives(const LookSession& session) {
    if (session.archives == nullptr)
        raise_unfilled_host_slot(kCharacterMeshBundle, "disc",
                                 " (the level's character archives were never opened)");
    return *session.archives;
}

const CharacterMeshHost& session_host(const LookSession& session) {
    const CharacterArchives& archives = session_archives(session);
    if (archives.host == nullptr)
        raise_unfilled_host_slot(kCharacterMeshBundle, "disc", " (the archives were never opened)");
    return *archives.host;
}

std::vector<CharacterPart> character_parts_of(std::vector<CharacterPartMesh>&& meshes) {
    std::vector<CharacterPart> parts;
    parts.reserve(meshes.size());
    for (CharacterPartMesh& mesh : meshes) {
        parts.push_back(CharacterPart{std::move(mesh.name), std::move(mesh.model),
                                      std::move(mesh.morph_data), mesh.morph_binding});
    }
    return parts;
}

std::vector<HitPart> hit_parts_of(const AnimatedCharacter& character,
                                  const std::vector<std::string>& part_names,
                                  const std::vector<const SkmModel*>& lod1_meshes) {
    const std::vector<CharacterPart>& parts = character.parts();
    // The names and LOD-1 meshes are indexed by part, so each list must be at least as long as the
    // parts; extra entries are ignored.
    if (part_names.size() < parts.size() || lod1_meshes.size() < parts.size())
        throw std::runtime_error("0038c920: the part lists of a look differ in length.");
    std::vector<HitPart> entries;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::uint8_t region = part_hit_class(part_names[i]);
        // Holds the address of a mesh inside the character, valid only until its parts are
        // replaced.
        entries.push_back(HitPart{&parts[i].mesh, lod1_meshes[i], region, region});
    }
    return entries;
}

void fill_lod1_fallbacks(const AnimatedCharacter& character, PartMeshCache& cache) {
    const std::vector<CharacterPart>& parts = character.parts();
    for (std::size_t i = 0; i < cache.lod1_meshes.size() && i < parts.size(); ++i) {
        // A part without a LOD-1 mesh uses its full mesh, but only where the cache flags that
        // fallback; otherwise the pointer stays null.
        if (cache.lod1_meshes[i] == nullptr && i < cache.lod1_fallback.size() &&
            cache.lod1_fallback[i])
            cache.lod1_meshes[i] = &parts[i].mesh;
    }
}

void install_player_look(LookSession& session, PartMeshCache&& cache,
                         std::string_view skeleton_name, std::uint8_t body_state,
                         bool wears_disguise) {
    PlayerLook& player = session.player;
    if (player.character == nullptr)
        throw std::runtime_error("0038c920: the player has no animated character to dress.");
    AnimatedCharacter& character = *player.character;
    character.replace_parts(character_parts_of(std::move(cache.meshes)));
    player.part_indices = std::move(cache.part_indices);
    player.body_state = body_state;
    // Must follow replace_parts, as it points at the new parts, and come before lod1_meshes is
    // moved to the player.
    fill_lod1_fallbacks(character, cache);
    player.textures = std::move(cache.textures);
    player.textured = std::move(cache.textured);
    player.lod1_meshes = std::move(cache.lod1_meshes);
    player.lod1_textures = std::move(cache.lod1_textures);

    std::shared_ptr<const CharacterReplacementModel> overrides;
    if (session.mods.model_overrides) {
        // The player's sex is not known here: the face and hand shapes of its
        // replaced parts are not matched.
        const CharacterOverrideRequest request = character_override_request(
            &character.skeleton(), skeleton_name, cache.mesh_keys, cache.lod1_mesh_keys, {},
            character.parts(), nullptr, -1);
        overrides = session.mods.model_overrides(request);
    }
    // Stored even when null, which clears the overrides of the previous look.
    player.model_overrides = overrides;
    if (overrides) {
        if (!session.mods.apply_replacements)
            throw std::runtime_error(
                "0038c920: a mod replaces the player's model but the mods' replacement pass is "
                "missing.");
        session.mods.apply_replacements(*overrides, player.textures, player.textured,
                                        player.lod1_textures);
    }

    // The skinned part count is read after the refresh, so it belongs to the new parts.
    if (character.skin_stale()) character.refresh_skin();
    player.geometry_count = character.skinned_parts().size();
    // The old hit parts point at meshes that were just replaced, so combat gets a new list for
    // actor 0, the player.
    if (session.combat != nullptr)
        session.combat->replace_hit_parts(
            0, hit_parts_of(character, cache.part_names, player.lod1_meshes));
    player.look_changed = true;
    // The flag is only ever set here; installing a look with false leaves it as it was.
    if (wears_disguise) player.wears_disguise = true;
}

std::string listed_names(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += ' ' + name;
    return text;
}

}  // namespace tovik
