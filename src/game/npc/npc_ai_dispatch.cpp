/*
 * Feeds each incoming message to the handler of the component's current mode, then applies the
 * host's own reaction, chosen by message category. The handler's result holds back only some of
 * the path reactions, so a mode can replace a default move or link action but not the bookkeeping
 * of reached nodes. Outgoing records pass through the host's send callback, and send_checked also
 * hands immediate ones to the actor. Path events come back in as category 1 messages through the
 * callbacks built by path_host. Mode, link action and the priorities that guard speed and posture
 * all live in the component, so the order of messages matters.
 */
#include "npc_ai_dispatch.h"

#include <stdexcept>
#include <string>

#include "heading_rotation.h"
#include "host_slot.h"
#include "npc_ai_component.h"
#include "npc_attack_stages.h"
#include "npc_cover.h"
#include "npc_follow.h"
#include "npc_host_services.h"
#include "npc_modes.h"
#include "npc_route_ready.h"
#include "npc_search.h"
#include "zh_math.h"

namespace tovik {
namespace {

// Gives way to a pending request of priority 1 or more. Otherwise mode 1 is recorded at priority
// 0, and c.mode itself changes only when npc_host_message handles a category 0, type 1 message.
void mode_one_request(NpcAiComponent& c) {
    if (c.pending_mode_priority >= 1) return;
    c.pending_mode = 1;
    c.pending_mode_priority = 0;
    c.mode_change_pending = 1;
}

// Messages outside category 0 come back unhandled, so in mode 0 path_message applies all its
// default reactions.
bool idle_mode(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    if (m.category != 0) return false;
    switch (m.type) {
        case 0:
            // An equal priority may overwrite: a type 1 message after a type 0 one sets
            // weapon_ready back to 1, while a holder at 11 or above keeps its value.
            if (c.weapon_ready_priority <= 10) {
                c.weapon_ready = 0;
                c.weapon_ready_priority = 10;
            }
            return true;
        case 1:
            if (c.weapon_ready_priority <= 10) {
                c.weapon_ready = 1;
                c.weapon_ready_priority = 10;
            }
            return true;
        case 4:
            if (m.value != 0) mode_one_request(c);
            return true;
        case 7:
            mode_one_request(c);
            choose_travel_speed(c, 1, host);
            return false;
        default:
            return false;
    }
}

// Outside a network game this is false whatever control_kind says; in one, every kind but 1 counts
// as remote.
bool remote_controlled(const NpcAiHost& host) {
    return host.network_game != 0 && host.control_kind != 1;
}

void send_to_network(NpcAiHost& host, std::int32_t value) {
    if (!host.net_sender) {
        throw std::runtime_error(
            "NPC AI: 00151d30's cNetNPCMsgs 45 in a network game without a sender");
    }
    host.net_sender(value);
}

// Ends the old link action before starting the new one. Going from 6 to 8, for example, sends
// posture request 9, clears a crouch priority below 11, stores 8, then sends posture request 4 and
// asks for speed 0.9. Repeating the same action skips the ending part but runs the start again.
void link_action(NpcAiComponent& c, std::int32_t v, NpcAiHost& host) {
    // 20 is the priority this function claims below, so only a link action's own hold on the speed
    // is dropped here.
    if (c.travel_speed_priority == 20) c.travel_speed_priority = 0;
    c.posture_bits &= ~0x2u;
    if (v != c.link_action) {
        switch (c.link_action) {
            case 6:
                npc_posture_request(c, 9, 10, 0.0f, host);
                if (c.crouch_priority < 11) c.crouch_priority = 0;
                break;
            case 8:
                npc_posture_request(c, 10, 0, 0.0f, host);
                break;
            case 3:
                npc_send_action(host, 30);
                break;
            default:
                break;
        }
        c.link_action = v;
    }
    std::optional<float> speed;
    switch (v) {
        case 6:
            npc_posture_request(c, 1, 10, 0.0f, host);
            break;
        case 5:
        case 13:
        case 12: {
            NpcAiSend record;
            record.kind = 2;
            record.action = v == 12 ? 22 : 21;
            record.action_arg = 4;
            record.action_point = c.path.target;
            if (v == 12) {
                // The heading takes the place of the point's fourth component in the record:
                // direction (0, 1) gives 0 and (-1, 0) gives a quarter turn.
                record.action_point[3] = zh_math::atan2f(-c.path.direction[0], c.path.direction[1]);
            }
            send_checked(host, record);
            break;
        }
        case 8:
            npc_posture_request(c, 4, 0, 0.0f, host);
            speed = 0.9f;
            break;
        case 3:
        case 4:
        case 11:
            npc_move_request(c, 2, 20, host);
            break;
        case 1:
        case 2:
            if ((c.path.flags & NpcPathFollower::kChainMode) != 0)
                speed = npc_travel_speed(v == 1 ? 1 : 3);
            break;
        default:
            break;
    }
    // A holder above 20 keeps its speed, and then kNpcLinkSpeed is not set either.
    if (speed && c.travel_speed_priority <= 20) {
        c.travel_speed = *speed;
        c.travel_speed_priority = 20;
        c.ai_flags |= kNpcLinkSpeed;
    }
}

// Types 0, 2, 4 and 7 are defaults that a mode suppresses by returning true. Types 5 and 6 ignore
// handled, because the node position and the notices have to stay current in every mode.
void path_message(NpcAiComponent& c, const NpcAiMessage& m, bool handled, NpcAiHost& host) {
    const NpcNodeGraph& graph = host_node_graph(host);
    switch (m.type) {
        case 0:
            if (!handled) on_node_search_found(c, m.value, m.value2, host);
            return;
        case 2:
            if (!handled) npc_route_ready(c, host);
            return;
        case 4:
            if (!handled) npc_move_request(c, 2, 20, host);
            return;
        case 5:
            graph.node(m.value);
            if (c.move_state == 0) c.path.current_node = m.value;
            // A remotely controlled NPC updates its node but sends no notice or network message,
            // and its stuck watch is left alone.
            if (!remote_controlled(host)) {
                send_notice(host, kAiWaypointReachedMsg, m.value, c.path.next_node);
                if (host.network_game != 0) send_to_network(host, m.value);
                c.reset_stuck_watch();
            }
            return;
        case 6:
            // A negative value means an arrival without a node. Movement and link action still
            // end, current_node stays as it was, the notice carries -1 and nothing goes to the
            // network.
            if (m.value >= 0) graph.node(m.value);
            npc_move_request(c, 0, 20, host);
            c.link_action = 0;
            // Clears a link action's 20 along with anything else up to 50; a priority of 51 or
            // more outlasts the arrival.
            if (c.travel_speed_priority < 51) c.travel_speed_priority = 0;
            if (m.value >= 0) c.path.current_node = m.value;
            if (!remote_controlled(host)) {
                send_notice(host, kAiDestinationReachedMsg, m.value < 0 ? -1 : m.value, -1);
                if (host.network_game != 0 && m.value >= 0) send_to_network(host, m.value);
            }
            return;
        case 7:
            if (!handled) link_action(c, m.value, host);
            return;
        default:
            return;
    }
}

// Types 6, 8 and 9 return true even when no action is sent, and npc_host_message passes that
// result on to its caller.
bool posture_notice(NpcAiComponent& c, const NpcAiMessage& m, NpcAiHost& host) {
    switch (m.type) {
        case 6:
            npc_send_action(host, c.link_action == 4 ? 17 : 19);
            return true;
        case 8:
            if (c.link_action == 4) {
                npc_send_action(host, 15);
            } else if (c.link_action == 11) {
                npc_send_action(host, 16);
            } else if (c.link_action == 3) {
                if (!host.mode_320c) throw std::runtime_error("NPC AI host: mode_320c");
                if (host.mode_320c() != 16) npc_send_action(host, 26);
            }
            return true;
        case 9:
            if (c.link_action == 4) npc_send_action(host, 17);
            return true;
        default:
            return false;
    }
}

}  // namespace

// Modes 0 to 10 have handlers; any other value throws instead of being ignored.
bool npc_mode_dispatch(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host) {
    if (c.mode == 0) return idle_mode(c, message, host);
    if (c.mode == 1) return react_to_ai_message(c, message, host);
    if (c.mode == 2) return take_cover_mode(c, message, host);
    if (c.mode == 3) return attack_from_cover_mode(c, message, host);
    if (c.mode == 4) return attack_mode(c, message, host);
    if (c.mode == 5) return search_mode(c, message, host);
    if (c.mode == 6) return hide_mode(c, message, host);
    if (c.mode == 7) return go_to_mode(c, message, host);
    if (c.mode == 8) return carry_body_mode(c, message, host);
    if (c.mode == 9) return npc_follow_mode(c, message, host);
    if (c.mode == 10) return flee_projectile_mode(c, message, host);
    throw std::runtime_error("NPC AI: the handler of mode " + std::to_string(c.mode) +
                             " (jump table 0049b6a0) is not native");
}

bool npc_host_message(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host) {
    if (!host.eligible) throw std::runtime_error("NPC AI host: eligible");
    if (!host.eligible()) return false;
    const bool handled = npc_mode_dispatch(c, message, host);
    // Read after the mode handler, so a change the handler made to the life state counts. State 3
    // then blocks categories 0, 3 and 4, but path messages still get through.
    const std::uint8_t life = host_slot(host.life_state, "NpcAiHost", "life_state")();
    switch (message.category) {
        case 0:
            if (life == 3) return false;
            if (message.type == 7) dispatch_ai_event_7(c, message, host);
            if (message.type == 4) release_look(c, host);
            if (message.type == 1) {
                // The old mode has already seen this message. The new one is announced by a
                // category 2 message carrying its number, which has no host reaction here and so
                // matters only to the mode handlers.
                c.mode = c.pending_mode;
                send_self_message(host, 2, static_cast<std::uint8_t>(c.mode & 0xFF));
            }
            return false;
        case 1:
            path_message(c, message, handled, host);
            return false;
        case 3:
            if (life == 3) return false;
            return posture_notice(c, message, host);
        case 4:
            if (life == 3) return false;
            return on_cover_los_answer(c, message.type, host);
        default:
            return false;
    }
}

// The callbacks hold a reference to host, so the result must not outlive it. world_matrix and send
// are looked up at each call, whereas route_report is copied now.
NpcPathHost path_host(NpcAiHost& host) {
    NpcPathHost path;
    path.actor_translation = [&host] {
        const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
        return NpcVec4{m[12], m[13], m[14], m[15]};
    };
    path.path_events = [&host](const NpcPathEvent& event) {
        NpcAiSend record;
        record.kind = 0;
        record.message.category = 1;
        record.message.type = event.kind;
        record.message.value = event.value;
        host_slot(host.send, "NpcAiHost", "send")(record);
    };
    path.route_report = host.route_report;
    return path;
}

// The send callback runs first, so when deliver_now is missing the record has already been sent by
// the time this throws.
void send_checked(NpcAiHost& host, const NpcAiSend& record) {
    host_slot(host.send, "NpcAiHost", "send")(record);
    if (record.immediate != 1) return;
    if (!host.deliver_now)
        throw std::runtime_error("NPC AI host: no synchronous delivery to the actor");
    host.deliver_now(record);
}

void send_immediate(NpcAiHost& host, NpcAiSend record) {
    record.immediate = 1;
    send_checked(host, record);
}

// The immediate flag is only stored in the record; deliver_now is not called from here.
void send_self_message(NpcAiHost& host, std::uint8_t category, std::uint8_t type, bool immediate) {
    NpcAiSend record;
    record.kind = 0;
    record.immediate = immediate ? 1 : 0;
    record.message.category = category;
    record.message.type = type;
    record.message.value = -1;
    host_slot(host.send, "NpcAiHost", "send")(record);
}

void send_notice(NpcAiHost& host, std::uint32_t type, std::int32_t a, std::int32_t b) {
    NpcAiSend record;
    record.kind = 3;
    record.notice_type = type;
    record.notice_a = a;
    record.notice_b = b;
    send_checked(host, record);
}

const NpcNodeGraph& host_node_graph(const NpcAiHost& host) {
    if (host.node_graph == nullptr) throw std::runtime_error("NPC AI host: no node collection");
    return *host.node_graph;
}

// The point fills elements 12 to 14 and its own fourth component is ignored, since w is fixed at
// 1.
NpcMatrix identity_frame_at(const std::array<float, 4>& point) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, point[0], point[1], point[2], 1.0f};
}

