// The hooks of the LAN core's LanNetSession part the play session fills, one line
// each: the members and the wiring listing are both made from this list.
// The core skips or refuses, each as its own case says, what an empty
// one would serve.
//
// The includer defines, before including this file:
//   TOVIK_LAN_CORE_HOOK(name, what it serves, type...)

// clang-format off
// The receiver slots and the lobby services.
TOVIK_LAN_CORE_HOOK(npc_receiver, "the NPC messages", NpcReceiver)
TOVIK_LAN_CORE_HOOK(agent_data_receiver, "the agent data updates", AgentDataReceiver)
TOVIK_LAN_CORE_HOOK(end_level_receiver, "the end-level messages", EndLevelReceiver)
TOVIK_LAN_CORE_HOOK(kick_receiver, "the kick messages", KickReceiver)
TOVIK_LAN_CORE_HOOK(global_timer_receiver, "the global timer messages", GlobalTimerReceiver)
TOVIK_LAN_CORE_HOOK(client_interact_receiver, "the client interact messages", ClientInteractReceiver)
TOVIK_LAN_CORE_HOOK(personal_timer_receiver, "the personal timer messages", PersonalTimerReceiver)
TOVIK_LAN_CORE_HOOK(remote_delete_receiver, "the remote deletes", RemoteDeleteReceiver)
TOVIK_LAN_CORE_HOOK(lobby_update_service, "the lobby's update", std::function<void()>)
TOVIK_LAN_CORE_HOOK(lobby_exit_service, "the lobby's exit", std::function<void()>)
TOVIK_LAN_CORE_HOOK(lobby_query_service, "the lobby's query", LobbyQuery)
// clang-format on
