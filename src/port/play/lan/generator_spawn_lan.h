#pragma once
// The LAN core's side of a generator spawn in a network game: the new NPC's
// registration under its generator, the NPC object's spawn virtual when the
// actor is activated, the network part of the NPC's +fc (its network
// registration and this console's NPC info object), and the spawn message
// 0x0051f058 to every peer.
//
// Game thread only; each runs in a load transaction of the core, so the
// background load pump never runs beside it.

#include "lan_net_core.h"

namespace tovik {
struct GeneratorSpawnMessage;
struct GeneratorSpawnSession;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play::netbind {

// Fills the session's `lan_register_npc`, `lan_spawn_virtual`,
// `lan_take_key` and `lan_send_spawn` from the core, which outlives the
// session's use of them.
void bind_generator_spawn_core(GeneratorSpawnSession& session, lan::LanNetCore& core);

// The core's spawn record of a spawn message: the generator, the NPC's key,
// the health, serial and node, the placement rows and the position, in the
// message's order.
lan::LanNetCore::NpcSpawnRecord npc_spawn_record(const GeneratorSpawnMessage& message);

}  // namespace tovik::play::netbind
