#pragma once
// The LAN core's side of a generator spawn in a network game: the new NPC's
// registration under its generator, the NPC object's spawn virtual when the
// actor is activated, the network part of the NPC's +fc (its network
// registration and this console's NPC info object), and the spawn message
// 0x0051f058 to every peer.
//
// Game thread only; each runs in a load transaction of the core, so the
// background load pump never runs beside it.

#include <functional>

#include "generator_frame_step.h"
#include "npc_books.h"
#include "lan_net_core.h"
#include "lan_net_level_network.h"

namespace tovik {
struct GeneratorSpawnMessage;
struct GeneratorSpawnSession;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play::netbind {

// Fills the session's `lan_register_npc`, `lan_spawn_virtual`,
// `lan_take_key`, `lan_send_spawn`, `console_ids` (the core's registry of
// this console's object IDs) and `lan_record_word` from the core, which
// outlives the session's use of them.
void bind_generator_spawn_core(GeneratorSpawnSession& session, lan::LanNetCore& core);

// The core's spawn record of a spawn message: the generator, the NPC's key,
// the health, serial and node, the placement rows and the position, in the
// message's order.
lan::NpcSpawnRecord npc_spawn_record(const GeneratorSpawnMessage& message);

// A spawn message as the core received it, in the form the generator step
// takes: the position, the rotation rows made from the message's three
// angles, the NPC's key, health, serial and node.
GeneratorSpawnMessage received_spawn_message(const lan::GeneratorSpawn& spawn);

// A generator notice of the core's message pump as the play delivers it,
// and the core's side of its delivery: the network game's flags, the
// addressed object's generator, the generator world's data (with the
// core's word 004f56c0 read, applied and written back when it changed) and
// the notice's NPC word. A word the core holds an NPC block of counts as
// one with a script projection. The core and the world outlive the hosts.
GeneratorNotice generator_notice(const lan::GeneratorNotice& notice);
GeneratorNoticeHosts generator_notice_hosts(lan::LanNetCore& core, GeneratorWorld& world,
                                            const lan::GeneratorNotice& notice);

// The network side of the level's generator step over the core, which
// outlives it; `actor_key` gives a spawned NPC's key from its actor.
GeneratorFrameNetwork generator_frame_network(lan::LanNetCore& core,
                                              std::function<std::uint32_t(std::uint32_t actor)> actor_key);

}  // namespace tovik::play::netbind
