#pragma once
// The two cover modes (2 TakeCover, 3 AttackFromCover) and the searches they
// start: a cover node the target cannot see (with a partner node to fire
// from), a firing position (with a partner cover node), the fallback search
// and the line-of-sight check of a cover point. Every answer comes back in a
// later frame as a message, so each step here reacts to one. The NPC also
// keeps a set of 288 allowed route regions; a node outside it is recorded
// but never walked to.

#include <cstdint>

#include "npc_ai_messages.h"

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;
class NpcNodeGraph;

// Regions 0..287 read their bit; -31..-1 read a bit of word 0 (the word is
// the region divided by 32 toward zero, the bit its low five bits); others:
// "NPC AI: the allowed-region bit of region R lies outside +bc..+dc".
bool region_allowed(const NpcAiComponent& c, std::int32_t region);
// The Attack mode's test: any negative region counts as allowed; 288 and
// above: "NPC AI: a region index beyond the allowed-region bits +bc..+dc".
bool attack_region_allowed(const NpcAiComponent& c, std::int32_t region);
void allow_node_region(NpcAiComponent& c, const NpcNodeGraph& graph, std::int32_t node);
void disallow_node_region(NpcAiComponent& c, const NpcNodeGraph& graph, std::int32_t node);
void restrict_to_node_region(NpcAiComponent& c, const NpcNodeGraph& graph, std::int32_t node);

bool take_cover_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
bool attack_from_cover_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);

// True when the request was accepted or a route was started.
bool cover_search(NpcAiComponent& c, NpcAiHost& host);
bool firing_position_search(NpcAiComponent& c, NpcAiHost& host);
bool fallback_search(NpcAiComponent& c, NpcAiHost& host);
// The search started by mode `requesting`, which hands over to TakeCover (2)
// or AttackFromCover (3) when the route is ready; whether the request was
// taken is left for the mode's next countdown to find out.
void cover_search_from(NpcAiComponent& c, NpcAiHost& host, std::int16_t requesting);
void firing_position_search_from(NpcAiComponent& c, NpcAiHost& host, std::int16_t requesting);
bool node_search(NpcAiComponent& c, NpcAiHost& host, std::uint8_t flag, std::uint32_t kind,
                 std::uint8_t mode);
// The line-of-sight check of the cover point (00151790): 1 when a check was sent.
std::uint8_t npc_los_check_request(NpcAiComponent& c, NpcAiHost& host);
// Path event 0: node `a` and partner node `b`.
void on_node_search_found(NpcAiComponent& c, std::int32_t a, std::int32_t b, NpcAiHost& host);
// Message category 4: the hit flag of the cover point's check.
bool on_cover_los_answer(NpcAiComponent& c, std::uint8_t hit, NpcAiHost& host);
// A route of the NPC's path to the node through the route manager (the
// request form; the dispatch's route_to_node (c, node, host) takes the node
// as reached instead).
void route_to_node(NpcAiComponent& c, NpcAiHost& host, std::int32_t node);
// Whether the NPC's request at the head of the route queue is unanswered.
bool head_request_waiting(const NpcAiHost& host);

}  // namespace tovik
