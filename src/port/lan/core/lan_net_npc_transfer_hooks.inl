// The hooks of the LAN core's LanNpcTransfer part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// Writes the NPC's AI state into a new copy message (00148b50).
TOVIK_LAN_CORE_HOOK(copy_fill_hook, "00148b50", std::function<void(std::uint32_t key, NpcCopyPayload)>)
// Runs the NPC as this console's AI again from a received copy.
TOVIK_LAN_CORE_HOOK(copy_convert_hook, "002d5ee0", std::function<void(std::uint32_t key, NpcCopyView)>)
// Restores the AI controller from a takeover's copy (00148cd0).
TOVIK_LAN_CORE_HOOK(copy_restore_hook, "00148cd0", std::function<void(std::uint32_t key, NpcCopyView)>)
// An authored NPC's controller swap, which the play's figures carry out.
TOVIK_LAN_CORE_HOOK(authored_npc_swap_hook, "an authored NPC's controller swap", std::function<void(const NpcControl&)>)
// The play's Activate(0) of the NPC's actor, for the activate notice.
TOVIK_LAN_CORE_HOOK(activate_zero_hook, "001b3b60: the activate notice's Activate(0)", std::function<void(std::uint32_t key)>)
// Generator-spawned NPCs' controller swaps, queued in arrival order until it
// is installed.
TOVIK_LAN_CORE_HOOK(generated_npc_handler, "a spawned NPC's controller swap", std::function<void(const NpcControl&)>)
// clang-format on
