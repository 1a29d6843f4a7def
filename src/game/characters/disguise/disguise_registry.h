#pragma once
// cMan::AddDisguise for the local player: a registry member's look merged
// over the player's packing, the parts and textures the new look needs made
// resident, what only the old look used released, the look installed and, on
// a new hard mesh, the attach slots recomputed. One report line per call.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "man_sort.h"
#include "player_look.h"

namespace tovik {

inline constexpr std::uint32_t kLevelStartDisguiseCaller = 0x1c1e70;

// The Man sort of a packing against the level's MANSORT2.TXT, read from the
// disc while the table is empty.
ManSortResult man_sort_lookup(LookSession& session, const AppearancePacking& packing);
// The bytes of GAMEDATA/FRONTEND/MANSORT2.TXT from the session's disc.
std::vector<std::uint8_t> read_man_sort_file(const LookSession& session);

// Adds the hard mesh and every pair's mesh name to `meshes`, every pair's
// texture name and the terminator texture's to `textures`.
void collect_packing_names(std::set<std::string>& meshes, std::set<std::string>& textures,
                           const AppearancePacking& packing);

// False when the disguise table's entry is empty (nothing changes), true when
// the disguise was applied. Nothing is undone when it throws: callers treat
// a failed disguise as fatal.
bool disguise_registry_update(LookSession& session, std::int32_t disguise_index,
                              std::uint32_t caller);

// The disguise index of a client: bits 24 to 30 of its key minus one, 0 for 0.
std::int32_t disguise_index_of_key(std::uint32_t key);

// The local player's key for the level-start disguise: its LAN key in a LAN
// game, else the key of population record 0's roster entry (0 without one).
std::uint32_t local_disguise_key(std::optional<std::uint32_t> lan_key,
                                 const std::vector<RosterRecord>& roster);

// The level-start disguise's line for a level whose DISGUISE members find no
// appearance registry to take them from (`count` members).
std::string level_disguise_not_applied(std::string_view level_folder, std::size_t count);

// The level-start disguise: with DISGUISE members in the level's skeleton
// archive, applies the local client's disguise when the registry was built,
// else reports that it is not applied. The result is not used.
void level_start_disguise(LookSession& session, std::string_view level_folder,
                          const std::vector<std::string>& skeleton_members,
                          std::uint32_t local_key);

}  // namespace tovik
