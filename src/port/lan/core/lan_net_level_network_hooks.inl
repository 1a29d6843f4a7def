// The hooks of the LAN core's LanLevelNetwork part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play's actor of an NPC that NetActivate makes network-active, told
// whether the remote controller was built for it.
TOVIK_LAN_CORE_HOOK(net_activate_hook, "NetActivate's actor", std::function<void(std::uint32_t key, bool cnetnpc_built)>)
// A generator's SendCreated snapshot (console 0x0021da70).
TOVIK_LAN_CORE_HOOK(generator_snapshot_source, "0x0021da70: a generator's created snapshot", std::function<GeneratorCreatedSnapshot(std::uint32_t generator_id)>)
// clang-format on
