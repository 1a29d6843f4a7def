#pragma once
// The player's body as far as the level load finishes it from the player
// description: the motion registries of both graphs (the female set's clips
// merged into the shared clip map), the check of the player's skeleton and
// the morph parts, the animated character with its animation, the
// level-of-detail 1 meshes and textures of the player's parts and the mods'
// replacements of the player's model.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actor_motion_registry.h"
#include "character_animation.h"
#include "figure_builder.h"
#include "level_load.h"
#include "level_player.h"
#include "morph_part_tables.h"
#include "skm_model.h"
#include "tdx_texture.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

struct PlayerMotionSets {
    ActorMotionRegistry male;
    std::optional<ActorMotionRegistry> female;  // with --female-graph
    bool female_player = false;                 // the player uses the female set
};

// Builds the registries, merges the female clips into the player's clip map,
// checks the skeleton and, without an agent appearance, prints the
// "Player model" line.
PlayerMotionSets build_player_motion_sets(DiscImage& disc, const LevelGraphs& graphs,
                                          PlayerDescription& player, std::ostream& out);

// A member name's level-of-detail 1 name: character 15 set to '1'. Meshes
// take it only when that character is '0'; none when the name is shorter.
std::optional<std::string> lod1_mesh_name(const std::string& member);
std::optional<std::string> lod1_texture_name(const std::string& member);

struct PlayerLod1 {
    // Per part: the mesh drawn at LOD 1 (the part's own, one loaded here, or
    // none); it points into the description's part records or `loaded`.
    std::vector<const SkmModel*> meshes;
    std::vector<std::unique_ptr<SkmModel>> loaded;
    // The mods' keys of each part's member and of its LOD 1 mesh's member
    // (empty without a LOD 1 mesh).
    std::vector<std::string> member_keys;
    std::vector<std::string> lod1_keys;
    std::vector<std::optional<Texture>> textures;
};

// Over the character's parts, in the description's part order.
PlayerLod1 load_player_lod1(DiscImage& disc, const PlayerDescription& player,
                            std::span<const CharacterPart> parts);

// The shape table of the player's look: the appearance's when there is one,
// else from the first part name that decides it (2 for "BODY" at its second
// character, 1 for a leading '1', 0 for a leading '2'; 2 when none does).
std::uint32_t player_shape_table(const PlayerDescription& player);

struct PlayerBody {
    std::unique_ptr<MorphResources> morph;
    std::uint32_t shape_table = 0;
    std::unique_ptr<AnimatedCharacter> character;
    std::unique_ptr<CharacterAnimation> animation;
    std::shared_ptr<const CharacterReplacementModel> replacement;
};

// The morph parts, the animated character (taking the description's part
// records), its base shape and its animation with `motion` as its first.
// `shared_flag` is the level's shared animation flag: it is set to 0 and the
// animation holds its address (every figure of the level reads the same one).
PlayerBody build_player_body(DiscImage& disc, const LevelGraphs& graphs,
                             const PlayerMotionSets& sets, PlayerDescription& player,
                             const std::string& motion, std::uint32_t& shared_flag,
                             std::ostream& out);

// The mods' replacements of the player's model, hung on the part textures.
void apply_player_model_mods(const CharacterModHooks& hooks, PlayerBody& body,
                             PlayerDescription& player, PlayerLod1& lod1);

}  // namespace tovik::play
