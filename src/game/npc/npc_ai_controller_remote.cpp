// Network NPCs: switching a controller between local AI and remote control,
// the activation, deactivation and death of a remote NPC, the received
// network methods, and the trace switch of the remote update.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>

#include "host_slot.h"
#include "npc_ai_controller.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_follow.h"
#include "npc_locomotion.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "npc_vector_math.h"
#include "weapon_inventory.h"

namespace tovik {

void NpcAiController::run_remote_controller(SoloActorSimulation& who) {
    if (remote == 0) become_remote(who, true);
}

void NpcAiController::become_remote(SoloActorSimulation& who, bool activate) {
    const NpcRemoteLink& l = remote_link;
    if (!l.aim || !l.motion || !l.teleport || !l.owner_key || !l.owner_present ||
        !l.object_of_key || !l.release_owner) {
        throw std::runtime_error(
            "NPC AI: the remote NPC controller 0x004de2a0 needs its network link (NpcRemoteLink)");
    }
    actor = &who;
    const float aggressiveness = draw_aggressiveness();
    std::uint8_t radius_bit = 0;
    float radius_sq = 0.0f;
    bool removable = false;
    std::int32_t node = start_node;
    std::int32_t next = -1;
    if (remote == 0) {
        radius_bit = component.ai_flags & kNpcRadiusSet;
        radius_sq = component.activation_radius_sq;
        const NpcPathFollower& f = component.path;
        if (f.current_node >= 0) {
            node = f.current_node;
        } else if (f.previous_node >= 0) {
            node = f.previous_node;
        } else if (f.next_node >= 0) {
            node = next = f.next_node;
        }
        removable = corpse_view(who).removal_candidate();
    }
    destroy_component(who, {});
    reset_ai_state();
    component.aggressiveness = aggressiveness_copy = aggressiveness;
    component.ai_flags = static_cast<std::uint8_t>((initial_ai_flags(0) & ~(kNpcRadiusSet | 0x04)) |
                                                   radius_bit | (removable ? 0x04 : 0x00));
    component.activation_radius_sq = radius_sq;
    remote = 1;
    remote_state = NpcRemoteState{};
    remote_state.node = remote_state.destination_node = node < 0 ? -1 : node;
    remote_state.next_node = next;
    if (local_conversion_hook) local_conversion_hook();
    NpcAiActorHost& a = actors();
    a.set_controlled(who, 0);
    if (activate && a.enabled(who)) remote_activate(who);
}

void NpcAiController::restore_local_control(SoloActorSimulation& who, bool activate) {
    if (remote == 0) return;
    actor = &who;
    const float aggressiveness = draw_aggressiveness();
    destroy_component(who, {});
    remote = 0;
    NpcAiActorHost& a = actors();
    a.set_controlled(who, 1);
    reset_ai_state();
    component.aggressiveness = aggressiveness_copy = aggressiveness;
    if (local_conversion_hook) local_conversion_hook();
    if (activate && a.enabled(who)) activated(who);
}

void NpcAiController::convert_to_npc(SoloActorSimulation& who, const NpcTransferRecord& record) {
    if (remote == 0) {
        throw std::runtime_error(
            "NPC AI: cNetNPC_ConvertToNpc 002d5ee0 outside the remote NPC controller");
    }
    system.think_list.remove_if(
        [this](const NpcThinkListEntry& e) { return e.ai_seed == ai_seed; });
    restore_local_control(who, false);
    apply_transfer(who, record);
}

void NpcAiController::apply_transfer(SoloActorSimulation& who, const NpcTransferRecord& record) {
    if (remote != 0) {
        throw std::runtime_error(
            "NPC AI: 00148cd0 on the remote NPC controller (002d5ee0 makes the AI controller "
            "first)");
    }
    actor = &who;
    read_transfer(record, component, perception, transfer_link, system.routes);
    aggressiveness_copy = component.aggressiveness;
    component.quiet_activation = actors().enabled(who) ? 1 : 0;
    struct Quiet {
        std::uint8_t& flag;
        ~Quiet() { flag = 0; }
    } quiet{component.quiet_activation};
    activated(who);
}

void NpcAiController::remote_activate(SoloActorSimulation& who) {
    if (component.inactive == 0) return;
    actor = &who;
    NpcAiActorHost& a = actors();
    if (!a.enabled(who)) {
        if (dying_check(who)) a.activate(who, true);
        component.inactive = 0;
        return;
    }
    NpcAiHost h = host(who);
    if (dying_check(who)) {
        list_as_thinking(who, 2);
    } else {
        list_as_dead(who);
    }
    if (const std::optional<NpcRemoteMotion> m =
            host_slot(remote_link.motion, "NpcRemoteLink", "motion")()) {
        NpcAiSend record;
        record.kind = 4;
        record.immediate = 1;
        record.teleport_mode = 2;
        record.frame = heading_frame_at(m->heading, m->position);
        send_immediate(h, record);
        remote_state.approach = 0;
    }
    if (!combat_link.inventory || combat_link.weapon_database == nullptr) {
        throw std::runtime_error(
            "NPC AI: the remote NPC's Activate 002d40a0 reads the inventory +3524 "
            "(NpcCombatLink::inventory)");
    }
    WeaponInventory* inventory = combat_link.inventory();
    if (inventory == nullptr) {
        throw std::runtime_error(
            "NPC AI: the remote NPC's Activate 002d40a0 for an actor without a combat inventory");
    }
    WeaponInventoryHost inventory_host;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{*inventory, *combat_link.weapon_database, inventory_host, events};
    remote_state.fire_interval = WeaponInventory::active_weapon_full_auto(ops)
                                     ? 0.0f
                                     : static_cast<float>(ai_seed & 15u) * 0.01f + 0.2f;
    component.burst_pause = 0.0f;
    if (perception_link != nullptr) {
        perception.reset(system.default_sight_range, system.frame_count);
    } else {
        frame_record.notes.emplace_back("perception reset 0016dfa0");
    }
    component.path.apply_reset(nodes, path_host(h), system.routes);
    const std::function<std::uint32_t()> random = h.random;
    reroll_burst(component, ops, ai_seed, [random] { return (random() & 1u) != 0; });
    if (!events.empty())
        throw std::runtime_error("NPC AI: the remote NPC's Activate made inventory events");
    if ((remote_state.flags & 0x02) != 0) {
        if (system.routes == nullptr) {
            throw std::runtime_error(
                "NPC AI: the remote NPC's Activate route request 0015f9b0 needs the route manager");
        }
        if (remote_state.route_target >= 0) {
            request_route_to_node(*system.routes, component.path, route_client,
                                  remote_state.destination_node);
        } else {
            request_route_to_point(*system.routes, component.path, route_client,
                                   remote_state.route_point, -1);
        }
        remote_state.flags = static_cast<std::uint8_t>(remote_state.flags & ~0x02);
    }
    remote_state.contact_timer = 0.0f;
    component.inactive = 0;
}

void NpcAiController::remote_deactivate(SoloActorSimulation& who, std::uint32_t word) {
    if (component.inactive != 0) return;
    NpcAiActorHost& a = actors();
    if ((word & 0xFFu) == 0 && a.enabled(who)) {
        a.deactivate(who, true);
        return;
    }
    system.think_list.remove_if(
        [this](const NpcThinkListEntry& e) { return e.component == &component; });
    system.dead_list.remove_if([this](const auto& e) { return e.first == &component; });
    if (word == 0) {
        const std::uint32_t k = host_slot(remote_link.owner_key, "NpcRemoteLink", "owner_key")();
        if ((k & 0xFFFFu) != 0) {
            if (host_slot(remote_link.owner_present, "NpcRemoteLink", "owner_present")(k))
                host_slot(remote_link.release_owner, "NpcRemoteLink", "release_owner")(k);
        } else if (dying_check(who)) {
            if (!remote_link.local_release) {
                throw std::runtime_error(
                    "NPC AI: the remote NPC's deactivation without +150 needs "
                    "NpcRemoteLink::local_release (00434440 / 0042d910)");
            }
            remote_link.local_release((component.ai_flags & kNpcRadiusSet) != 0);
        }
    }
    component.inactive = 1;
}

void NpcAiController::remote_restart_path(NpcAiHost& h) {
    component.path.reach_route_node(nodes, remote_state.destination_node, path_host(h));
}

void NpcAiController::remote_dead(SoloActorSimulation& who, NpcAiHost& h) {
    if (dying_check(who)) {
        if (const std::optional<NpcRemoteMotion> m =
                host_slot(remote_link.motion, "NpcRemoteLink", "motion")()) {
            const NpcMatrix w = host_slot(h.world_matrix, "NpcAiHost", "world_matrix")();
            const float dx = m->position[0] - w[12];
            const float dy = m->position[1] - w[13];
            const float dz = m->position[2] - w[14];
            const bool far = dx * dx + dy * dy + dz * dz > 16.0f;
            const bool loose = !combat_link.state_38 || combat_link.state_38() == 128;
            const bool carried =
                (host_slot(h.status_word, "NpcAiHost", "status_word")() & 0x400000u) != 0;
            if (far && loose && !carried) {
                NpcAiSend record;
                record.kind = 4;
                record.immediate = 1;
                record.teleport_mode = 0;
                record.frame = identity_frame_at(m->position);
                send_immediate(h, record);
                remote_restart_path(h);
                remote_state.approach = 0;
            }
        }
    } else {
        const bool listed = std::any_of(system.dead_list.begin(), system.dead_list.end(),
                                        [this](const auto& e) { return e.first == &component; });
        if (!listed) {
            system.think_list.remove_if(
                [this](const NpcThinkListEntry& e) { return e.component == &component; });
            list_as_dead(who);
        }
    }
    if (host_slot(h.dead_removal_allowed, "NpcAiHost", "dead_removal_allowed")()) {
        host_slot(h.remove_dead_actor, "NpcAiHost", "remove_dead_actor")();
    } else {
        run_npc_locomotion(component, h);
    }
}

void NpcAiController::apply_received_state(SoloActorSimulation& who, std::int32_t selector,
                                           bool flag) {
    if (standin != 0)
        throw std::runtime_error("NPC AI: received NPC state selector on a remote-player stand-in");
    switch (selector) {
        case 24:
            script_deactivate_dead(flag ? 1 : 0);
            return;
        case 33:
            script_set_pickupable(who, flag);
            return;
        case 46:
            actors().set_invulnerable(who, flag ? 1 : 0);
            return;
        default:
            throw std::runtime_error("NPC AI: unhosted received NPC state selector");
    }
}

bool NpcAiController::remote_set_node(std::int32_t node) {
    if (remote == 0) return false;
    nodes.node(node);
    remote_state.node = remote_state.destination_node = node;
    return true;
}

bool NpcAiController::received_teleport_node(std::int32_t node) {
    if (remote == 0) return false;
    nodes.node(node);
    remote_state.destination_node = remote_state.node = node;
    remote_state.flags |= 0x04;
    return true;
}

bool NpcAiController::remote_set_next_node(std::int32_t node) {
    if (remote == 0) return false;
    if (node >= 0) nodes.node(node);
    remote_state.next_node = node >= 0 ? node : -1;
    return true;
}

bool NpcAiController::received_radius(std::uint64_t word,
                                      std::function<std::optional<float>()> provider) {
    if (remote == 0) return false;
    set_activation_radius(component, static_cast<float>(static_cast<std::uint32_t>(word)));
    if (provider) closest_player_eye = std::move(provider);
    return true;
}

bool NpcAiController::received_radius_off() {
    if (remote == 0) return false;
    clear_activation_radius(component);
    return true;
}

void NpcAiController::remote_follow(SoloActorSimulation& who, std::uint64_t follow_word, float x,
                                    float y) {
    if (remote == 0) {
        throw std::runtime_error(
            "NPC AI: cNetNPC_NetFollow 002d2ca0 outside the remote controller");
    }
    if (((follow_word >> 32) & 0xFFu) == 0) {
        remote_state.flags = static_cast<std::uint8_t>(remote_state.flags & ~0x01);
        return;
    }
    actor = &who;
    request_follow(component, static_cast<std::int32_t>(follow_word & 0xFFFFFFFFu), x, y);
    NpcAiHost h = host(who);
    npc_follow_mode(component, NpcAiMessage{0, 0, -1}, h);
    remote_state.flags |= 0x01;
}

bool NpcAiController::remote_route(SoloActorSimulation& who, std::int32_t node,
                                   std::int32_t route_target, bool with_point,
                                   const std::array<float, 4>& point) {
    if (remote == 0) return false;
    actor = &who;
    remote_state.route_target = route_target;
    if (with_point) remote_state.route_point = {point[0], point[1], point[2], 1.0f};
    if (with_point && route_target < 0) {
        NpcAiHost h = host(who);
        steer_to_point(component.path, nodes, remote_state.route_point, path_host(h));
    } else {
        if (system.routes == nullptr) {
            throw std::runtime_error(
                "NPC AI: 002d4ff0's route request 0015f9b0 needs the route manager");
        }
        if (with_point) {
            system.routes->request_route(route_client, component.path.current_node, -1, -1, node,
                                         -1, NpcVec4{remote_state.route_point},
                                         component.path.route);
        } else {
            request_route_to_node(*system.routes, component.path, route_client, node);
        }
    }
    if (!actors().enabled(who)) remote_state.flags |= 0x02;
    return true;
}

std::optional<NpcAiSend> received_head_look(
    std::uint64_t value, std::uint64_t a, std::uint64_t b,
    const std::function<bool(std::uint64_t, std::uint64_t, std::uint64_t)>& lookup) {
    NpcAiSend send;
    send.kind = 2;
    send.action = 61;
    send.notice_a = -1;
    send.notice_b = -1;
    if (value == 0) {
        send.action_arg = 1;
        return send;
    }
    if (static_cast<std::uint32_t>(a) != 0) {
        send.action_arg = 4;
        send.action_point = {std::bit_cast<float>(static_cast<std::uint32_t>(value)),
                             std::bit_cast<float>(static_cast<std::uint32_t>(a)),
                             std::bit_cast<float>(static_cast<std::uint32_t>(b)), 1.0f};
        return send;
    }
    if (!lookup) throw std::runtime_error("002d63e0: selector 0x0e needs the live GOBJ lookup");
    if (!lookup(value, a, b)) return std::nullopt;
    send.action_arg = 5;
    send.notice_object = value;
    return send;
}

namespace {

// TOVIK_NPC_REMOTE_TRACE as an unsigned decimal number; absent or not a
// number counts as 0 (no trace).
std::uint64_t remote_trace_interval() {
    const char* text = std::getenv("TOVIK_NPC_REMOTE_TRACE");
    if (text == nullptr || *text == '\0') return 0;
    std::uint64_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        if (n > (UINT64_MAX - digit) / 10) return 0;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

std::atomic<std::int64_t> NpcAiController::remote_trace_every_{-1};

bool NpcAiController::remote_trace_count(const SoloActorSimulation& who, std::int64_t every) {
    if (every < 0) {
        // The first call reads the environment, once per process, whichever
        // thread comes first.
        static std::once_flag read;
        std::call_once(read, [] {
            const std::uint64_t n = remote_trace_interval();
            remote_trace_every_.store(n > INT64_MAX ? 0 : static_cast<std::int64_t>(n),
                                      std::memory_order_release);
        });
        every = remote_trace_every_.load(std::memory_order_acquire);
        if (every == 0) return false;
    }
    static std::map<const SoloActorSimulation*, std::uint64_t> counters;
    std::uint64_t& count = counters[&who];
    const bool due = count % static_cast<std::uint64_t>(every) == 0;
    ++count;
    return due;
}

}  // namespace tovik
