// The actor world's hooks the play session installs, one line each; the
// members and the wiring listing are both made from this list. An empty one
// is skipped where the world would call it.
//
// The includer defines, before including this file:
//   TOVIK_ACTOR_WORLD_HOOK(member, setter's name, what it serves, type)

// clang-format off
TOVIK_ACTOR_WORLD_HOOK(state_report_, state_report, "the actors' state reports", StateReport)
TOVIK_ACTOR_WORLD_HOOK(ai_done_hook_, ai_done_hook, "the step after the actors' AI", FrameHook)
TOVIK_ACTOR_WORLD_HOOK(logic_done_hook_, logic_done_hook, "the step after the actors' logic", FrameHook)
TOVIK_ACTOR_WORLD_HOOK(movement_list_provider_, movement_list_provider, "the step's movement list", MovementListProvider)
TOVIK_ACTOR_WORLD_HOOK(action_sink_, action_sink, "the actors' action requests", ActionSink)
TOVIK_ACTOR_WORLD_HOOK(log_sink_, log_sink, "the actors' report lines", LogSink)
// clang-format on
