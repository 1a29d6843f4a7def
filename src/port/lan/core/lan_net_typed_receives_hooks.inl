// The hooks of the LAN core's LanTypedReceives part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The received blasts.
TOVIK_LAN_CORE_HOOK(blast_receiver, "the received blasts", std::function<void(const RemoteBlast&)>)
// clang-format on
