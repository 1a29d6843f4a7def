#pragma once
// The LAN core's side of a generator spawn in a network game: the new NPC's
// registration under its generator, the NPC object's spawn virtual when the
// actor is activated, and the network part of the NPC's +fc (its network
// registration and this console's NPC info object).
//
// Game thread only; each runs in a load transaction of the core, so the
// background load pump never runs beside it.

namespace tovik {
struct GeneratorSpawnSession;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play::netbind {

// Fills the session's `lan_register_npc`, `lan_spawn_virtual` and
// `lan_take_key` from the core, which outlives the session's use of them.
void bind_generator_spawn_core(GeneratorSpawnSession& session, lan::LanNetCore& core);

}  // namespace tovik::play::netbind
