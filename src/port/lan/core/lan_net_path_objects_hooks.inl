// The hooks of the LAN core's LanPathObjects part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play session's handle of each pathed object.
TOVIK_LAN_CORE_HOOK(pathed_binding_lookup, "a pathed object's binding", std::function<std::optional<PathedBinding>(std::uint32_t pathed_key)>)
// clang-format on
