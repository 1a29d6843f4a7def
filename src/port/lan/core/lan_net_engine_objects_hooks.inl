// The hooks of the LAN core's LanEngineObjects part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play's generators and particle placements, kept in step with the console
// objects the translated code activates and enables.
TOVIK_LAN_CORE_HOOK(generator_activation, "a generator's activation", std::function<void(std::uint32_t key, bool active)>)
TOVIK_LAN_CORE_HOOK(generator_remote_enable, "a generator's enable for a client", std::function<void(std::uint32_t key, std::uint32_t client, bool enable)>)
TOVIK_LAN_CORE_HOOK(placement_activation, "a particle placement's activation", std::function<void(std::uint32_t key, bool active)>)
TOVIK_LAN_CORE_HOOK(placement_remote_enable, "a particle placement's remote enable", std::function<void(std::uint32_t key, bool enable)>)
// NI events and weapon slots.
TOVIK_LAN_CORE_HOOK(ni_event_camera_receiver, "an NI event's camera flag", std::function<void(std::uint32_t key, bool flag)>)
TOVIK_LAN_CORE_HOOK(ni_shuttle_receiver, "an NI shuttle message", std::function<void(std::uint32_t, std::uint32_t)>)
// The NetLevelInfoMsg's GUI.
TOVIK_LAN_CORE_HOOK(level_info_gui, "NetLevelInfoMsg's GUI", std::function<void(std::uint32_t, std::uint32_t)>)
// clang-format on
