/*
 * Runs an NPC's look-around and the search mode that uses it. Look points are gathered from the
 * links of the current node or from a whole region into the list of the NPC's look slot, which
 * lives in the shared AI state. look_at_selection, given the frame time, lets look_around_step
 * turn the next unseen point into one of three look entries, ages those entries and reports entry
 * 0 to the host. search_mode reacts to AI messages and moves mode_stage from 0 through 1 to 2, the
 * stage in which the points are looked at. A look slot must be assigned before points are added.
 */
#include "npc_search.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "npc_ai_dispatch.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_cover.h"
#include "npc_host_services.h"
#include "npc_mode_support.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "npc_sub_hosts.h"
#include "npc_thinker.h"

namespace tovik {
namespace {

// Starting distance for the nearest-point scan; a point this far away or farther is never picked.
constexpr float kFarAway = 1000000.0f;

std::vector<NpcLookPoint>& required_points(const NpcAiComponent& c, NpcAiHost& host,
                                           const char* label) {
    std::vector<NpcLookPoint>* points = look_points(c, host);
    if (points == nullptr) {
        throw std::runtime_error(std::string("NPC AI: ") + label +
                                 " reads the list of look slot +1b8 before Activate assigned one "
                                 "(address 4)");
    }
    return *points;
}

// Empties the list and takes the given priority, even if that is lower than the present one, so
// callers compare priorities first. The zero look_time lets the next step choose a point at once.
// Without a look slot there is no list to clear and the other fields are still set.
void look_around_reset(NpcAiComponent& c, std::int32_t priority, NpcAiHost& host) {
    if (std::vector<NpcLookPoint>* points = look_points(c, host)) points->clear();
    c.look_time = 0.0f;
    c.look_nearest = 1;
    c.look_around_active = 0;
    c.look_priority = priority;
}

// The Search's own reset: its look-around writes entry 1.
void search_reset(NpcAiComponent& c, NpcAiHost& host) {
    look_around_reset(c, 20, host);
    c.look_entry = 1;
    c.look_resume = 0;
}

// Start points of a look-around from where the NPC stands.
void add_points_around(NpcAiComponent& c, NpcAiHost& host) {
    // While moving, the node just left is passed as the exception, so its link is not looked back
    // along. That exception only filters links; with no current node the whole region is added.
    const std::int32_t except = moving(c) ? c.path.previous_node : -1;
    if (c.path.current_node < 0) {
        add_look_points(c, c.path.region, -1, except, 1.0f, host);
        return;
    }
    add_look_points(c, -1, c.path.current_node, except, 1.0f, host);
}

// An unset callback throws, while a false answer makes the callers return before they change any
// state.
bool require_eligible(NpcAiHost& host) {
    if (!host.eligible) throw std::runtime_error("NPC AI host: eligible");
    return host.eligible();
}

// An aggressiveness of 0.89 gives mode 3; 0.9 and above gives mode 4.
std::int32_t fight_mode(const NpcAiComponent& c) {
    return c.aggressiveness < 0.9f ? 3 : 4;
}

NpcRouteManager& search_routes(const NpcAiHost& host) {
    if (host.routes == nullptr || !host.route_client) {
        throw std::runtime_error(
            "NPC AI: Search's route to the last known point needs the route manager 004ed9b0");
    }
    return *host.routes;
}

// The node of the look point found in view most often, -1 when none
// (ties keep the first; a point whose node changed does not count).
std::int32_t most_counted_node(const NpcAiComponent& c, NpcAiHost& host) {
    std::vector<NpcLookPoint>* points = look_points(c, host);
    if (points == nullptr || points->empty()) return -1;
    const NpcLookPoint* best = &points->front();
    for (const NpcLookPoint& p : *points) {
        // Strictly greater, so counts 2, 5, 5 choose the second point. If every count is 0 the
        // first point stays the choice.
        if (p.count > best->count) best = &p;
    }
    const NpcNodeGraph& graph = host_node_graph(host);
    const std::optional<std::int32_t> node = graph.node_of_handle(best->key);
    // Only the winner is checked against its stored id; a mismatch gives -1 and does not fall back
    // to the runner-up.
    if (!node || graph.node(*node).id_word != best->node_id) return -1;
    return *node;
}

}  // namespace

NpcLookEntry& look_entry_at(NpcAiComponent& c, std::int32_t index) {
    if (index < 0 || index > 2) {
        throw std::runtime_error("NPC AI: the look-around on look entry " + std::to_string(index) +
                                 " (outside the three entries)");
    }
    return c.looks[static_cast<std::size_t>(index)];
}

// Null means no slot is assigned, which callers may treat as an empty list. The list belongs to
// the shared state, so a const component still yields a writable one, and the pointer lasts only
// while look_slots is not reallocated.
std::vector<NpcLookPoint>* look_points(const NpcAiComponent& c, NpcAiHost& host) {
    if (c.look_slot < 0) return nullptr;
    if (host.system == nullptr) {
        throw std::runtime_error(
            "NPC AI: the look-around's slot list 004ea1d0 needs the shared AI state "
            "(NpcAiHost::system)");
    }
    if (c.look_slot >= static_cast<std::int32_t>(host.system->look_slots.size())) {
        throw std::runtime_error("NPC AI: look slot +1b8 outside 004ea1d0");
    }
    return &host.system->look_slots[static_cast<std::size_t>(c.look_slot)].look_points;
}

void add_look_point(NpcAiComponent& c, std::int32_t node, std::int32_t priority, float time,
                    NpcAiHost& host) {
    // With look_priority at 20, a point offered at 10 is dropped without error and one at 20 or
    // more is kept. The list is not searched for duplicates, so adding a node twice stores it
    // twice.
    if (priority < c.look_priority) return;
    const NpcNodeGraph& graph = host_node_graph(host);
    std::vector<NpcLookPoint>& points = required_points(c, host, "0014ef80");
    NpcLookPoint p;
    // The handle and the node's id word are stored together so that later readers can tell whether
    // the handle still means the same node.
    p.key = kNpcNodeHandleBase + static_cast<std::uint32_t>(node);
    p.node_id = graph.node(node).id_word;
    p.time = time;
    points.push_back(p);
    c.look_around_active = 1;
}

// A node of 0 or more wins: its linked nodes are added, limited to the region if that is not
// negative. Otherwise every member of the region is added and the exception is not used. With both
// negative nothing happens. Points go in at the current look_priority, so add_look_point's
// priority test always lets them through.
void add_look_points(NpcAiComponent& c, std::int32_t region, std::int32_t node, std::int32_t except,
                     float time, NpcAiHost& host) {
    if (node >= 0) {
        const NpcNodeGraph& graph = host_node_graph(host);
        for (const NpcNodeLink& link : graph.node(node).links) {
            if (link.target == except) continue;
            if (region < 0 || graph.node(link.target).region == region)
                add_look_point(c, link.target, c.look_priority, time, host);
        }
        return;
    }
    if (region < 0) return;
    if (host.routes == nullptr || host.routes->regions == nullptr) {
        throw std::runtime_error(
            "NPC AI: 0014ef80 reads the region groups 004ffbe8 (NpcRouteManager::regions)");
    }
    const NpcRegionGroups& groups = *host.routes->regions;
    if (region >= groups.region_count()) {
        throw std::runtime_error(
            "NPC AI: 0014ef80 with a region beyond the groups (no bound check in the original)");
    }
    for (const std::uint32_t member : groups.groups[static_cast<std::size_t>(region)])
        add_look_point(c, static_cast<std::int32_t>(member), c.look_priority, time, host);
}

void look_around_begin(NpcAiComponent& c, std::int32_t priority, NpcAiHost& host) {
    if (!require_eligible(host)) return;
    // An equal or higher priority replaces the running look-around and moves it to entry 0. A
    // lower one keeps the existing list, entry and priority, and its points merely join them.
    if (priority >= c.look_priority) {
        look_around_reset(c, priority, host);
        c.look_entry = 0;
        c.look_resume = 0;
    }
    add_points_around(c, host);
}

void look_around_request(NpcAiComponent& c, std::int32_t priority, NpcAiHost& host) {
    if (!require_eligible(host)) return;
    // Read before the move request below, so that look_resume records whether the NPC was moving
    // when the look-around was asked for.
    const bool was_moving = moving(c);
    if (priority >= c.look_priority) {
        look_around_reset(c, priority, host);
        c.look_entry = 0;
        c.look_resume = 0;
    }
    add_points_around(c, host);
    npc_move_request(c, 0, priority, host);
    c.pause_timer = 10000.0f;
    // Set last because the reset branch above clears it.
    c.look_resume = was_moving ? 1 : 0;
}

// Keeps the current look until its time runs out, its entry goes inactive or the look-around
// outranks it, then picks the next point. Returns the index of the entry in use, whether or not it
// was written.
std::uint8_t look_around_step(NpcAiComponent& c, float frame_time, NpcAiHost& host) {
    NpcLookEntry& entry = look_entry_at(c, c.look_entry);
    c.look_time -= frame_time;
    if (c.look_time > 0.0f && entry.active != 0 && entry.priority >= c.look_priority)
        return c.look_entry;
    std::vector<NpcLookPoint>& points = required_points(c, host, "0014e0c0");
    const NpcNodeGraph& graph = host_node_graph(host);
    if (host.attack == nullptr || !host.attack->eye_c0) {
        throw std::runtime_error(
            "NPC AI: the look-around reads the actor's eye +c0 (NpcAttackHost::eye_c0)");
    }
    // These point into the list, so nothing may be added to it during the scan.
    NpcLookPoint* taken = nullptr;
    NpcLookPoint* best = nullptr;
    float best_distance = kFarAway;
    for (NpcLookPoint& p : points) {
        if (p.done != 0) continue;
        if (host.sense == nullptr || host.perception == nullptr) {
            throw std::runtime_error("NPC AI: the look-around reads its actor (NpcAiHost::sense)");
        }
        const NpcVec4f eye = host.attack->eye_c0(host.sense->self, -1);
        const std::optional<std::int32_t> node = graph.node_of_handle(p.key);
        if (!node) throw std::runtime_error("NPC AI: a look point that is not a node object");
        if (graph.node(*node).id_word != p.node_id) {
            throw std::runtime_error(
                "NPC AI: a look point whose node no longer resolves (0014e238 calls +c0 of a null "
                "object)");
        }
        const NpcVec4f at = graph.node_position(*node);
        const float vx = eye[0] - at[0];
        const float vy = eye[1] - at[1];
        const float vz = eye[2] - at[2];
        const float m = std::sqrt(vx * vx + vy * vy + vz * vz);
        // Skips nodes within 3 units or steeply below the eye. An eye 10 above and 4 aside gives m
        // of about 10.8 and a ratio of 0.93, so the node is done; 6 above and 8 aside gives 0.6
        // and goes on to the view cone test. Testing the distance first also avoids dividing by
        // zero.
        const bool at_or_below = m <= 3.0f || vz / m >= 0.9f;
        if (at_or_below || host.perception->in_view_cone(*host.sense, at, true, 0)) {
            p.done = 1;
            if (best != nullptr) best->count += 1;
            continue;
        }
        // With look_nearest at 0 the first point out of view is taken; otherwise the scan runs on
        // to find the nearest.
        if (c.look_nearest == 0) {
            taken = &p;
            break;
        }
        if (m < best_distance) {
            best = &p;
            best_distance = m;
        }
    }
    if (c.look_nearest != 0) taken = best;
    // No point is left to turn to, so the look ends, unless the entry holds a look of higher
    // priority than this look-around.
    if (taken == nullptr) {
        if (c.look_priority >= entry.priority) end_look(c, entry, host);
        return c.look_entry;
    }
    if (c.look_priority >= entry.priority) {
        if (entry.active != 0) clear_look_entry(entry);
        entry.object = taken->key;
        entry.object_id = static_cast<std::int32_t>(taken->node_id);
        entry.timer = taken->time;
        entry.active = 1;
        entry.changed = 1;
        entry.priority = c.look_priority;
    }
    // The point is used up even when a higher priority entry kept it from being written, so each
    // step makes progress through the list.
    taken->done = 1;
    c.look_time = taken->time;
    c.look_point_chosen = 1;
    return c.look_entry;
}

void look_at_selection(NpcAiComponent& c, float frame_time, NpcAiHost& host) {
    require_sense(host);
    c.look_point_chosen = 0;
    // Runs before the entries are aged, so a newly chosen point already loses this frame's time
    // below.
    if (c.look_around_active != 0) look_around_step(c, frame_time, host);
    for (NpcLookEntry& e : c.looks) {
        if (e.active == 0) continue;
        // The timer is tested before it is reduced: with 0.05 left and a frame of 0.1 it drops to
        // -0.05, and the entry is cleared on the next call.
        bool expired = e.timer <= 0.0f;
        if (!expired) {
            const std::uint64_t object =
                host.perception->resolve(*host.sense, e.object, e.object_id);
            if (object == 0) {
                expired = true;
            } else {
                const NpcSenseObject view = perception_view(*host.sense, object);
                // Non-actors such as nodes only need to resolve; actors must also be present,
                // enabled and not retired. Life state is not tested, so a body can still be looked
                // at.
                expired = view.is_actor != 0 && !view.live();
            }
        }
        if (expired) {
            clear_look_entry(e);
        } else {
            e.timer -= frame_time;
        }
    }
    // Only entry 0 is reported from here; the other entries are just timed and cleared.
    NpcLookEntry& first = c.looks[0];
    const std::uint64_t object =
        first.active != 0 ? host.perception->resolve(*host.sense, first.object, first.object_id)
                          : 0;
    if (object != 0) {
        // The changed flag limits the record to one per new look. A node is sent as a point raised
        // by 4.5, anything else by its object id.
        if (first.changed != 0) {
            NpcAiSend s = action_record(61, 5);
            if (perception_view(*host.sense, object).is_node != 0) {
                s.action_arg = 4;
                s.action_point = attack_member(attack_of(host).eye_c0, "eye_c0")(object, -1);
                s.action_point[2] += 4.5f;
            } else {
                s.notice_a = first.object_id;
            }
            send_record(host, s);
            c.looking = 1;
            first.changed = 0;
        }
    } else if (c.looking != 0) {
        send_record(host, action_record(61, 1));
        c.looking = 0;
    } else {
        NpcAttackHost& attack = attack_of(host);
        if (attack_member(attack.secondary, "secondary")() &&
            attack_member(attack.secondary_slot1_415, "secondary_slot1_415")()) {
            send_record(host, action_record(61, 1));
        }
    }
    c.look_clock += frame_time;
    c.look_entry0_set = 0;
}

// Category 1 messages advance the stage; category 0 messages start, end, time or interrupt the
// search. Only type 0 of category 0 returns true.
bool search_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category == 1) {
        if (m.type == 7 && m.value == 10 && c.mode_stage == 0) {
            c.mode_stage = 1;
        } else if (m.type == 5 && c.mode_stage == 1) {
            // Without a current node there are no links to look along, so the stage drops back to
            // 0.
            if (c.path.current_node < 0) {
                c.mode_stage = 0;
            } else {
                c.notice_countdown = 1;
                c.mode_stage = 2;
                npc_move_request(c, 0, 10, host);
                c.pause_timer = 10.0f;
                c.look_resume = 0;
                // A look-around above priority 20 keeps its list and entry, and the search's
                // points are added to it instead.
                if (c.look_priority <= 20) search_reset(c, host);
                add_look_points(c, c.path.region, c.path.current_node, -1, 2.0f, host);
            }
        } else if (m.type == 6) {
            c.notice_countdown = 1;
            c.mode_stage = 2;
            if (c.look_priority <= 20) search_reset(c, host);
            // No node is given, so the whole region is looked over at 3.0 per point, against 2.0
            // for the links of a node reached by route.
            add_look_points(c, c.path.region, -1, -1, 3.0f, host);
        }
        return false;
    }
    if (m.category != 0) return false;
    switch (m.type) {
        case 0: {
            // A target already in sight needs no search, so the fight mode is requested before any
            // search state is touched.
            if (target_seen(c)) {
                request_mode(c, fight_mode(c), 0);
                return true;
            }
            c.notice_countdown = -1;
            c.firing_node = -1;
            c.cover_node = -1;
            c.mode_stage = 0;
            if (c.path.region >= 0) {
                require_sense(host);
                const std::int32_t r = host.perception->last_known_region;
                // A last known region the NPC may not enter leads to the fallback search instead
                // of a route.
                if (r >= 0 && !region_allowed(c, r)) {
                    fallback_search(c, host);
                } else if (c.grounded != 0 && r >= 0) {
                    NpcRouteManager& routes = search_routes(host);
                    // Avoids queueing a second route while this client's request is still waiting.
                    if (!routes.head_request_waiting(host.route_client->id)) {
                        request_route_to_point(routes, c.path, host.route_client,
                                               host.perception->last_known_position, r);
                    }
                }
            }
            c.mode_stage = 0;
            return true;
        }
        case 1:
            if (c.mode_stage == 2) {
                NpcLookEntry& entry = look_entry_at(c, c.look_entry);
                // The search looks at priority 20, so its own look ends here while one of 21 or
                // more is left alone.
                if (entry.priority < 21) end_look(c, entry, host);
            }
            return false;
        case 3:
            if (c.mode_stage != 2) return false;
            // The countdown is re-armed as long as the look-around is active; once that ends it is
            // set to -1 and the stage returns to 0.
            c.notice_countdown = 1;
            if (c.look_around_active != 0) return false;
            c.notice_countdown = -1;
            c.mode_stage = 0;
            if (c.move_priority < 100) {
                // An unfinished route is resumed. Otherwise the most counted look point's node is
                // stored in look_node before mode 0 is requested.
                if (!c.path.finished()) {
                    resume_movement(c, host);
                } else {
                    c.look_node = -1;
                    c.look_node = most_counted_node(c, host);
                    request_mode(c, 0, 0);
                }
            }
            return false;
        case 4:
            if (target_seen(c)) {
                npc_move_request(c, 0, 20, host);
                request_mode(c, fight_mode(c), 0);
            }
            return false;
        case 7:
            request_mode(c, 1, 0);
            return false;
        default:
            return false;
    }
}

}  // namespace tovik
