#pragma once
// The NPC AI's two directions of messages: `npc_host_message` lets the
// current mode see an incoming message first and then applies the host-level
// reactions (mode switches, path events, link actions, posture notices);
// `send_checked` hands outgoing records to the actor, at once when they are
// immediate. `path_host` is the follower's view of the NPC.

#include <cstdint>

#include "npc_ai_host.h"

namespace tovik {

struct NpcAiComponent;

bool npc_host_message(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
bool npc_mode_dispatch(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
NpcPathHost path_host(NpcAiHost& host);
void send_checked(NpcAiHost& host, const NpcAiSend& record);
const NpcNodeGraph& host_node_graph(const NpcAiHost& host);
// The script Teleport to a node: placed on it at once, the follower takes it
// as reached and the NPC stands.
void teleport_to_node(NpcAiComponent& c, std::int32_t node, NpcAiHost& host);
void route_to_node(NpcAiComponent& c, std::int32_t node, NpcAiHost& host);

// Records the AI sends most often.
void send_self_message(NpcAiHost& host, std::uint8_t category, std::uint8_t type,
                       bool immediate = false);
void send_notice(NpcAiHost& host, std::uint32_t type, std::int32_t a = -1, std::int32_t b = -1);
// An immediate move, teleport or message: `send`, then the actor at once.
void send_immediate(NpcAiHost& host, NpcAiSend record);

// The frame rotation rows 0..2 = identity, row 3 the point with w = 1.
NpcMatrix identity_frame_at(const std::array<float, 4>& point);
// The frame of an NPC facing `heading` at `point`: the actors' console heading
// rotation as rows 0 to 2, the point with w = 1.0 as row 3.
NpcMatrix heading_frame_at(float heading, const std::array<float, 4>& point);

}  // namespace tovik
