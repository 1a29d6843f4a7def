/*
 * Finds the backpack lying by a remote player's figure in a LAN game. The finder walks the remote
 * humans to the first one with a live figure, collects the positions of the combat's backpacks and
 * lets the distance test choose among them. It keeps no result between calls, so each call sees
 * the current state.
 */
#include "remote_backpack_finder.h"

#include <cmath>
#include <vector>

#include "actor_world.h"
#include "combat_play.h"
#include "level_lan_session.h"
#include "weapon_backpack.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik::play {
namespace {

constexpr float kBackpackReach = 1.5f;
constexpr float kBackpackHeight = 2.0f;
// The backpack's position in its transform component.
constexpr std::uint32_t kBackpackPosition = 64;

}  // namespace

std::optional<BackpackPoint> backpack_near(const BackpackPoint& human,
                                           std::span<const BackpackPoint> backpacks) {
    std::optional<BackpackPoint> found;
    float nearest = 0.0f;
    for (const BackpackPoint& at : backpacks) {
        // Written as a negated comparison so that a NaN height is skipped too; a difference of
        // exactly 2 is already too far.
        if (!(std::fabs(at[2] - human[2]) < kBackpackHeight)) continue;
        const float distance = std::hypot(at[0] - human[0], at[1] - human[1]);
        if (!(distance <= kBackpackReach)) continue;
        // Without the check on found, the starting nearest of 0 would reject every backpack not
        // exactly at the human's place. With distances 1.2, 0.5 and 0.5, the second replaces the
        // first and the third replaces the second.
        if (found && distance > nearest) continue;
        found = at;
        nearest = distance;
    }
    return found;
}

std::function<std::optional<BackpackPoint>()> remote_backpack_finder(netbind::LevelLanSession& lan,
                                                                     ActorWorld& world,
                                                                     CombatPlaySession* combat) {
    return [lan = &lan, world = &world, combat]() -> std::optional<BackpackPoint> {
        if (combat == nullptr) return std::nullopt;
        lan::LanNetCore& core = lan->core();
        for (const lan::RemoteHuman& human : core.humans().remote_humans) {
            if (human.key == core.object_manager().local_player_key()) continue;
            const std::optional<std::uint64_t> actor = lan->keys().actor_of_lan_key(human.key);
            // The index is checked against the world's size before it is used to ask about
            // deletion.
            if (!actor || *actor >= world->size() || world->deleted(*actor)) continue;
            const Float4 root = world->actor(*actor).root_matrix().position;
            std::vector<BackpackPoint> backpacks;
            for (const CombatBackpack& backpack : combat->backpacks()) {
                BackpackPoint at{};
                // Three consecutive floats, at offsets 64, 68 and 72.
                for (std::uint32_t k = 0; k < 3; ++k)
                    at[k] = backpack_transform_f32(backpack.transform, kBackpackPosition + 4 * k);
                backpacks.push_back(at);
            }
            // Ends the search at this human even when no backpack is in reach; later humans are
            // not tried.
            return backpack_near({root[0], root[1], root[2]}, backpacks);
        }
        return std::nullopt;
    };
}

}  // namespace tovik::play
