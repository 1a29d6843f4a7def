// Network NPCs: switching a controller between local AI and remote control,
// the activation, deactivation and death of a remote NPC, the received
// network methods, and the trace switch of the remote update.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "host_slot.h"
#include "npc_ai_controller.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_follow.h"
#include "npc_locomotion.h"
#include "npc_mode_support.h"
#include "npc_route_client.h"
#include "npc_route_manager.h"
#include "npc_vector_math.h"
#include "weapon_inventory.h"

namespace tovik {

// Returns a reference to the inventory supplied by the link, or throws if the link, the weapon
// database or the inventory is absent. After it succeeds callers may dereference
// combat_link.weapon_database, as remote_activate and remote_update do. The routine argument only
// names the caller in the error text.
WeaponInventory& NpcAiController::remote_inventory(const char* routine) const {
    const std::string name = std::string("NPC AI: the remote NPC's ") + routine;
    if (!combat_link.inventory || combat_link.weapon_database == nullptr)
        throw std::runtime_error(name + " reads the inventory +3524 (NpcCombatLink::inventory)");
    WeaponInventory* inventory = combat_link.inventory();
    if (inventory == nullptr)
        throw std::runtime_error(name + " for an actor without a combat inventory");
    return *inventory;
}

// Does nothing for an NPC that is already remote, whereas calling become_remote directly would
// start its remote state over.
void NpcAiController::run_remote_controller(SoloActorSimulation& who) {
    if (remote == 0) become_remote(who, true);
}

// Whatever has to survive the switch is read into locals first, because destroy_component and
// reset_ai_state come before the new values are written. The link is checked before anything
// changes, so an incomplete one leaves the NPC as it was.
void NpcAiController::become_remote(SoloActorSimulation& who, bool activate) {
    if (!remote_link.complete()) {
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
    // Only a local NPC has a radius, a path position and a corpse state worth keeping. One that is
    // already remote restarts at start_node with no radius and the removable bit clear.
    if (remote == 0) {
        radius_bit = component.ai_flags & kNpcRadiusSet;
        radius_sq = component.activation_radius_sq;
        const NpcPathFollower& f = component.path;
        // The current node wins over the previous one, and that over the next one. With current
        // -1, previous 4 and next 7 the result is node 4 and next -1; with previous also -1 both
        // become 7. If all three are negative, start_node stays.
        if (f.current_node >= 0) {
            node = f.current_node;
        } else if (f.previous_node >= 0) {
            node = f.previous_node;
        } else if (f.next_node >= 0) {
            node = next = f.next_node;
        }
        // Must run before the component is destroyed, since corpse_view reads its flags and death
        // word.
        removable = corpse_allows_removal(corpse_view(who));
    }
    destroy_component(who, {});
    reset_ai_state();
    component.aggressiveness = aggressiveness_copy = aggressiveness;
    // The radius bit and 0x04 are first cleared from the initial flags and then set from the saved
    // values, so a default in either bit cannot override what the NPC had.
    component.ai_flags = static_cast<std::uint8_t>((initial_ai_flags(0) & ~(kNpcRadiusSet | 0x04)) |
                                                   radius_bit | (removable ? 0x04 : 0x00));
    component.activation_radius_sq = radius_sq;
    remote = 1;
    remote_state = NpcRemoteState{};
    // Any negative node is stored as -1, the form that the node tests in this controller treat as
    // no node.
    remote_state.node = remote_state.destination_node = node < 0 ? -1 : node;
    remote_state.next_node = next;
    if (local_conversion_hook) local_conversion_hook();
    NpcAiActorHost& a = actors();
    a.set_controlled(who, 0);
    if (activate && a.enabled(who)) remote_activate(who);
}

// The way back from become_remote; a local controller is left untouched. remote is cleared before
// activated runs, and the new aggressiveness goes into both the component and its copy so that the
// two agree.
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

// Order matters: the think entry goes first, then local control returns without activation,
// because apply_transfer activates the NPC itself once the record has been read. Entries are
// matched by ai_seed here, not by component address as elsewhere.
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

// Loads the record into the component and perception and then activates, so activation starts from
// the transferred state. It refuses a remote controller; convert_to_npc switches to local control
// first.
void NpcAiController::apply_transfer(SoloActorSimulation& who, const NpcTransferRecord& record) {
    if (remote != 0) {
        throw std::runtime_error(
            "NPC AI: 00148cd0 on the remote NPC controller (002d5ee0 makes the AI controller "
            "first)");
    }
    actor = &who;
    read_transfer(record, component, perception, transfer_link, system.routes);
    // read_transfer writes to the component, so the separate copy has to be brought into line
    // afterwards.
    aggressiveness_copy = component.aggressiveness;
    component.quiet_activation = actors().enabled(who) ? 1 : 0;
    // The destructor clears the flag on every way out, including a throw from activated, so a
    // later activation is not quiet by accident.
    struct Quiet {
        std::uint8_t& flag;
        ~Quiet() { flag = 0; }
    } quiet{component.quiet_activation};
    activated(who);
}

// Acts only on a component marked inactive, so a repeated call cannot list the NPC twice. An
// enabled actor gets the full setup: a list entry, the owner's position, fire timing, perception,
// path and any route that was waiting.
void NpcAiController::remote_activate(SoloActorSimulation& who) {
    if (component.inactive == 0) return;
    actor = &who;
    NpcAiActorHost& a = actors();
    // A disabled actor is activated through its host, and only while dying_check holds. The
    // component counts as active either way, and the list, weapon and path setup below is skipped.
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
    // Puts the NPC at the owner's published position and heading. If nothing has been published
    // yet it stays where it stands.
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
    WeaponInventory* inventory = &remote_inventory("Activate 002d40a0");
    WeaponInventoryHost inventory_host;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{*inventory, *combat_link.weapon_database, inventory_host, events};
    // Fully automatic weapons get no interval. Others get 0.20 to 0.35 from the low four bits of
    // the seed, so NPCs differ but each keeps its own rhythm: seed 0x2B gives 11 * 0.01 + 0.2 =
    // 0.31.
    remote_state.fire_interval = WeaponInventory::active_weapon_full_auto(ops)
                                     ? 0.0f
                                     : static_cast<float>(ai_seed & 15u) * 0.01f + 0.2f;
    component.burst_pause = 0.0f;
    if (perception_link != nullptr) {
        perception.reset(system.search_radius, system.frame_count);
    } else {
        record().notes.emplace_back("perception reset 0016dfa0");
    }
    component.path.apply_reset(nodes, path_host(h), system.routes);
    // The generator is copied out of the host, so the coin flip does not depend on h; the lowest
    // bit of each number decides.
    const std::function<std::uint32_t()> random = h.random;
    reroll_burst(component, ops, ai_seed, [random] { return (random() & 1u) != 0; });
    // This inventory host has no event callback and the local list is thrown away, so an event
    // made here would be lost. It is treated as an error instead.
    if (!events.empty())
        throw std::runtime_error("NPC AI: the remote NPC's Activate made inventory events");
    // Flag 0x02 was set by remote_route while the actor was disabled. The request is repeated only
    // now, after the path has been reset. The sign of route_target chooses between a route to
    // destination_node and one to the stored point.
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

// A zero low byte on an enabled actor only passes the call to the actor host and returns.
// Otherwise the list entries go, and the owner is released only if the whole word is zero. For a
// disabled actor, 0x100 clears the lists but releases nothing.
void NpcAiController::remote_deactivate(SoloActorSimulation& who, std::uint32_t word) {
    if (component.inactive != 0) return;
    NpcAiActorHost& a = actors();
    if ((word & 0xFFu) == 0 && a.enabled(who)) {
        a.deactivate(who, true);
        return;
    }
    system.think_list.remove_if(
        [this](const NpcThinkListEntry& e) { return e.component == &component; });
    // Both lists are cleared because their entries hold callbacks that point at this controller.
    system.dead_list.remove_if([this](const auto& e) { return e.first == &component; });
    if (word == 0) {
        const std::uint32_t k = host_slot(remote_link.owner_key, "NpcRemoteLink", "owner_key")();
        // The low 16 bits tell whether there is an owner. With one, it is released only if still
        // present; without one, local_release runs only while dying_check holds, and is told
        // whether an activation radius is set.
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

// The actor is placed on the owner's position at once and walks on toward
// the destination node.
void NpcAiController::remote_snap(NpcAiHost& h, const std::array<float, 4>& position) {
    // The frame has no rotation, so unlike remote_activate this does not take over the owner's
    // heading. The teleport goes out before the path is restarted, and approach 0 lets the next
    // speed blend copy the owner's speed directly.
    NpcAiSend record;
    record.kind = 4;
    record.immediate = 1;
    record.teleport_mode = 0;
    record.frame = identity_frame_at(position);
    send_immediate(h, record);
    remote_restart_path(h);
    remote_state.approach = 0;
}

void NpcAiController::remote_restart_path(NpcAiHost& h) {
    component.path.reach_route_node(nodes, remote_state.destination_node, path_host(h));
}

// Replaces the rest of remote_update for life states 2 and 3. A body still dying is kept near the
// owner's copy; a finished corpse is moved to the dead list. After that the actor is either
// removed or given its locomotion step, never both.
void NpcAiController::remote_dead(SoloActorSimulation& who, NpcAiHost& h) {
    if (dying_check(who)) {
        if (const std::optional<NpcRemoteMotion> m =
                host_slot(remote_link.motion, "NpcRemoteLink", "motion")()) {
            const NpcMatrix w = host_slot(h.world_matrix, "NpcAiHost", "world_matrix")();
            const float dx = m->position[0] - w[12];
            const float dy = m->position[1] - w[13];
            const float dz = m->position[2] - w[14];
            // Compares squared distance, so the limit is 4 units. Offsets of 3, 0 and 3 give 18
            // and count as far; 2, 0 and 3 give 13 and do not.
            const bool far = dx * dx + dy * dy + dz * dz > 16.0f;
            const bool loose = !combat_link.state_38 || combat_link.state_38() == 128;
            const bool carried =
                (host_slot(h.status_word, "NpcAiHost", "status_word")() & 0x400000u) != 0;
            if (far && loose && !carried) remote_snap(h, m->position);
        }
    } else {
        // The remote branch of the death notice leaves the lists alone, so the move is made here.
        // This runs on every update of a dead NPC, and the search keeps it from being listed more
        // than once.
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
        case 57:
            set_has_disguise_kept(who, flag);
            return;
        default:
            throw std::runtime_error("NPC AI: unhosted received NPC state selector");
    }
}

bool NpcAiController::remote_set_node(std::int32_t node) {
    if (remote == 0) return false;
    // The result is discarded; the node is looked up before its index is stored in the remote
    // state. The false above tells the caller that the controller is local and nothing was
    // applied.
    nodes.node(node);
    remote_state.node = remote_state.destination_node = node;
    return true;
}

bool NpcAiController::received_teleport_node(std::int32_t node) {
    if (remote == 0) return false;
    nodes.node(node);
    remote_state.destination_node = remote_state.node = node;
    // Only marks the teleport as pending. remote_update carries it out the next time it gets past
    // the death check with a published motion.
    remote_state.flags |= 0x04;
    return true;
}

bool NpcAiController::remote_set_next_node(std::int32_t node) {
    if (remote == 0) return false;
    // A negative index is valid here and means no next node; it skips the lookup and is stored as
    // -1.
    if (node >= 0) nodes.node(node);
    remote_state.next_node = node >= 0 ? node : -1;
    return true;
}

bool NpcAiController::received_radius(std::uint64_t word,
                                      std::function<std::optional<float>()> provider) {
    if (remote == 0) return false;
    // The low 32 bits are an integer that is converted to float, not a float's bit pattern: a word
    // of 0x19 gives a radius of 25. An empty provider keeps the earlier closest_player_eye.
    set_activation_radius(component, static_cast<float>(static_cast<std::uint32_t>(word)));
    if (provider) closest_player_eye = std::move(provider);
    return true;
}

bool NpcAiController::received_radius_off() {
    if (remote == 0) return false;
    clear_activation_radius(component);
    return true;
}

// Bits 32 to 39 of the word switch following on or off, and the low 32 bits are the signed target.
// 0x100000005 follows 5, while 0x5 alone clears flag 0x01, after which remote_update goes back to
// route following.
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
    // Set last, so a throw while the follow mode is being started leaves the flag as it was.
    remote_state.flags |= 0x01;
}

// Lets a caller learn beforehand why remote_route could not be served, without changing anything.
// A bare point needs neither routes nor a valid node. With 12 nodes, 0 to 11 pass and 12 is
// refused.
std::optional<std::string> NpcAiController::remote_route_refusal(std::int32_t node,
                                                                std::int32_t route_target,
                                                                bool with_point) const {
    if (with_point && route_target < 0) return std::nullopt;
    if (system.routes == nullptr) return "this level has no route manager";
    if (node < 0 || node >= nodes.node_count())
        return "node " + std::to_string(node) + " is not among the level's " +
               std::to_string(nodes.node_count());
    return std::nullopt;
}

// There are three forms. A point with a negative route_target is steered to directly, without the
// route manager; a point with a target asks for a route that carries both; without a point the
// route goes to the node alone.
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
    // A disabled actor keeps this mark so that remote_activate asks for the route again after it
    // has reset the path.
    if (!actors().enabled(who)) remote_state.flags |= 0x02;
    return true;
}

// value 0 gives argument 1. Otherwise the low word of a decides: nonzero means that the three
// words are the bit patterns of a point, so 0x3F800000 reads as 1.0; zero means that value is an
// object ID. An object the lookup does not know gives no action at all.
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
    // The combat reads a received action's object from its integer
    // parameter, as the other console's character actions carry it: the
    // copy's head turns to the object only when the ID is there too.
    send.notice_value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return send;
}

// ---- The remote update ----

namespace {

bool npc_ai_controller_remote_dying_or_dead(std::uint8_t life) {
    return life == 2 || life == 3;
}

}  // namespace

// Without a published motion the line shows a zero position and -1 for distance and speed. It
// reads through the actor pointer, which must have been set before.
void NpcAiController::print_remote_trace(NpcAiHost& h, const std::optional<NpcRemoteMotion>& motion,
                                         const std::array<float, 4>& position) {
    const std::array<float, 4> published =
        motion ? motion->position : std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f};
    const float dist = motion ? distance3(motion->position, position) : -1.0f;
    const std::uint32_t state = combat_link.state_38 ? combat_link.state_38() : 0x80u;
    const std::uint32_t mode = host_slot(h.mode_320c, "NpcAiHost", "mode_320c")();
    const bool ground = host_slot(h.on_ground, "NpcAiHost", "on_ground")();
    const float ground_value =
        ground ? host_slot(h.speed_scale, "NpcAiHost", "speed_scale")() : 0.0f;
    const NpcPathFollower& path = component.path;
    // Without a route buffer there is no order to print (the console read
    // through null here).
    const std::int32_t order =
        path.route ? path.route_node_position(remote_state.destination_node) : 0;
    const std::uint32_t owner = host_slot(remote_link.owner_key, "NpcRemoteLink", "owner_key")();
    const std::uint8_t arrive = actors().navigation_bytes(*actor)[1];
    std::printf(
        "NPC REMOTE TRACE id 0x%x pos (%.2f, %.2f, %.2f) +44 (%.2f, %.2f, %.2f) dist %.2f +38 0x%x "
        "+320c 0x%x +2c8 %s%.3f +1ee %u +214 0x%x +60 0x%x +208 %d +50 %d +40 %.2f tgt (%.2f, "
        "%.2f, %.2f) order %u +200 %.3f +3c %.3f +150 0x%x +158 %u +204 %.2f arrive %u\n",
        ai_seed, static_cast<double>(position[0]), static_cast<double>(position[1]),
        static_cast<double>(position[2]), static_cast<double>(published[0]),
        static_cast<double>(published[1]), static_cast<double>(published[2]),
        static_cast<double>(dist), state, mode, ground ? "" : "none ",
        static_cast<double>(ground_value), static_cast<unsigned>(remote_state.approach),
        static_cast<unsigned>(remote_state.flags), static_cast<unsigned>(path.flags),
        remote_state.destination_node, path.next_node, static_cast<double>(path.remaining),
        static_cast<double>(path.target[0]), static_cast<double>(path.target[1]),
        static_cast<double>(path.target[2]), static_cast<unsigned>(order),
        static_cast<double>(remote_state.speed_blend),
        static_cast<double>(motion ? motion->speed : -1.0f), owner,
        static_cast<unsigned>(component.grounded), static_cast<double>(remote_state.contact_timer),
        static_cast<unsigned>(arrive));
    // Flushes each line so that the trace is not left in the buffer if the program stops abruptly.
    std::fflush(stdout);
}

// The same node test that remote_update uses for lost contact; a local NPC or one without a node
// answers false.
bool NpcAiController::remote_node_test(SoloActorSimulation& who) {
    if (remote == 0 || remote_state.node < 0) return false;
    NpcAiHost h = host(who);
    return nodes.node_association_eligible(remote_state.node, h.node_eligibility);
}

// One update of an NPC owned by another console: it follows the published aim and motion instead
// of deciding for itself. The steps depend on their order: aim picks the target for shooting,
// motion picks the approach for the speed blend, and locomotion comes last and uses the result. A
// dead NPC and one that has lost contact leave early.
void NpcAiController::remote_update(SoloActorSimulation& who, float elapsed) {
    if (directed_sound_hold > 0) --directed_sound_hold;
    NpcAiHost h = host(who);
    // The perception view of a target object: live, or a path node.
    const auto view_of = [this](std::uint64_t object) {
        if (perception_link == nullptr || !perception_link->object) {
            throw std::runtime_error(
                "NPC AI: the remote NPC's update reads its target's +2c..+2e (NpcPerceptionLink)");
        }
        const std::optional<NpcSenseObject> view = perception_link->object(object);
        if (!view)
            throw std::runtime_error(
                "NPC AI: the remote NPC's target is not an object the perception knows");
        return *view;
    };
    // Every action goes through the host's send; an immediate one reaches the
    // combat link's actor action right after.
    const auto act = [this, &h](NpcAiSend s, bool immediate) {
        s.immediate = immediate ? 1 : 0;
        send_record(h, s);
        if (!immediate) return;
        if (!combat_link.actor_action) {
            throw std::runtime_error(
                "NPC AI: an immediate remote combat action without NpcCombatLink::actor_action");
        }
        combat_link.actor_action(s);
    };
    const auto aim_at = [&act](const std::array<float, 4>& point) {
        NpcAiSend s = action_record(57, 4);
        s.action_point = point;
        act(s, true);
    };
    // Sent when there is no target to shoot at and also when the owner is not firing; neither
    // action is immediate.
    const auto stand_down = [&act] {
        act(action_record(58, 0), false);
        act(action_record(63, 0), false);
    };

    // 1. Aim.
    const std::optional<NpcRemoteAim> aim = host_slot(remote_link.aim, "NpcRemoteLink", "aim")();
    const std::uint8_t life = host_slot(h.life_state, "NpcAiHost", "life_state")();
    std::uint64_t target = 0;
    // The target stays 0 unless the owner names one, its key resolves to an object here and that
    // object is live.
    if (aim && aim->has_target != 0) {
        const std::uint64_t object =
            host_slot(remote_link.object_of_key, "NpcRemoteLink", "object_of_key")(aim->target_key);
        if (object != 0 && view_of(object).live()) target = object;
    }
    // A dying NPC loses its target, but the aim call below is still made with target 0.
    if (npc_ai_controller_remote_dying_or_dead(life)) target = 0;
    if (aim) {
        if (!combat_link.aim) {
            throw std::runtime_error(
                "NPC AI: the remote NPC's aim 0022f5b0 needs the combat link (NpcCombatLink::aim)");
        }
        combat_link.aim(target, script_active_weapon(), static_cast<std::int8_t>(aim->aim_byte),
                        component.skill);
    }

    // 2. The network record.
    const std::optional<NpcRemoteMotion> published =
        host_slot(remote_link.motion, "NpcRemoteLink", "motion")();
    // For now this is the blend of the previous update. A dead NPC moves with it, since
    // remote_dead runs before the new blend is worked out; a living one has it overwritten before
    // locomotion.
    h.remote_motion.speed = remote_state.speed_blend;
    h.remote_motion.aim = aim ? aim->has_target : 0;
    h.remote_motion.aim_point = {0.0f, 0.0f, 0.0f, 1.0f};
    if (aim)
        h.remote_motion.aim_point = {aim->aim_point[0], aim->aim_point[1], aim->aim_point[2], 1.0f};
    h.remote_motion.facing = published ? published->heading : 0.0f;
    h.remote_motion.present = 1;

    // 3. A dying or dead NPC.
    if (npc_ai_controller_remote_dying_or_dead(life)) {
        remote_dead(who, h);
        return;
    }

    // 4. Fire timers.
    WeaponInventory* inventory = &remote_inventory("update 002d5160");
    const auto fire_test = [this, inventory] {
        if (!system.can_fire_current) {
            throw std::runtime_error(
                "NPC AI: the remote NPC's update 002d5160 needs the combat world's fire test "
                "(NpcAiSystem::can_fire_current)");
        }
        return system.can_fire_current(*inventory, *combat_link.weapon_database);
    };
    // Both timers run only while the weapon can fire. They may end a little below zero, so the
    // tests further down use <= 0.
    if (fire_test()) {
        if (component.shot_cooldown > 0.0f) component.shot_cooldown -= elapsed;
        if (component.burst_pause > 0.0f) component.burst_pause -= elapsed;
    }

    // 5. Shooting.
    bool shootable = false;
    std::int32_t target_id = -1;
    if (aim && target != 0) {
        const NpcSenseObject view = view_of(target);
        shootable = view.live() || view.is_node != 0;
        target_id = view.id;
    }
    if (shootable) {
        if (!combat_link.eye_c0_of) {
            throw std::runtime_error(
                "NPC AI: 002d48f0 / 002d4b30 needs the target's virtual +c0 "
                "(NpcCombatLink::eye_c0_of)");
        }
        const NpcVec4f eye = combat_link.eye_c0_of(target, -1);
        if (aim->firing != 0) {
            if (!remote_link.fire_counter)
                throw std::runtime_error("NPC AI: 002c4f20 needs the cNetHuman fire-counter link");
            // When this answers true the NPC aims at the target's eye and works through its burst.
            // When it answers false the NPC only aims, at the owner's point if one is published,
            // and sends action 63.
            if (remote_link.fire_counter()) {
                aim_at(eye);
                std::int16_t shots = remote_state.shots_left;
                bool fired = false;
                // A burst spends at most one shot per update, and only when the weapon is ready
                // and the interval has run out. With no shots left, this update can only load the
                // next burst; its first shot comes in a later update at the earliest.
                if (shots > 0) {
                    if (fire_test() && component.shot_cooldown <= 0.0f) {
                        shots = static_cast<std::int16_t>(shots - 1);
                        component.shot_cooldown = remote_state.fire_interval;
                        fired = true;
                    }
                } else if (component.burst_pause <= 0.0f) {
                    // Bursts have 3 to 10 shots and pauses last 0.8 to 1.4, both fixed by the
                    // seed: 0x2B gives 3 + 3 = 6 shots and 0.31 * 4 = 1.24. The pause is set when
                    // the burst is loaded, so it already runs down while the shots are being
                    // fired.
                    shots = static_cast<std::int16_t>((ai_seed & 7u) + 3);
                    component.burst_pause =
                        (static_cast<float>(ai_seed & 15u) * 0.01f + 0.2f) * 4.0f;
                }
                remote_state.shots_left = shots;
                if (fired) {
                    NpcAiSend shot = action_record(59, 11);
                    shot.notice_a = target_id;
                    shot.notice_b = -1;
                    act(shot, false);
                    // Looked at after the shot has been sent. The test for no active slot has to
                    // come first, because that value must not be used as an index.
                    const std::uint8_t slot = inventory->active_slot;
                    if (slot == kNoSlot || inventory->slots[slot].loaded <= 0)
                        act(action_record(60, 0), false);
                }
                // Sent at once in every update that gets here, whether or not a shot was fired.
                NpcAiSend decided = action_record(62, 5);
                decided.notice_a = target_id;
                act(decided, true);
            } else {
                std::array<float, 4> point = aim->aim_at_point != 0 ? aim->aim_point : eye;
                const NpcMatrix m = host_slot(h.world_matrix, "NpcAiHost", "world_matrix")();
                const float dx = point[0] - m[12];
                const float dy = point[1] - m[13];
                const float dz = point[2] - m[14];
                // A point closer than 3 units (squared distance below 9) is moved 20 units along
                // the direction held in matrix elements 4 to 6. At 2 units the value is 4 and the
                // point moves; at 3 units it stays.
                if (dx * dx + dy * dy + dz * dz < 9.0f) {
                    for (int i = 0; i < 3; ++i) point[i] += 20.0f * m[4 + i];
                }
                aim_at(point);
                act(action_record(63, 0), false);
            }
        } else {
            stand_down();
        }
    } else {
        stand_down();
    }

    // 6. Motion.
    const std::optional<NpcRemoteMotion> motion =
        host_slot(remote_link.motion, "NpcRemoteLink", "motion")();
    const NpcMatrix m = host_slot(h.world_matrix, "NpcAiHost", "world_matrix")();
    const std::array<float, 4> position{m[12], m[13], m[14], 1.0f};
    NpcPathFollower& path = component.path;
    // A pending node teleport comes before following, and following before the distance and route
    // tests. Without a published motion approach keeps its last value.
    if (motion) {
        const float d = distance3(motion->position, position);
        if ((remote_state.flags & 0x04) != 0) {
            if (remote_state.node >= 0) {
                NpcAiSend record;
                record.kind = 4;
                record.immediate = 1;
                record.teleport_mode = 2;
                record.frame =
                    heading_frame_at(motion->heading, nodes.node_position(remote_state.node));
                send_immediate(h, record);
            }
            remote_restart_path(h);
            if (remote_state.node < 0) {
                throw std::runtime_error(
                    "NPC AI: the remote NPC's node teleport without a node (002d55cc reads "
                    "0015c2c0 "
                    "of +1e8 = 0)");
            }
            host_slot(remote_link.teleport, "NpcRemoteLink",
                      "teleport")(nodes.node_position(remote_state.node));
            remote_state.approach = 0;
            // Cleared only after the teleport has been reported through the link, so a throw
            // before this keeps the request pending.
            remote_state.flags = static_cast<std::uint8_t>(remote_state.flags & ~0x04);
        } else if ((remote_state.flags & 0x01) != 0) {
            remote_state.approach = 1;
            // remote_follow opens the mode with message value 0; each later update passes 2.
            npc_follow_mode(component, NpcAiMessage{0, 2, -1}, h);
        } else {
            remote_state.approach = 0;
            const bool loose = !combat_link.state_38 || combat_link.state_38() == 128;
            const bool level = host_slot(h.on_ground, "NpcAiHost", "on_ground")() &&
                               host_slot(h.speed_scale, "NpcAiHost", "speed_scale")() >= 0.5f;
            // Snapping needs more than 4 units of distance, a mode other than 16, and a body that
            // is loose or stands on ground with a speed scale of at least 0.5. Otherwise the gap
            // is closed by walking faster or slower, and a finished path leaves approach at 0.
            if (d > 4.0f && host_slot(h.mode_320c, "NpcAiHost", "mode_320c")() != 16 &&
                (loose || level)) {
                remote_snap(h, motion->position);
            } else if ((path.flags & NpcPathFollower::kFinished) == 0) {
                // The order of the destination node in the route: just passed,
                // passed earlier or still ahead; otherwise the owner's distance
                // to the node walked to against the NPC's own.
                const std::int32_t order = path.route_node_position(remote_state.destination_node);
                if (order == 3) {
                    remote_state.approach = 2;
                } else if (order == 2) {
                    remote_state.approach = 1;
                } else if (order == 0) {
                    remote_state.approach = 0;
                } else if (path.next_node < 0) {
                    remote_state.approach = 0;
                } else {
                    const float owner =
                        distance3(motion->position, nodes.node_position(path.next_node));
                    // If the owner is at least as near to the next node as this copy, the copy is
                    // behind and hurries. An owner distance of 3 against 5 remaining gives 1; 6
                    // against 5 gives 2.
                    remote_state.approach = owner <= path.remaining ? 1 : 2;
                }
            }
        }
    }
    const float u = motion ? motion->speed : actors().navigation_speed(who);

    // 7. Speed blend.
    const float b = remote_state.speed_blend;
    // Approach 1 speeds up, 2 slows down and 0 copies the speed. With u 0.5 and b 0.6 the results
    // are 0.615, 0.485 and 0.5. The 0.015 is added per update, not scaled by elapsed, and the
    // limits 1 and 0 stop it from building up.
    if (remote_state.approach == 1) {
        remote_state.speed_blend = std::min(std::max(u, b) + 0.015f, 1.0f);
    } else if (remote_state.approach == 2) {
        remote_state.speed_blend = std::max(std::min(u, b) - 0.015f, 0.0f);
    } else {
        remote_state.speed_blend = u;
    }

    // 8. Lost contact.
    const std::uint32_t owner = host_slot(remote_link.owner_key, "NpcRemoteLink", "owner_key")();
    const bool carried = (host_slot(h.status_word, "NpcAiHost", "status_word")() & 0x400000u) != 0;
    const bool reached = remote_state.node >= 0 &&
                         nodes.node_association_eligible(remote_state.node, h.node_eligibility);
    // Only an NPC without an owner that is not being carried can lose contact. In all other cases
    // the timer is neither advanced nor reset.
    if ((owner & 0xFFFFu) == 0 && !carried) {
        if (component.grounded == 0 && !reached) {
            // The test comes before the addition. With elapsed 0.25 the timer reaches 1.0 after
            // four updates and 1.25 after five, so the sixth deactivates the NPC. Ground contact
            // or reaching its node in between starts the count again at 0.
            if (remote_state.contact_timer > 1.0f) {
                actors().deactivate(who, true);
                if (!remote_link.terrain_activation) {
                    throw std::runtime_error(
                        "NPC AI: the remote NPC's lost contact needs "
                        "NpcRemoteLink::terrain_activation (0042d790)");
                }
                host_slot(remote_link.terrain_activation, "NpcRemoteLink", "terrain_activation")();
                remote_state.contact_timer += elapsed;
                h.remote_motion.speed = remote_state.speed_blend;
                // Leaves without a locomotion step, since the actor has just been deactivated.
                return;
            }
            remote_state.contact_timer += elapsed;
        } else {
            remote_state.contact_timer = 0.0f;
        }
    }

    // 9 to 11.
    h.remote_motion.speed = remote_state.speed_blend;
    if (remote_trace_due(who)) print_remote_trace(h, motion, position);
    run_npc_locomotion(component, h);
}

namespace {

// TOVIK_NPC_REMOTE_TRACE as an unsigned decimal number; absent or not a
// number counts as 0 (no trace).
std::uint64_t remote_trace_interval() {
    // Accepts digits only: "60" gives 60, while "-5", "1.5" and " 60" give 0.
    const char* text = std::getenv("TOVIK_NPC_REMOTE_TRACE");
    if (text == nullptr || *text == '\0') return 0;
    std::uint64_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(*p - '0');
        // Tests before multiplying, so n cannot wrap. A number one above UINT64_MAX is caught at
        // its last digit and gives 0.
        if (n > (UINT64_MAX - digit) / 10) return 0;
        n = n * 10 + digit;
    }
    return n;
}

}  // namespace

