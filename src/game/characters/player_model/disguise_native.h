#pragma once
// cMan_AddDisguise (00391020) as the translated game code calls it with any
// player slot. The local player (or any slot outside a LAN game) goes to the
// disguise operation. Another console's player cannot be rebuilt here, its
// figure being driven by that console's own appearance data: the disguise is
// only checked to leave that player's look as it already is.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_block.h"
#include "appearance_manifest.h"
#include "player_look.h"

namespace tovik {

// The actor record of a remote human's figure, as far as the check reads it.
struct LanRosterFigure {
    std::string name;
    std::uint32_t actor_key = 0;
};

// One human of the LAN game's roster.
struct LanHumanRosterEntry {
    std::optional<LanRosterFigure> figure;
    std::int32_t slot = 0;
    std::uint32_t object_id = 0;  // 0 for none
    std::uint8_t removed = 0;
    AppearanceBlock block;  // as received
    std::uint8_t block_arrived = 0;
};

struct DisguiseNativeContext {
    bool lan_game = false;
    std::int32_t local_slot = 0;  // the local player's client index
    const std::vector<LanHumanRosterEntry>* roster = nullptr;
    const std::vector<RegistryMember>* registry = nullptr;
    // Present only when the appearance registry was built.
    const DisguiseTable* disguise_table = nullptr;
    // The local player's disguise operation (index, caller).
    std::function<void(std::int32_t, std::uint32_t)> local_disguise;
    // One report line; standard output when empty.
    std::function<void(std::string_view)> print;
};

// The context of a level's look session: its registry and disguise table,
// and the local player's disguise operation (`disguise_registry_update`).
DisguiseNativeContext disguise_native_context(LookSession& session, bool lan_game,
                                              std::int32_t local_slot,
                                              const std::vector<LanHumanRosterEntry>* roster);

void add_disguise_native(const DisguiseNativeContext& context, std::int32_t slot,
                         std::int32_t disguise_index, std::uint32_t caller);

// The names a look is drawn from, in one line: first and second name, hard
// mesh, skeleton, each pair's mesh/texture, then the terminator texture.
std::string look_text(const AppearancePacking& packing);

}  // namespace tovik
