#pragma once
// The level's character meshes: the archive lists every lookup reads, the
// resident part list of the mesh cache (what body switches and disguises may
// load without reloading the level), the mesh cache of a packing and the part
// meshes and textures of an NPC figure.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_block.h"
#include "appearance_manifest.h"
#include "character_mesh_host.h"
#include "morph_part_tables.h"
#include "skm_model.h"
#include "tdx_texture.h"

namespace tovik {

struct HogMemberRef {
    HogPath path;
    std::string member;
    friend bool operator==(const HogMemberRef&, const HogMemberRef&) = default;
};

struct ResidentPart {
    AppearancePartFiles key;
    std::string member;                      // the LOD-0 mesh in MANSKM.HOG
    std::optional<std::string> lod1_member;  // its LOD-1 mesh, when the archive has one
};

struct CharacterArchives {
    const CharacterMeshHost* host = nullptr;
    // ".SKM" members of GAMEDATA/COMMON/MORPH.HOG, then of the level's NPCSKM.HOG.
    std::vector<HogMemberRef> skm_members;
    std::vector<ResidentPart> resident_parts;
    HogPath manskm_path{"GAMEDATA", "COMMON", "MANSKM.HOG"};
    std::set<std::string> manskm_members;
    HogPath morph_path{"GAMEDATA", "COMMON", "MORPH.HOG"};
    // The shape tables parts of MORPH.HOG are bound to.
    const MorphResources* morph_resources = nullptr;
    MorphTableCache* morph_tables = nullptr;
    // Every LOD-1 model loaded in the level. Entries are never removed or
    // moved before the level ends: meshes hold raw pointers into it.
    std::vector<std::unique_ptr<SkmModel>> lod1_models;
    // member_stem_key of a texture member -> the member.
    std::map<std::string, HogMemberRef> texture_map;
    // Every member of the level's NPCTEX.HOG.
    std::vector<HogMemberRef> npctex_members;
    HogPath mantex_path{"GAMEDATA", "COMMON", "MANTEX.HOG"};
    std::set<std::string> mantex_members;
    std::uint64_t blank_texture_count = 0;
    std::uint64_t undecoded_texture_count = 0;
    std::uint64_t face_binding_count = 0;
    std::uint64_t hand_binding_count = 0;
};

// The member lists of a level (`level_folder` under GAMEDATA), with no
// resident parts and an empty texture map.
CharacterArchives open_character_archives(const CharacterMeshHost& host,
                                          std::string_view level_folder);

struct PartMeshCache {
    std::vector<CharacterPartMesh> meshes;
    std::vector<Texture> textures;
    std::vector<bool> textured;
    std::vector<const SkmModel*> lod1_meshes;
    std::vector<std::optional<Texture>> lod1_textures;
    std::vector<std::string> part_names;
    std::vector<bool> lod1_fallback;
    std::vector<std::uint64_t> part_indices;
    std::vector<std::string> mesh_keys;
    std::vector<std::string> lod1_mesh_keys;
    std::string report;
};

struct LoadedActorParts {
    std::vector<CharacterPartMesh> meshes;
    std::vector<Texture> textures;
    std::vector<bool> textured;
    std::vector<std::optional<Texture>> lod1_textures;
    std::vector<const SkmModel*> lod1_meshes;
    std::vector<std::uint64_t> part_indices;
    std::vector<std::string> mesh_keys;
    std::vector<std::string> lod1_mesh_keys;
};

bool ends_with(std::string_view text, std::string_view suffix);
// The characters before the first '.', upper-cased.
std::string member_stem_key(std::string_view member);

void add_resident_part(std::vector<ResidentPart>& list, const AppearancePartFiles& key,
                       std::string_view member, const std::optional<std::string>& lod1_member);
void mesh_cache_load(CharacterArchives& archives, const std::vector<std::string>& keys);
PartMeshCache load_mesh_cache(CharacterArchives& archives, const AppearanceManifest& manifest,
                              std::optional<std::uint8_t> shape_index);

void load_part_texture(const CharacterMeshHost& host, Texture& target, bool& textured,
                       std::uint64_t& undecoded_count,
                       std::map<std::string, HogMemberRef>& texture_map, const HogPath& archive,
                       std::string_view member, std::string_view label);
void load_part_lod1_texture(const CharacterMeshHost& host, std::optional<Texture>& target,
                            std::map<std::string, HogMemberRef>& texture_map,
                            const HogPath& archive, std::string_view member,
                            std::string_view label);
LoadedActorParts load_actor_parts(CharacterArchives& archives, const AppearanceManifest& manifest,
                                  std::string_view label);

}  // namespace tovik
