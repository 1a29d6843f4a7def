#pragma once
// The two appearance lookups that body switches, disguises and the part
// draw order share: the look the player's drawn model was built from, and
// the live NPC whose packing serves a costume id.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "appearance_manifest.h"
#include "character_mesh_cache.h"

namespace tovik {

// One record of the level's NPC roster, as the play session builds it from
// the population. Role 1 with record number 0 is the player's appearance.
struct RosterRecord {
    std::uint64_t record_number = 0;
    std::uint32_t key = 0;
    std::uint8_t role = 0;
    std::string registry_key;
    std::uint32_t variant_number = 0;
};

// One entry of the play session's script NPC bindings, kept in a map ordered
// by the NPC's actor index for the level.
struct ScriptNpcBinding {
    std::uint64_t figure = 0;            // index into the NPC figure list
    std::array<std::uint32_t, 2> ids{};  // the two identifiers the scripts name it by
    std::array<std::uint8_t, 2> gone{};  // non-zero for an entry that no longer counts
};

using ScriptNpcBindings = std::map<std::uint32_t, ScriptNpcBinding>;

// The player's look for the level, computed at the first call.
struct PlayerAppearanceCache {
    AppearanceManifest manifest;
    bool computed = false;
};

// What `player_appearance` reads: the level's archive lists, the parts the
// level loaded for the player (mesh archive and member, and in a parallel
// vector the texture member, empty for an untextured part), the agent's look
// when the game runs with one, the appearance registry and the roster.
struct PlayerAppearanceSources {
    const CharacterArchives* archives = nullptr;
    const std::vector<std::pair<std::string, std::string>>* part_meshes = nullptr;
    const std::vector<std::string>* part_textures = nullptr;
    // Written: the indices of the manifest's part pairs the player's model uses.
    std::vector<std::uint64_t>* part_indices = nullptr;
    const std::optional<AppearanceManifest>* agent_appearance = nullptr;
    const std::vector<std::uint64_t>* agent_part_indices = nullptr;
    const std::vector<RegistryMember>* registry = nullptr;
    const std::vector<RosterRecord>* roster = nullptr;
    PlayerAppearanceCache* cache = nullptr;
};

// The agent's look when there is one; else the last role-1 roster record 0's
// look from the registry, checked against the parts the level loaded for the
// player. Nothing is written when it throws; parts that are not that look
// raise PlayerAppearanceMismatch.
const AppearanceManifest& player_appearance(const PlayerAppearanceSources& sources);

// The player wears parts of its own (a --part / --tex list) that are not the
// look roster record 0 gives: a body switch would start from another packing.
struct PlayerAppearanceMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The pairs a part list stands for when it is no look the level knows (a
// --part / --tex list of the player's own choosing): each part's part key is
// its mesh member's stem and its texture key its texture member's stem, the
// key grammar the looks' keys are written in; a part without a texture takes
// its mesh's key for both, so that it keeps its category. At most 31 parts,
// the last pair slot being the terminator; a stem longer than 15 characters
// is no key. Both fail with "Character appearance: " and the reason.
AppearancePacking part_list_packing(const std::vector<std::pair<std::string, std::string>>& meshes,
                                    const std::vector<std::string>& textures);

// A member name compared the way the player's parts are: its stem upper-cased,
// then its extension as it stands.
std::string normalised_member_name(std::string_view name);

// What the costume lookup needs of one NPC figure.
struct CostumeFigure {
    std::uint32_t costume_id = 0;
    std::uint64_t actor = 0;
    bool packing_written = false;  // its GOBJ packing that serves others as a costume
};

// The actor world's liveness queries.
struct ActorLiveness {
    std::function<bool(std::uint64_t)> deleted;
    std::function<bool(std::uint64_t)> traversable;
};

// The index of the NPC figure whose written packing serves costume `id`: a
// counting script NPC binding first (in actor order), then a live figure
// carrying the id itself. Raises "001b3b60: costume NPC ID has no live GOBJ
// +a0 packing" when none does.
std::size_t costume_npc_packing(std::uint32_t id, const ScriptNpcBindings& bindings,
                                std::span<const CostumeFigure> figures,
                                const ActorLiveness& actors);

}  // namespace tovik
