/*
 * Runs a partner's fighting in two steps that share one CoopCombatState. The signal step turns
 * shots and NPC targets into signals, updates the combat state from them and sets hold fire on the
 * controller. The engagement step compares the new engaged and fighting conditions with the stored
 * flags, so that starting and stopping each act once, and it gives movement back to the standing
 * order when a fight ends. Its state argument is a bundle of references, so what it writes there
 * reaches the caller's variables.
 */
#include "coop_partner_combat.h"

#include <ios>
#include <ostream>

#include "coop_host_slot.h"
#include "coop_walk_bridge.h"
#include "partner_shield.h"

namespace tovik {

namespace {

// Checks a host slot at the moment of use and names it in the error. A slot on a path that is not
// taken is not checked, so a host can lack one until that path first runs.
template <typename Slot>
const Slot& combat_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner combat", name);
}

struct CombatHex {
    std::uint64_t value;
};
// Puts the stream back to decimal, because std::hex stays in force and the numbers written after
// the handle would come out in hex too.
std::ostream& operator<<(std::ostream& out, CombatHex h) {
    return out << "0x" << std::hex << h.value << std::dec;
}

// The slot check comes first, so an unlinked StopMovement throws before either flag is changed.
void combat_hold_here(const CoopPartnerCombatHost& host, CoopEngagementState& state) {
    combat_slot(host.stop_movement, "StopMovement")();
    state.holding = true;
    state.companion = false;
}

// Back to the order after a fight.
void combat_resume_order(const CoopPartnerCombatHost& host, const CoopEngagementFrame& now,
                         CoopEngagementState& state, std::ostream& out) {
    CoopPartnerOrders& orders = state.orders;
    const auto& move_to_node = combat_slot(host.move_to_node, "MoveToNode");
    // Must come before the hold test below: a guard whose go-there order is already over would
    // match that test and stay where the fight ended. Here goto_over is cleared instead and the
    // walk to the post starts again.
    if (orders.guards_post != 0 && orders.move_order == kCoopOrderGoThere) {
        orders.goto_over = 0;
        coop_start_progress_watch(orders, 0, 1e9f, now.frame);
        combat_slot(host.set_travel_speed, "travel speed")(3);
        // The path event is cleared before the new move is asked for, so a leftover from earlier
        // movement cannot be taken for the result of this one.
        combat_slot(host.clear_path_event, "path event")();
        const std::int32_t result = move_to_node(orders.goto_node);
        state.pending_move_node = orders.goto_node;
        out << "Coop partner (port-only) goes back to its team task post at frame " << now.frame
            << ": MoveToNode = " << result << '\n';
        return;
    }
    // A go-there order that is over counts as a hold, so the partner stays where the fight left it
    // and does not walk back to the node.
    if (orders.move_order == kCoopOrderHold ||
        (orders.move_order == kCoopOrderGoThere && orders.goto_over != 0)) {
        combat_hold_here(host, state);
        out << "Coop partner (port-only) holds again at frame " << now.frame << " (its order)\n";
        return;
    }
    // Just an unfinished go-there order is left to restart here. Other orders fall through without
    // output, and the follow driver, which the caller has reset, takes over.
    if (orders.move_order == kCoopOrderGoThere) {
        combat_slot(host.clear_path_event, "path event")();
        const std::int32_t result = move_to_node(orders.goto_node);
        state.pending_move_node = orders.goto_node;
        out << "Coop partner (port-only) goes on to its go-there node at frame " << now.frame
            << ": MoveToNode = " << result << '\n';
    }
}

void combat_weapon_check(const CoopPartnerCombatHost& host, const CoopEngagementFrame& now,
                         std::ostream& out) {
    // Lets through frames that divide by 15: frame 45 is checked, frame 44 (remainder 14) is not.
    // A partner on the record loadout is left with the weapon it has.
    if (now.frame % 15 != 0 || !now.combat_session || now.record_loadout) return;
    const WeaponInventory* inventory = combat_slot(host.inventory, "inventory")();
    const WeaponDatabase* database = now.database;
    if (inventory == nullptr || database == nullptr) return;
    if (const std::optional<std::int32_t> next = partner_empty_gun_switch(*database, *inventory)) {
        // Read before DrawWeapon, since the draw can change the active slot and the log would then
        // name the new gun as the empty one.
        const std::int32_t current = inventory->slots[inventory->active_slot].weapon_id;
        combat_slot(host.draw_weapon, "DrawWeapon")(*next);
        out << "Coop partner (port-only) out of rounds at frame " << now.frame << ": item "
            << current << " empty; DrawWeapon (0014bae0) " << *next << '\n';
    }
    const PartnerWeaponPreference preference = partner_weapon_preference(*database, *inventory);
    // A negative close value means there is nothing to store, so the stored preference stays. The
    // comparison after it keeps an unchanged preference from being stored and logged at each
    // check.
    if (preference.close < 0) return;
    if (preference == combat_slot(host.stored_preference, "weapon preference")()) return;
    combat_slot(host.store_preference, "weapon preference")(preference);
    out << "Coop partner (port-only) weapon preference at frame " << now.frame << ": +b0 "
        << preference.close << ", +b4 " << preference.far << ", +b8 " << preference.switch_distance
        << " (0014b740 / 001498a0 stores)\n";
}

}  // namespace