// -1 means that the environment has not been read yet, 0 that tracing is off, and a positive value
// is the number of updates from one trace line to the next.
std::atomic<std::int64_t> NpcAiController::remote_trace_every_{-1};

// The caller passes the stored interval. A negative one makes this function read the setting and
// use it at once; 0 must not be passed, because every is the divisor below.
bool NpcAiController::remote_trace_count(const SoloActorSimulation& who, std::int64_t every) {
    if (every < 0) {
        // The first call reads the environment, once per process, whichever
        // thread comes first.
        static std::once_flag read;
        std::call_once(read, [] {
            const std::uint64_t n = remote_trace_interval();
            // Values above INT64_MAX are stored as 0, since a plain conversion could give a
            // negative number, which would read as not yet set.
            remote_trace_every_.store(n > INT64_MAX ? 0 : static_cast<std::int64_t>(n),
                                      std::memory_order_release);
        });
        every = remote_trace_every_.load(std::memory_order_acquire);
        if (every == 0) return false;
    }
    static std::map<const SoloActorSimulation*, std::uint64_t> counters;
    // Each actor has its own count, which starts at 0 on first use. With an interval of 3 an actor
    // is due on its 1st, 4th and 7th call, whatever the other actors do.
    std::uint64_t& count = counters[&who];
    const bool due = count % static_cast<std::uint64_t>(every) == 0;
    ++count;
    return due;
}

}  // namespace tovik
