// The hooks of the LAN core's LanNpcControl part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play's answers about its NPCs by LAN key; each NPC control case refuses
// while the one it needs is empty.
TOVIK_LAN_CORE_HOOK(npc_closest_player, "an NPC's closest player", std::function<std::int32_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(npc_controller_flags, "an NPC's controller flags", std::function<std::uint8_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(npc_readiness, "an NPC's readiness", std::function<bool(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(npc_5d, "an NPC's +0x5d", std::function<void(std::uint32_t key, bool)>)
TOVIK_LAN_CORE_HOOK(npc_gobj_enabled, "an NPC's GOBJ enable", std::function<void(std::uint32_t key, bool)>)
TOVIK_LAN_CORE_HOOK(npc_node_terrain, "an NPC's node terrain test", std::function<bool(std::uint32_t key)>)
// The live actor's three root bytes (+0x2c, +0x2d, +0x2e of the block).
TOVIK_LAN_CORE_HOOK(npc_actor_root_bytes, "an NPC actor's root bytes +0x2c..+0x2e", std::function<std::array<std::uint8_t, 3>(std::uint32_t key)>)
// The live actor's answer to its +0x60: a kind (low byte) and a value.
TOVIK_LAN_CORE_HOOK(npc_60, "an NPC actor's +0x60", std::function<std::pair<std::uint32_t, float>(std::uint32_t key)>)
// clang-format on
