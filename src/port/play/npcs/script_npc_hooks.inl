// The play session's hooks of the mission scripts' NPCs
// (ActorWorldScriptNpcs), one line each; the members and the wiring listing
// are both made from this list. Their setters are in the class.
//
// The includer defines, before including this file:
//   TOVIK_SCRIPT_NPC_HOOK(member, name, what it serves, type...)

// clang-format off
// The NPC's goggles switch (SetGoggles).
TOVIK_SCRIPT_NPC_HOOK(goggles_hook_, goggles_hook, "the NPC's goggles switch", std::function<void(std::uint64_t, bool)>)
// The NPC events of Kill and of a look (kind, code, value).
TOVIK_SCRIPT_NPC_HOOK(npc_event_hook_, npc_event_hook, "the NPC's events of Kill and of a look", std::function<void(std::uint64_t, std::uint8_t, std::uint8_t, float)>)
// A hotbox link message to no script NPC.
TOVIK_SCRIPT_NPC_HOOK(hotbox_link_handler_, hotbox_link_handler, "a hotbox link message to no script NPC", std::function<bool(const HotboxLinkMessage&)>)
// A type-3 hotbox trigger the script NPCs do not take.
TOVIK_SCRIPT_NPC_HOOK(type3_trigger_fallback_, type3_trigger_fallback, "a type-3 trigger no script NPC takes", std::function<bool(const HotboxType3Trigger&)>)
// The script object number of a world handle.
TOVIK_SCRIPT_NPC_HOOK(script_id_of_handle_, script_id_of_handle, "the script object of a world handle", std::function<std::optional<std::uint32_t>(std::uint64_t)>)
// Whether a source without a script object still counts.
TOVIK_SCRIPT_NPC_HOOK(unscripted_source_hook_, unscripted_source_hook, "a source with no script object", std::function<bool(std::uint64_t)>)
// The world handles of a GOB, a hotbox and a sound object by script number.
TOVIK_SCRIPT_NPC_HOOK(gob_handle_, gob_handle, "the GOB handle of a script number", std::function<std::optional<std::uint64_t>(std::uint32_t)>)
TOVIK_SCRIPT_NPC_HOOK(hotbox_handle_, hotbox_handle, "the hotbox handle of a script number", std::function<std::optional<std::uint64_t>(std::uint32_t)>)
TOVIK_SCRIPT_NPC_HOOK(sound_handle_, sound_handle, "the sound object handle of a script number", std::function<std::optional<std::uint64_t>(std::uint32_t)>)
// The NPC interact hooks: a hotbox trigger and a handle message of an NPC.
TOVIK_SCRIPT_NPC_HOOK(hotbox_trigger_hook_, hotbox_trigger_hook, "an NPC's hotbox trigger", std::function<bool(std::uint32_t, const HotboxTrigger&)>)
TOVIK_SCRIPT_NPC_HOOK(handle_hook_, handle_hook, "an NPC's handle message", std::function<void(std::uint32_t, std::uint64_t, std::int32_t)>)
// The live actor of an NPC number, when another than its registered one.
TOVIK_SCRIPT_NPC_HOOK(npc_actor_resolver_, npc_actor_resolver, "the live actor of an NPC number", std::function<std::optional<std::uint64_t>(std::uint32_t)>)
// ResetNpc's rebuild through the level's figure builders, and its wrapper.
TOVIK_SCRIPT_NPC_HOOK(reset_host_, reset_host, "ResetNpc's rebuild", ResetHost)
TOVIK_SCRIPT_NPC_HOOK(reset_wrapper_, reset_wrapper, "ResetNpc's wrapper", ResetWrapper)
// clang-format on
