/*
 * Answers each lookup by walking the remote slots afresh, so the handler sees later changes to
 * them.
 */
#include "remote_player_position.h"

#include "actor_world.h"
#include "lan_actor_keys.h"
#include "solo_actor_simulation.h"

namespace tovik::play::netbind {

RemotePlayerPosition remote_player_position_handler(const NetworkRosters& rosters, ActorWorld& world) {
    return [&rosters, &world](std::uint32_t object) -> std::optional<MissionScriptWorld::Position> {
        // Without this, 0 would match a slot whose key is 0.
        if (object == 0) return std::nullopt;
        for (const LanRemote& slot : rosters.lan_remotes) {
            if (slot.retired || slot.key != object || slot.figure == nullptr) continue;
            const std::uint64_t actor = slot.figure->actor;
            // The bounds test runs first; a slot failing here leaves a later one to answer.
            if (actor >= world.size() || world.deleted(actor)) continue;
            const Float4 at = world.actor(actor).world_transform();
            return MissionScriptWorld::Position{at[0], at[1], at[2], at[3]};
        }
        return std::nullopt;
    };
}

}  // namespace tovik::play::netbind
