// The hooks of the LAN core's LanGenericMessages part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The play's answers the decoder reads; an unbound one gives no value.
TOVIK_LAN_CORE_HOOK(victim_stamp_source, "a victim's stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(seen_target_source, "a seen target's stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(seen_key_source, "a seen key's stamp", std::function<std::uint64_t(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(timer_binding_of_key, "a key's TimerExpired binding", std::function<std::optional<TimerExpiredBinding>(std::uint32_t key)>)
TOVIK_LAN_CORE_HOOK(spec_fx_target_of_key, "a key's special effect target", std::function<std::optional<SpecFxTarget>(std::uint32_t key)>)
// Whether the level's effect table has loaded an entry: a SpecFx particle
// naming any other is refused at the door.
TOVIK_LAN_CORE_HOOK(effect_loaded, "whether the effect table has loaded an entry", std::function<bool(std::int32_t index)>)
TOVIK_LAN_CORE_HOOK(backpack_key_source, "whether a key is a backpack's", std::function<bool(std::uint32_t key)>)
// The play's object of a key (creation allowed or not), 0 for none; copied
// under `lookup_mutex` and called outside it.
TOVIK_LAN_CORE_HOOK(object_lookup, "the play's object of a key", std::function<std::uint64_t(std::uint32_t key, bool create)>)
// clang-format on