NpcMatrix heading_frame_at(float heading, const std::array<float, 4>& point) {
    const auto rows = heading_rotation(heading);
    return {rows[0][0], rows[0][1], rows[0][2], rows[0][3], rows[1][0], rows[1][1],
            rows[1][2], rows[1][3], rows[2][0], rows[2][1], rows[2][2], rows[2][3],
            point[0],   point[1],   point[2],   1.0f};
}

void teleport_to_node(NpcAiComponent& c, std::int32_t node, NpcAiHost& host) {
    const NpcNodeGraph& graph = host_node_graph(host);
    NpcAiSend record;
    record.kind = 4;
    // Immediate, so the actor is placed before reach_route_node gets a path host that reads the
    // actor's position.
    record.immediate = 1;
    record.teleport_mode = 0;
    record.frame = identity_frame_at(graph.node_position(node));
    send_checked(host, record);
    c.path.reach_route_node(graph, node, path_host(host));
    relax_mode_request(c, host);
    // Dropped first so that the priority of an earlier move does not stand against the priority 0
    // request below.
    c.move_priority = 0;
    npc_move_request(c, 0, 0, host);
}

// Takes the node as reached without moving the actor. next_node survives only if it equals the new
// current node; otherwise it becomes -1.
void route_to_node(NpcAiComponent& c, std::int32_t node, NpcAiHost& host) {
    const NpcNodeGraph& graph = host_node_graph(host);
    graph.node(node);
    c.path.reach_route_node(graph, node, path_host(host));
    if (c.path.current_node != c.path.next_node) c.path.next_node = -1;
    c.reset_stuck_watch();
}

}  // namespace tovik
