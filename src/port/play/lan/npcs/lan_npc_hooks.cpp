#include "lan_npc_hooks.h"

#include "actor_network_hooks.h"
#include "lan_net_core.h"
#include "lan_net_humans.h"

namespace tovik::play {

LanNpcHooks::LanNpcHooks(lan::LanNetCore& core, const LanNpcHookSources& sources) : core_(core) {
    // A received inventory names its weapons by class: the slot each goes
    // to and the ammunition it comes with are the level's database's.
    if (sources.weapons != nullptr)
        install_network_weapon_resolvers(core_, *sources.weapons, sources.frontend);
}

LanNpcHooks::~LanNpcHooks() {
    // The resolvers read the level's database, which goes with the level.
    core_.humans().weapon_class_slot = nullptr;
    core_.humans().weapon_slot_contents = nullptr;
}

}  // namespace tovik::play