// An inactive frame returns at once and leaves the latches, the held-shot run and hold fire as
// they were.
void coop_combat_signal_step(const CoopPartnerCombatHost& host, const CoopCombatSettings& settings,
                             const CoopCombatSignalFrame& now, CoopCombatState& combat,
                             CoopHeldShots& held, const CoopPartnerOrders& orders,
                             std::ostream& out) {
    if (!now.active) return;
    CoopCombatSignals signals;
    signals.danger = now.danger;
    bool partner_shot = false;
    for (const CoopCombatEvent& event : now.events) {
        if (!event.valid || event.kind != 6) continue;
        // Shooter index 0 stands for the player, while the partner is matched by its own actor
        // index.
        if (event.shooter == 0) signals.player_fired = true;
        if (event.shooter == now.actor) partner_shot = true;
    }
    for (const CoopNpcView& npc : now.npcs) {
        // Life states 2 and 3 are the ones the life step treats as dying, so an NPC that dies with
        // its target still set no longer counts as a threat.
        if (npc.partner || !npc.active || !npc.controller || npc.life_state == 2 ||
            npc.life_state == 3) {
            continue;
        }
        if (npc.target == now.player_handle && npc.enemy_of_player_team) signals.player_targeted = true;
        // Handle 0 means no target. Without the second test, a partner with handle 0 would seem
        // targeted by each NPC that targets nobody.
        if (npc.target == now.handle && now.handle != 0) signals.partner_targeted = true;
    }
    const std::uint64_t target = combat_slot(host.perception_target, "perception target")();
    if (partner_shot) {
        out << "Coop partner (port-only) shot at frame " << now.frame << " (0013ff40 bullet; "
            << "perception target " << CombatHex{target} << " = "
            << combat_slot(host.actor_number, "actor number")(target) << ", AI mode "
            << combat_slot(host.ai_mode, "AI mode")() << ")\n";
    }

    // Both latches are copied before the update, so the lines below are written on a change and
    // not on each step.
    const bool was_in_combat = combat.in_combat;
    const bool could_fire = combat.may_fire;
    combat.update(settings.linger_time, signals, now.frame_time);
    if (combat.in_combat != was_in_combat) {
        out << "Coop partner (port-only) player " << (combat.in_combat ? "in combat" : "out of combat")
            << " at frame " << now.frame << ": danger " << signals.danger << ", player fired "
            << int{signals.player_fired} << ", player targeted " << int{signals.player_targeted}
            << '\n';
    }
    if (combat.may_fire != could_fire) {
        out << "Coop partner (port-only) " << (combat.may_fire ? "may fire" : "holds fire")
            << " at frame " << now.frame << ": stealth " << (combat.may_fire ? "broken" : "restored")
            << " (danger " << signals.danger << ", player targeted " << int{signals.player_targeted}
            << ", partner targeted " << int{signals.partner_targeted} << ")\n";
    }

    const std::uint32_t counter = combat_slot(host.held_shot_counter, "held-shot counter")();
    // Widened to signed 64 bits, so a frame can share a field with the -1 marker and last + 1
    // cannot wrap.
    const std::int64_t frame = now.frame;
    if (counter != held.seen) {
        if (held.first < 0) {
            held.first = frame;
            held.count = 0;
            out << "Coop partner (port-only) starts holding shots at frame " << now.frame
                << " (player in stealth; perception target " << CombatHex{target} << ")\n";
        }
        // Unsigned subtraction keeps the count right when the counter wraps: from 4294967295 to 1
        // it adds 2.
        held.count += static_cast<std::int32_t>(counter - held.seen);
        held.last = frame;
        held.seen = counter;
    } else if (held.first >= 0 && held.last + 1 < frame) {
        out << "Coop partner (port-only) held " << held.count << " shot(s) over frames "
            << held.first << '-' << held.last << '\n';
        held.first = -1;
    }

    // Set on each active step and not just when may_fire changes, because a new order alone can
    // change the answer.
    combat_slot(host.set_hold_fire, "hold fire")(!coop_may_fire(orders, combat.may_fire));

    // The fired_first latch makes the first shot alone drop the mark; later shots in the same
    // fight change nothing.
    if (partner_shot && now.stealth && !combat.fired_first) {
        combat.fired_first = true;
        set_partner_shield(now.actor, false);
        out << "Coop partner (port-only) fired first at frame " << now.frame
            << ": partner_stealth mark cleared, enemies perceive it\n";
    }
    if (combat.fired_first && !signals.partner_targeted && !combat.in_combat) {
        combat.fired_first = false;
        set_partner_shield(now.actor, true);
        out << "Coop partner (port-only) partner_stealth mark restored at frame " << now.frame
            << ": out of combat, no NPC targets the partner\n";
    }
}

