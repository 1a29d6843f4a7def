#pragma once
// The pickup notices of a LAN game: what a character takes from or gives to
// a backpack or crate here (CrateInteractMsg and InventoryMsg, generic
// messages 17 and 18) is for the session host's mission scripts. A joining
// console sends its notices to the host and keeps none; the host keeps its
// own for its scripts; kind-5 crate notices go to every console and stay
// here too. Outside a LAN game every notice stays for the level's scripts.
//
// Game thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "combat_play.h"
#include "lan_actor_keys.h"

namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

struct WorldMessageQueues;

// The frame's notices of the combat session, and the lists this console's
// own scripts take them from. Without the network every notice stays here.
struct PickupNotices {
    const std::vector<CombatBackpack>* backpacks = nullptr;
    lan::LanNetCore* core = nullptr;  // null outside a LAN game
    const netbind::LanActorKeys* keys = nullptr;
    std::vector<BackpackMenuMessage>* local_crates = nullptr;
    std::vector<ItemTransferMessage>* local_inventory = nullptr;
};

void send_pickup_notices(PickupNotices& notices, const std::vector<BackpackMenuMessage>& crates,
                         const std::vector<ItemTransferMessage>& inventory);

// The notices this console keeps, in the world message queues its scripts
// take them from: a crate note's kind byte is its flags, and the Who, when
// the notice names one, its actor.
void queue_pickup_notices(const std::vector<BackpackMenuMessage>& crates,
                          const std::vector<ItemTransferMessage>& inventory, WorldMessageQueues& queues);

// A level without a LAN game: each combat frame's notices all stay here,
// for the level's own scripts.
void install_local_pickup_notices(std::function<void(const CombatPlayFrame&)>& hook,
                                  const CombatPlaySession& combat, WorldMessageQueues& queues);

}  // namespace tovik::play
