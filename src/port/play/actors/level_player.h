#pragma once
// The player's look and body as a level pass reads them: the appearance
// (a play_as character, the level's own record 0, the front end's agent or
// the command line's parts), the skeleton, the male motion set's clips and
// the skinned parts with their textures.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "animated_character.h"
#include "animation_player.h"
#include "appearance_manifest.h"
#include "graph_manifest.h"
#include "play_options.h"
#include "population.h"
#include "skeleton_definition.h"
#include "tdx_texture.h"

namespace tovik {
struct DiscImage;
}

namespace tovik::play {

// What the front end, when the pass has one, tells the player step.
struct FrontendPlayerLook {
    std::string play_as = "off";  // its current settings' play_as value
    bool record0_model = false;   // its session's record-0 model flag
    // Its current agent's appearance block.
    AppearanceBlock agent_block;
};

// The play_as word: the front end's, else the --port-settings file's, else
// "off"; --play-as replaces it.
std::string settle_play_as_word(const PlayOptions& options, const FrontendPlayerLook* frontend);

// The levels that keep their story character's own model as the player's.
bool level_keeps_record0_model(std::string_view level);

struct PlayerDescription {
    std::string skeleton;
    std::string hard_mesh;
    std::vector<std::pair<std::string, std::string>> parts;  // (archive, member)
    std::vector<std::string> textures;                       // empty: none
    std::optional<AppearanceManifest> agent_appearance;
    std::vector<std::uint64_t> appearance_part_indices;
    std::uint8_t record0_appearance = 0;
    std::shared_ptr<const SkeletonDefinition> skeleton_definition;
    std::uint32_t male_bone_count = 0;
    AnimationClipLibrary clips;
    std::vector<CharacterPart> part_records;
    std::vector<Texture> part_textures;
    std::vector<bool> textured;
};

struct PlayerLookRequest {
    DiscImage& disc;
    const PlayOptions& options;
    const std::string& level;
    const Population& population;
    const AnimationGraphManifest& male_graph;
    bool female_graph = false;  // --female-graph's manifest was loaded
    const FrontendPlayerLook* frontend = nullptr;
    std::ostream& out;
};

// The whole step; its errors end the pass, apart from part textures, whose
// errors are printed.
PlayerDescription read_player_description(const PlayerLookRequest& request);

}  // namespace tovik::play