CoopEngagementStep coop_engagement_step(const CoopPartnerCombatHost& host,
                                        const CoopCombatSettings& settings,
                                        const CoopEngagementFrame& now, CoopEngagementState state,
                                        std::ostream& out) {
    CoopCombatState& combat = state.combat;
    CoopPartnerOrders& orders = state.orders;
    CoopEngagementStep answer;
    // An attack order or a guard post is reason enough at any distance; otherwise the range test
    // decides. A ladder, a box, an errand or the orders can still veto all three.
    const bool wants = orders.attack_target != 0 ||
                       (orders.guards_post != 0 && orders.move_order == kCoopOrderGoThere) ||
                       combat.in_engage_range(settings, now.partner, now.player);
    const bool engaged = !now.on_ladder && !now.box_engaged && !now.errand &&
                         coop_orders_allow_fighting(orders) && wants;
    if (engaged) state.bridge.last_engaged_frame = now.frame;

    if (engaged != combat.engaged) {
        combat.engaged = engaged;
        if (engaged) ++combat.engagement_count;
        set_partner_shield_exclusion(now.actor, engaged);
        out << "Coop partner (port-only) " << (engaged ? "engaged" : "disengaged") << " at frame "
            << now.frame << ": partner ";
        coop_write_place(out, now.partner) << ", player ";
        coop_write_place(out, now.player) << '\n';
        if (!engaged && is_partner_shielded(now.actor)) {
            // Read before the forgetting, which can drop the very target that the log line names.
            const std::uint64_t before = combat_slot(host.perception_target, "perception target")();
            const std::int32_t forgotten = combat_slot(host.forget_perception, "perception")();
            out << "Coop partner (port-only) forgets the NPCs at frame " << now.frame << " ("
                << forgotten << " records, target " << CombatHex{before}
                << "): disengaged and unseen, it does not fire while it follows\n";
        }
    }

    const std::uint64_t target = combat_slot(host.perception_target, "perception target")();
    if (!engaged || target == 0) {
        if (combat.fighting) {
            combat.fighting = false;
            combat_slot(host.reset_follow, "follow reset")();
            out << "Coop partner (port-only) stops fighting at frame " << now.frame << " ("
                << (engaged ? "no target" : "disengaged") << "): the follow driver resumes\n";
            combat_resume_order(host, now, state, out);
            // Set even when no move was issued again, as after a plain follow order, so the caller
            // takes no new command in the step that ends a fight.
            answer.order_this_frame = true;
        }
    } else {
        // Runs once per fight. The old order's pending travel is dropped before the AI mode is
        // resumed; the order itself stays in orders, from which combat_resume_order starts it
        // again.
        if (!combat.fighting) {
            combat.fighting = true;
            combat_slot(host.release_hold, "hold release")();
            state.pending_move_node = -1;
            state.point_route_pending = false;
            combat_slot(host.clear_path_event, "path event")();
            combat_slot(host.resume_ai_mode, "ResumeAIMode")();
            const std::int32_t mode = combat_slot(host.ai_mode, "AI mode")();
            out << "Coop partner (port-only) fights at frame " << now.frame << ": target "
                << CombatHex{target} << ", ResumeAIMode -> requested mode "
                << combat_slot(host.requested_mode, "requested mode")() << " (mode " << mode
                << ", priority " << combat_slot(host.mode_priority, "mode priority")() << ")\n";
            // Stored here so that the change test below does not log the same mode a second time.
            state.last_ai_mode = mode;
        }
        const std::int32_t mode = combat_slot(host.ai_mode, "AI mode")();
        if (mode != state.last_ai_mode) {
            state.last_ai_mode = mode;
            out << "Coop partner (port-only) AI mode " << mode << " at frame " << now.frame
                << " (target " << CombatHex{target} << ")\n";
        }
        answer.fighting_hold = true;
    }
    // Reached in and out of a fight, so an empty gun is also replaced while the partner merely
    // follows.
    combat_weapon_check(host, now, out);
    return answer;
}

}  // namespace tovik
