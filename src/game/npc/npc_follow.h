#pragma once
// Mode 9: follow another object (a player, another NPC or a moving world
// object) at an offset in its frame. The NPC steers straight at a point ahead
// of the offset point while the way is clear, matches its travel speed to the
// followed object's, slows down when the object comes toward it and asks for
// a route when it has lost sight of it. Messages begin
// "NPC AI mode 9 (00153870): ".

#include <cstdint>
#include <optional>

#include "npc_ai_messages.h"
#include "npc_path_follower.h"

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;

bool npc_follow_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
// With an ID: the followed object, the offset (x, y, 0, 0) and mode 9 at
// priority 100; without one nothing.
void request_follow(NpcAiComponent& c, std::optional<std::int32_t> object_id, float offset_x,
                    float offset_y);
// The follower steers straight for a point: its route buffer is emptied and
// ends at the point, one route step runs, and the finished flag tells
// whether it found no waypoint. Nothing without a route buffer.
void steer_to_point(NpcPathFollower& path, const NpcNodeGraph& graph, const NpcVec4& point,
                    const NpcPathHost& path_host);

}  // namespace tovik
