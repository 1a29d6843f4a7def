/*
 * Switches an NPC's AI on and off and arbitrates the requests that steer it while it runs.
 * Activation enters the component in the system's think list, resets its per-run state and picks a
 * burst length; deactivation takes those registrations back, and the radius watch calls for either
 * one according to the nearest player's distance. Between the two, requests for mode, posture,
 * movement, weapon and speed write to the shared component, many of them behind a stored priority
 * that a weaker request cannot pass. The outside world is reached through callbacks in the host
 * structures, several of which are needed only on certain paths.
 */
#include "npc_ai_component.h"

#include <algorithm>
#include <stdexcept>

#include "host_slot.h"
#include "npc_ai_dispatch.h"
#include "npc_ai_system.h"
#include "npc_conversions.h"
#include "npc_look_slots.h"
#include "npc_perception.h"
#include "npc_route_manager.h"
#include "weapon_inventory.h"

namespace tovik {
namespace {

// Life states 2 and 3 share one path through activation and deactivation; other values count as
// alive.
bool dying_or_dead(std::uint8_t life) {
    return life == 2 || life == 3;
}

// Callers reach this only after dying_or_dead() has answered true, so a living NPC can be
// activated with no `dying_check` set. The reference points into `activation` and must not outlive
// it.
const std::function<bool()>& required_dying_check(const NpcActivationHost& activation) {
    if (!activation.dying_check) {
        throw std::runtime_error("NPC AI: Activate of a dying or dead NPC needs 00157a40 (+164)");
    }
    return activation.dying_check;
}

// Answers -1 both without an inventory and with no active slot. The re-equip step in npc_activate
// relies on that: a negative stored weapon means there is nothing to go back to.
std::int32_t held_weapon_id(WeaponInventoryOps* inventory) {
    if (inventory == nullptr) return -1;
    const std::uint8_t slot = inventory->inventory.active_slot;
    if (slot == kNoSlot) return -1;
    // The empty-slot marker is dealt with first, so only an index that is really out of range gets
    // here.
    if (slot >= inventory->inventory.slots.size()) {
        throw std::runtime_error("Weapon inventory: slot outside the 8-slot array");
    }
    return inventory->inventory.slots[slot].weapon_id;
}

// reroll_burst() takes the inventory by reference, so the missing inventory has to be handled
// before the call.
void reroll_for_activation(NpcAiComponent& c, NpcActivationHost& activation) {
    if (activation.inventory != nullptr) {
        reroll_burst(c, *activation.inventory, activation.ai_seed, activation.random);
    } else {
        // Without an inventory nothing is held: the reroll leaves no burst.
        c.burst_count = 0;
        c.burst_fired = 0;
    }
}

}  // namespace

void request_go_to_node(NpcAiComponent& c, std::int32_t node) {
    // Equal priority wins in request_mode(), so of two go-to-node requests the later one replaces
    // the earlier.
    request_mode(c, 7, 100);
    c.pending_node = node;
    c.mode_object = -1;
}

// Does nothing for an NPC that is already active, which keeps a repeated call from adding a second
// think list entry.
NpcNotes npc_activate(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host,
                      NpcActivationHost& activation) {
    NpcNotes notes;
    if (c.inactive == 0) return notes;
    const bool eligible = host_slot(host.eligible, "NpcAiHost", "eligible")();
    const std::uint8_t life = host_slot(host.life_state, "NpcAiHost", "life_state")();
    // An ineligible NPC stays inactive and its component is not touched. `refused` runs for it
    // unless it is dying or dead and `dying_check` answers false, in which case the call ends
    // silently.
    if (!eligible) {
        if (dying_or_dead(life) && !required_dying_check(activation)()) return notes;
        host_slot(activation.refused, "NpcActivationHost", "refused")();
        return notes;
    }
    bool register_thinker = true;
    // A dying or dead NPC whose `dying_check` answers true still gets a thinker like a living one.
    // When the answer is false, `dead_list` runs in its place, but the rest of the activation
    // below is carried out all the same.
    if (dying_or_dead(life) && !required_dying_check(activation)()) {
        if (!activation.dead_list) {
            throw std::runtime_error(
                "NPC AI: Activate of a removable corpse needs the dead list 004ea370");
        }
        activation.dead_list();
        register_thinker = false;
    }
    if (register_thinker) {
        // The entry keeps the raw address of the component, so the component must not move or be
        // destroyed before npc_deactivate() removes the entry by that same address.
        system.think_list.push_back(
            {&c, host.eligible, host.life_state, activation.ai_seed, activation.dying_check, 1});
    }
    acquire_look_slot(c, system);
    c.cleared = 0;
    // Only a negative countdown is lifted to zero; one still running carries over into the new
    // activation.
    if (c.notice_countdown < 0) c.notice_countdown = 0;
    if (c.quiet_activation == 0) send_notice(host, kAiActivatedMsg);
    if (activation.perception != nullptr) {
        activation.perception->reset(system.search_radius, system.frame_count);
    } else {
        notes.emplace_back("perception reset 0016dfa0");
    }
    if (host.node_graph != nullptr) {
        c.path.apply_reset(*host.node_graph, path_host(host), host.routes);
    }
    if (c.pending_node >= 0) {
        host_node_graph(host).node(c.pending_node);
        // The go-to-node request shares its target with the pending node,
        // which is then cleared: mode 7 starts with neither target.
        request_go_to_node(c, c.pending_node);
        c.pending_node = -1;
    }
    const std::uint8_t held = host_slot(host.held_weapon_class, "NpcAiHost", "held_weapon_class")();
    // Weapon class 6 counts as unarmed: the burst is zero, and neither an inventory nor the random
    // coin is required.
    const bool armed = held != 6;
    if (!armed) {
        c.burst_count = 0;
    } else {
        if (activation.inventory == nullptr || !activation.random) {
            throw std::runtime_error(
                "NPC AI: Activate of an armed NPC needs its inventory and the game RNG");
        }
        reroll_burst(c, *activation.inventory, activation.ai_seed, activation.random);
    }
    c.burst_fired = 0;
    c.grounded = 1;
    c.think_time = 0.0f;
    c.requesting_mode = 0;
    c.follow_up_mode = 0;
    c.mode_stage = 0;
    c.reset_stuck_watch();
    c.look_node = -1;
    // `armed` guards the dereference: an armed NPC without an inventory has already thrown above.
    const bool full_auto = armed && WeaponInventory::active_weapon_full_auto(*activation.inventory);
    // A full-auto weapon reacts at once. Otherwise the low four seed bits spread the delay from
    // 0.20 to 0.35, so that NPCs with different seeds need not react together: seed 37 gives 37 &
    // 15 = 5, hence 0.25.
    c.reaction_delay =
        full_auto ? 0.0f : 0.2f + 0.01f * static_cast<float>(activation.ai_seed & 15u);
    // Runs once per raised flag, which is cleared on entry. The current weapon is noted in
    // `stored_weapon`, the inventory is cycled, the weapon that turns up is noted in
    // `held_weapon`, and then the stored one is equipped again. Both ids must be read at these
    // points, since each equip changes the active slot.
    if ((c.ai_flags & kNpcReequip) != 0) {
        c.ai_flags = static_cast<std::uint8_t>(c.ai_flags & ~kNpcReequip);
        WeaponInventoryOps* inventory = activation.inventory;
        c.stored_weapon = held_weapon_id(inventory);
        if (inventory != nullptr) {
            WeaponInventory::cycle_weapon(*inventory, true);
            // Cycling can land on the empty slot; a second step moves on from it.
            if (inventory->inventory.active_slot == kNoSlot)
                WeaponInventory::cycle_weapon(*inventory, true);
        }
        // The reroll below, after the final equip, decides the burst that stays. This one still
        // draws the random coin when a weapon is in hand, so removing it would shift later draws
        // from the same source.
        reroll_for_activation(c, activation);
        c.held_weapon = held_weapon_id(inventory);
        if (inventory != nullptr) {
            if (c.stored_weapon < 0) {
                WeaponInventory::equip_first_weapon(*inventory);
            } else {
                WeaponInventory::equip_weapon(*inventory, c.stored_weapon);
            }
        }
        reroll_for_activation(c, activation);
    }
    // Runs before `inactive` is cleared, so the callback still sees the component as inactive,
    // with the rest of its state already reset.
    if (activation.activated) activation.activated();
    c.inactive = 0;
    return notes;
}

// Mirror of npc_activate(): it returns early for an inactive NPC, and an NPC that is still
// eligible is only reported through `kept` and remains active with its registrations intact.
NpcNotes npc_deactivate(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host,
                        NpcActivationHost& activation) {
    NpcNotes notes;
    if (c.inactive == 1) return notes;
    if (host_slot(host.eligible, "NpcAiHost", "eligible")()) {
        host_slot(activation.kept, "NpcActivationHost", "kept")();
        return notes;
    }
    // Pending route requests are withdrawn by client id before the path drops its route.
    if (host.routes != nullptr && host.route_client) {
        host.routes->release_requests(host.route_client->id);
    }
    c.path.deactivate_route();
    if (c.quiet_deactivation == 0) send_notice(host, kAiDeactivatedMsg);
    // Activation may have taken either the thinker or the dead list path, so both lists are
    // searched; removing from a list without a match changes nothing.
    system.dead_list.remove_if([&](const auto& entry) { return entry.first == &c; });
    system.think_list.remove_if(
        [&](const NpcThinkListEntry& entry) { return entry.component == &c; });
    release_look_slot(c, system);
    if (activation.released) activation.released(system);
    if (dying_or_dead(host_slot(host.life_state, "NpcAiHost", "life_state")())) {
        notes.emplace_back("003ce850 (answer unused)");
    }
    c.inactive = 1;
    return notes;
}

// Both notes are returned whatever the predicate answers; the answer decides only whether `action`
// runs, so `action` is not needed when it is false.
NpcNotes npc_player_activation(const std::function<bool()>& predicate,
                               const std::function<void()>& action) {
    NpcNotes notes{"per-player activation record 004ea1b0 (0015b220)"};
    if (host_slot(predicate, "NpcAiHost", "player_activation_predicate")()) {
        host_slot(action, "NpcAiHost", "player_activation_action")();
    }
    notes.emplace_back("NetObjectMgr 0042d910");
    return notes;
}

// Activates the NPC when a player comes near and deactivates it when the player is well away. The
// two latches, `radius_triggered` and `radius_released`, let each event fire once per stay in its
// state, and each is cleared in the opposite state. The result is -1 except when
// network_activate() supplies another value.
std::int32_t npc_radius_watch(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host,
                              NpcRadiusHost& radius) {
    if ((c.ai_flags & kNpcRadiusSet) == 0) return -1;
    // Spreads the checks over the think groups so that an NPC is tested at one index in eight:
    // seed 3 passes at group index 5, since 3 + 5 = 8. Unsigned arithmetic lets a large seed wrap
    // without overflow.
    if ((radius.seed + static_cast<std::uint32_t>(system.think_group_index)) % 8u != 0) return -1;
    float r2 = c.activation_radius_sq;
    // A stored radius of zero, which set_activation_radius() writes for tiny or negative input,
    // selects the system's search radius.
    if (r2 < 0.00001f) r2 = system.search_radius * system.search_radius;
    const std::optional<float> d = host_slot(radius.closest_player_distance_sq, "NpcRadiusHost",
                                             "closest_player_distance_sq")();
    const bool eligible = host_slot(host.eligible, "NpcAiHost", "eligible")();
    const bool network_active =
        radius.networked != 0 &&
        host_slot(radius.network_predicate, "NpcRadiusHost", "network_predicate")();
    std::int32_t result = -1;
    if (!eligible && !network_active) {
        // No player means no distance and simply no trigger. The latch holds until the NPC has
        // been seen active, so a player who leaves and returns before that does not trigger it
        // again.
        if (c.radius_triggered == 0 && d && *d < r2) {
            if (radius.networked != 0) {
                result = host_slot(radius.network_activate, "NpcRadiusHost", "network_activate")();
            } else {
                host_slot(radius.activate, "NpcRadiusHost", "activate")();
            }
            c.radius_triggered = 1;
        }
        c.radius_released = 0;
        return result;
    }
    if (c.radius_released == 0) {
        if (!d)
            throw std::runtime_error("NPC AI: 0015a440 without a player reads an unset distance");
        // The margin is added to the squared radius, which keeps a player at the edge from
        // toggling the NPC. Radius 30 activates below 900 and deactivates above 1525, about 39
        // units; for radius 100 the limit is 10625, only about 103 units.
        if (*d > r2 + 625.0f) {
            if (radius.networked != 0) {
                host_slot(radius.network_deactivate, "NpcRadiusHost", "network_deactivate")();
            } else {
                host_slot(radius.deactivate, "NpcRadiusHost", "deactivate")();
            }
            c.radius_released = 1;
        }
    }
    c.radius_triggered = 0;
    return -1;
}

// With no active slot the burst is zero and the function returns before the coin is drawn, so
// `random` may be empty for an unarmed NPC.
void reroll_burst(NpcAiComponent& c, WeaponInventoryOps& inventory, std::uint32_t ai_seed,
                  const std::function<bool()>& random) {
    c.burst_fired = 0;
    if (inventory.inventory.active_slot == kNoSlot) {
        c.burst_count = 0;
        return;
    }
    if (!random) {
        throw std::runtime_error(
            "NPC AI: the burst reroll (0014bae0 / 0014bbd0) for an armed NPC needs the game RNG");
    }
    c.burst_count = static_cast<std::int32_t>(ai_seed & 7u) + 3;
    if (random()) c.burst_count += 1;
    const std::int32_t clip = WeaponInventory::clip_size(inventory, 6);
    // Seed 13 gives 5 + 3 = 8, or 9 with the coin; a clip of 8 then cuts 9 down to 4, while a
    // burst of exactly 8 stays. The lower bound of 1 keeps a one-round clip from yielding a burst
    // of zero.
    if (clip < c.burst_count) c.burst_count = std::max(1, clip / 2);
}

void drop_weapon(NpcAiComponent& c, WeaponInventoryOps& inventory, std::int32_t weapon_id,
                 std::uint32_t ai_seed, const std::function<bool()>& random) {
    WeaponInventory::clear_slot(inventory, WeaponInventory::slot_of_weapon(inventory, weapon_id),
                                false);
    // Must follow the slot change, because the reroll reads the slot that is active now; if the
    // drop left the hand empty, the burst becomes zero.
    reroll_burst(c, inventory, ai_seed, random);
}

void equip_weapon_or_first(NpcAiComponent& c, WeaponInventoryOps& inventory, std::int32_t weapon_id,
                           std::uint32_t ai_seed, const std::function<bool()>& random) {
    // Only -1 selects the first weapon; any other id, negative ones included, goes to
    // equip_weapon().
    if (weapon_id == -1) {
        WeaponInventory::equip_first_weapon(inventory);
    } else {
        WeaponInventory::equip_weapon(inventory, weapon_id);
    }
    reroll_burst(c, inventory, ai_seed, random);
}

void holster_weapon(NpcAiComponent& c, WeaponInventoryOps& inventory, std::uint32_t ai_seed,
                    const std::function<bool()>& random) {
    WeaponInventory::holster(inventory);
    reroll_burst(c, inventory, ai_seed, random);
}

void npc_send_action(NpcAiHost& host, std::int32_t action) {
    NpcAiSend record;
    record.kind = 2;
    record.action = action;
    send_checked(host, record);
}

// Sets or clears one posture bit and sends the matching action. Requests 1 and 9, 4 and 10, and 8
// and 11 are set and clear pairs; request 2 has no clearing partner here. Only 1 and 9 look at the
// priority, and they share `crouch_priority`, so a weak request cannot undo a stronger one.
// Unknown requests are ignored.
void npc_posture_request(NpcAiComponent& c, std::int32_t request, std::int32_t priority,
                         float value, NpcAiHost& host) {
    switch (request) {
        case 1:
            if (priority < c.crouch_priority) return;
            c.crouch_priority = priority;
            c.posture_bits |= 0x1;
            npc_send_action(host, 1);
            return;
        case 2:
            c.posture_bits |= 0x2;
            npc_send_action(host, 8);
            return;
        case 4:
            c.posture_bits |= 0x4;
            npc_send_action(host, 9);
            return;
        case 8: {
            // A repeated request restarts the timer, but the action goes out only when the bit
            // changes from clear to set.
            const bool was_clear = (c.posture_bits & 0x8) == 0;
            c.posture_bits |= 0x8;
            c.posture_timer = value;
            if (was_clear) npc_send_action(host, 64);
            return;
        }
        case 9:
            if (priority < c.crouch_priority) return;
            c.crouch_priority = priority;
            c.posture_bits &= ~0x1u;
            npc_send_action(host, 2);
            return;
        case 10:
            c.posture_bits &= ~0x4u;
            npc_send_action(host, 10);
            return;
        case 11:
            if ((c.posture_bits & 0x8) == 0) return;
            c.posture_bits &= ~0x8u;
            npc_send_action(host, 65);
            return;
        default:
            return;
    }
}

// Changes the move state when the priority is at least the stored one. The priority is stored
// before the state is compared, so repeating the current state can still raise the bar for later
// requests.
void npc_move_request(NpcAiComponent& c, std::uint8_t state, std::int32_t priority,
                      NpcAiHost& host) {
    if (priority < c.move_priority) return;
    c.move_priority = priority;
    if (state == c.move_state) return;
    c.move_state = state;
    if (state != 0) {
        // Sent at priority 0, so it takes effect only while `crouch_priority` is 0 or lower; a
        // crouch requested more strongly survives the start of movement.
        if ((host_slot(host.posture_flags, "NpcAiHost", "posture_flags")() & 0x08) != 0) {
            npc_posture_request(c, 9, 0, 0.0f, host);
        }
        c.reset_stuck_watch();
        return;
    }
    send_self_message(host, 0, 5);
    // Stopping readies the weapon, unless a request above priority 20 has decided otherwise.
    if (c.weapon_ready == 0 && c.weapon_ready_priority <= 20) {
        c.weapon_ready = 1;
        c.weapon_ready_priority = 20;
    }
}

float npc_travel_speed(std::int32_t speed_enum) {
    switch (speed_enum) {
        case 0:
            return 0.0f;
        case 1:
            return 0.1f;
        case 2:
            return 0.5f;
        case 3:
            return 0.9f;
        default:
            throw std::runtime_error("NPC AI: travel speed enum outside the table 00489dd0");
    }
}

// Inverse of npc_travel_speed() for its four speeds: 0, 0.1, 0.5 and 0.9 give 0, 1, 2 and 3.
// Speeds set by script fall into the nearest band, and both 0.25 and 0.75 belong to class 2.
std::int32_t npc_speed_class(const NpcAiComponent& c) {
    if (c.travel_speed < 0.0005f) return 0;
    if (c.travel_speed < 0.25f) return 1;
    if (c.travel_speed <= 0.75f) return 2;
    return 3;
}

// Returns the squared distance to the nearest present player, so an offset of (3, 0, 4) gives 25.
// The limit of 1e8 is squared as well and stands for 10000 units. The fourth position component is
// ignored.
float scan_player_slots(const std::array<float, 4>& position,
                        const std::vector<NpcPlayerSlot>& slots) {
    if (slots.size() != 4) throw std::runtime_error("NPC AI: 003ce850 scans four player slots");
    std::optional<float> best;
    for (const NpcPlayerSlot& slot : slots) {
        if (slot.present == 0) continue;
        const float dx = slot.position[0] - position[0];
        const float dy = slot.position[1] - position[1];
        const float dz = slot.position[2] - position[2];
        const float d = dx * dx + dy * dy + dz * dz;
        if (d < 1e8f && (!best || d < *best)) best = d;
    }
    if (!best) {
        throw std::runtime_error(
            "NPC AI: no player closer than 1e8 (003ce850 then returns 0040bf10's cached player, "
            "not "
            "hosted)");
    }
    return *best;
}

// Keeps bits 0x01, 0x02 and 0x08 of the input and forces 0x34 on, so 0xFF becomes 0x3F. The result
// always has kNpcReequip set, and never kNpcRadiusSet or kNpcLinkSpeed.
std::uint8_t initial_ai_flags(std::uint8_t value) {
    return static_cast<std::uint8_t>((value & 0x0B) | 0x34);
}

void set_team(NpcAiComponent& c, std::int32_t value) {
    c.team = value;
}
std::int32_t team(const NpcAiComponent& c) {
    return c.team;
}
void set_skill(NpcAiComponent& c, float skill) {
    c.skill = skill;
}

// Hands back the old threshold so that a caller can restore it later.
float set_firing_threshold(NpcAiComponent& c, float threshold) {
    const float previous = c.firing_threshold;
    c.firing_threshold = threshold;
    return previous;
}

// Only records the request; `mode` itself is not changed here. False means that a stronger request
// is already pending and nothing was written.
bool request_mode(NpcAiComponent& c, std::int32_t mode, std::int32_t priority) {
    if (priority < c.pending_mode_priority) return false;
    c.pending_mode = mode;
    c.pending_mode_priority = priority;
    c.mode_change_pending = 1;
    return true;
}

void set_weapon_ready(NpcAiComponent& c, std::uint8_t value, std::int32_t priority) {
    if (priority < c.weapon_ready_priority) return;
    c.weapon_ready = value;
    c.weapon_ready_priority = priority;
}

void set_fire_permission(NpcAiComponent& c, std::uint8_t value, std::int32_t priority) {
    if (priority < c.fire_permission_priority) return;
    c.fire_permission = value;
    c.fire_permission_priority = priority;
}

// True means the kind is known, not that the value was applied: kinds 9 and 12 may be turned down
// by a stored priority and still answer true. Only kind 12 uses the `priority` argument; kind 9
// works at a fixed 100.
bool set_flag_by_kind(NpcAiComponent& c, std::int32_t kind, float value, std::int32_t priority) {
    switch (kind) {
        case 8:
            c.aggressiveness = value;
            return true;
        case 9:
            if (c.weapon_ready_priority <= 100) {
                c.weapon_ready = static_cast<std::uint8_t>(npc_float_to_int(value));
                c.weapon_ready_priority = 100;
            }
            return true;
        case 10:
            c.request_value = npc_float_to_int(value);
            return true;
        case 11:
            // Back to ready with the bar at 0, so the next request of priority 0 or more takes
            // over. Kind 13 does the same for the fire permission.
            c.weapon_ready_priority = 0;
            c.weapon_ready = 1;
            c.request_value = -1;
            return true;
        case 12:
            set_fire_permission(c, static_cast<std::uint8_t>(npc_float_to_int(value)), priority);
            return true;
        case 13:
            c.fire_permission = 1;
            c.fire_permission_priority = 0;
            return true;
        default:
            return false;
    }
}

// Stored squared because npc_radius_watch() compares squared distances: a radius of 5 is kept as
// 25.
void set_activation_radius(NpcAiComponent& c, float radius) {
    c.ai_flags |= kNpcRadiusSet;
    c.activation_radius_sq = radius < 0.00001f ? 0.0f : radius * radius;
}

// Without the flag npc_radius_watch() returns at its first test. The two latches keep their
// values, so a radius set again later resumes from them.
void clear_activation_radius(NpcAiComponent& c) {
    c.ai_flags = static_cast<std::uint8_t>(c.ai_flags & ~kNpcRadiusSet);
    c.activation_radius_sq = 0.0f;
}

// Centre 20 and width 8 give the range 16 to 24.
void set_range(NpcAiComponent& c, std::int32_t priority, float centre, float width) {
    if (priority < c.range_priority) return;
    c.range_priority = priority;
    c.range_low = centre - width / 2.0f;
    c.range_high = centre + width / 2.0f;
}

void set_script_travel_speed(NpcAiComponent& c, float speed) {
    // Acts at a fixed priority of 100, so a later script speed replaces an earlier one, while a
    // holder above 100 keeps its speed and its kNpcLinkSpeed flag.
    if (c.travel_speed_priority > 100) return;
    c.ai_flags = static_cast<std::uint8_t>(c.ai_flags & ~kNpcLinkSpeed);
    c.travel_speed = speed;
    c.travel_speed_priority = 100;
}

void clear_travel_speed_priority(NpcAiComponent& c) {
    c.travel_speed_priority = 0;
}

void clear_next_node(NpcAiComponent& c) {
    c.reset_stuck_watch();
    // A next node equal to the current node is left in place; only one still ahead is dropped.
    if (c.path.next_node != c.path.current_node) c.path.next_node = -1;
}

void set_grenade_source(NpcAiComponent& c, std::uint64_t object, std::int32_t identity,
                        float spread, bool short_throw) {
    c.aim_object = object;
    c.aim_object_id = identity;
    c.throw_spread = spread;
    // The bit is only raised here; a throw that is not short leaves it as it was.
    if (short_throw) c.ai_flags |= 0x10;
}

}  // namespace tovik
