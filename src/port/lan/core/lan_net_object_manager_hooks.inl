// The hooks of the LAN core's LanObjectManager part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play's stamps and presence of the objects a human's records name, and
// the placed object of a key.
TOVIK_LAN_CORE_HOOK(target_stamp_source, "a remote human's target stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(spawned_presence, "a spawned NPC's presence under its token", std::function<bool(std::uint32_t key, std::uint64_t token)>)
TOVIK_LAN_CORE_HOOK(placed_object_lookup, "the placed object of a key", std::function<std::optional<PlacedObjectRecord>(std::uint32_t key)>)
// clang-format on
