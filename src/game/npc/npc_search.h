#pragma once
// Search (mode 5) and the look-around. An NPC that lost its target walks to
// where it was last known and, at a waypoint or at the end of the walk,
// turns in turn toward the path nodes around it that it cannot see from
// where it stands, nearest first. Its gaze is held in three look entries;
// every AI frame of a living NPC the look-at selection advances the
// look-around, expires the entries and tells the actor where to look. The
// look points live in the NPC's look slot of the shared AI state.

#include <cstdint>
#include <vector>

#include "npc_ai_component.h"
#include "npc_ai_messages.h"
#include "npc_look_slots.h"

namespace tovik {

struct NpcAiHost;

bool search_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
void look_at_selection(NpcAiComponent& c, float frame_time, NpcAiHost& host);
// Returns the look entry in use.
std::uint8_t look_around_step(NpcAiComponent& c, float frame_time, NpcAiHost& host);
void look_around_begin(NpcAiComponent& c, std::int32_t priority, NpcAiHost& host);
// A script's look-around: it also stops the NPC while it looks.
void look_around_request(NpcAiComponent& c, std::int32_t priority, NpcAiHost& host);
void add_look_point(NpcAiComponent& c, std::int32_t node, std::int32_t priority, float time,
                    NpcAiHost& host);
// With a node, its link targets other than `except` (of `region` unless it is
// negative); without one, every node of the region's group.
void add_look_points(NpcAiComponent& c, std::int32_t region, std::int32_t node,
                     std::int32_t except, float time, NpcAiHost& host);
// The look slot's list, or null while the NPC holds no slot.
std::vector<NpcLookPoint>* look_points(const NpcAiComponent& c, NpcAiHost& host);
NpcLookEntry& look_entry_at(NpcAiComponent& c, std::int32_t index);

}  // namespace tovik
