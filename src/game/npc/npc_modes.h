#pragma once
// The further AI modes: 6 hide, 7 go to a node or a dead body, 8 carry a
// body, 10 flee a thrown projectile, the requests that enter 7 and 8, and
// the script's stop. Mode 6, 8 and 10 messages begin with the mode's prefix
// ("NPC AI mode 6 (001548f0): " and so on); mode 7's stand alone.

#include <cstdint>

#include "npc_ai_messages.h"

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;

bool hide_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
bool go_to_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
bool carry_body_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
bool flee_projectile_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);

// Kinds 2 and 3 with the accept flag, outside mode 8: mode 8 at priority 100
// toward the body `object` (an ID), to be put down at `node`. Always false.
bool request_carry_body(NpcAiComponent& c, std::int32_t kind, bool accept, std::int32_t node,
                        std::int32_t object);
bool request_go_to_object(NpcAiComponent& c, std::int32_t object_id);
// Modes 0..6 only: the mode at priority 100 with a route to the node.
void request_mode_with_route(NpcAiComponent& c, std::int32_t mode, std::int32_t node,
                             NpcAiHost& host);
void stop_for(NpcAiComponent& c, std::int32_t priority, float pause, NpcAiHost& host);

}  // namespace tovik
