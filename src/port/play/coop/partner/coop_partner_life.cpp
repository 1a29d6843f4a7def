/*
 * Takes a partner through activation, death and respawn, and gives it its weapons. A dying partner
 * is first marked down; later calls of the life step move its death state forward until it
 * respawns. A respawn asked for before the death has ended is parked in life.request, and the life
 * step carries it out once the death bit is set. The respawn also resets the route, order and
 * combat state that the partner's other steps work with. Items given by a loadout are remembered
 * in step.loadout, from which a partner revived with nothing is armed again.
 */
#include "coop_partner_life.h"

#include <cmath>
#include <ios>
#include <ostream>
#include <stdexcept>

#include "coop_host_slot.h"
#include "coop_walk_bridge.h"
#include "coop_partner_kit.h"
#include "partner_shield.h"

namespace tovik {

namespace {

constexpr std::uint32_t kDeathBit = 0x80000000u;  // status word 1: death code 16 received
// Used twice at a respawn: a nearby node must lie within this distance to be routed to, and a
// partner farther than this from the player is marked for a rejoin.
constexpr float kRespawnRejoinDistance = 30.0f;

template <typename Slot>
const Slot& life_slot(const Slot& slot, const char* name) {
    return coop_host_slot(slot, "Coop partner life", name);
}

bool life_dying(std::int32_t life_state) { return life_state == 2 || life_state == 3; }

bool life_death_bit(const CoopPartnerLifeStep& step) {
    return (life_slot(step.host.status_word, "status word")(1) & kDeathBit) != 0;
}

// The answer depends on both the orders and the combat state, so it has to be worked out again
// after either is reset.
void life_hold_fire_from_orders(const CoopPartnerLifeStep& step) {
    life_slot(step.host.set_hold_fire, "hold fire")(!coop_may_fire(step.orders, step.combat.may_fire));
}

// State 0 waits for the death bit, 1 starts the fade and arms the poll, 2 runs both until the poll
// answers, and 3 respawns. State 1 runs on into state 2 within the same call; the other changes
// take effect at the next call.
void life_death_machine(const CoopPartnerLifeStep& step) {
    CoopPartnerLife& life = step.life;
    std::ostream& out = step.out;
    if (life.death_state == 0) {
        if (!life_death_bit(step)) return;
        life.death_state = 1;
        out << "Coop partner (port-only) dead state at frame " << step.frame
            << ": CAS code 16 sent to its component\n";
        return;
    }
    if (life.death_state == 1) {
        life.fader.start(ActorFader::kFadeOut, 1.0f);
        life.respawn_poll.arm();
        life.death_state = 2;
        out << "Coop partner (port-only) fade-out at frame " << step.frame
            << " (00176d30: its own 0025e6e0(fader, 2, 1.0) and respawn poll 00177c60)\n";
    }
    if (life.death_state == 2) {
        // The poll gets the frame time times 1000 and the fader gets it as it is: 0.05 reaches
        // them as 50 and 0.05. The poll sees the fader before this frame's advance.
        if (life.respawn_poll.poll(step.frame_time * 1000.0f, life.fader)) life.death_state = 3;
        life.fader.step(step.frame_time);
        return;
    }
    // Reached in state 3. A completed respawn puts the state back to 0; one that returns early
    // leaves it at 3, so the next call tries again.
    coop_respawn_partner(step, "its own respawn poll: MSGGAME_RESPAWN (00177c60)", false);
}

struct LifeTarget {
    CoopPoint position{0, 0, 0, 1};
    std::array<float, 2> first{};
    std::array<float, 2> second{};
};

// Finds the place to respawn near and two horizontal directions there. Beside the player they come
// from its present root rotation. Otherwise they come from the checkpoint matrix, with the
// position in elements 12 to 14 and the directions in the first two values of the rows that start
// at 0 and 4.
LifeTarget life_respawn_target(const CoopPartnerLifeStep& step, bool beside) {
    LifeTarget target;
    if (beside) {
        const CoopRootTransform root = life_slot(step.host.player_root, "player root")();
        target.position = {root.position[0], root.position[1], root.position[2], 1.0f};
        target.first = coop_root_first_direction(root.rotation);
        target.second = coop_root_second_direction(root.rotation);
        return target;
    }
    const std::array<float, 16> pose = life_slot(step.host.player_checkpoint, "player checkpoint")();
    target.position = {pose[12], pose[13], pose[14], 1.0f};
    target.first = {pose[0], pose[1]};
    target.second = {pose[4], pose[5]};
    return target;
}

// A negative weapon id marks an empty slot, so item 0 counts as a held weapon.
bool life_inventory_empty(const WeaponInventory& inventory) {
    for (const WeaponSlot& slot : inventory.slots) {
        if (slot.weapon_id >= 0) return false;
    }
    return true;
}

// Re-arms a revived partner that holds nothing; answers the summary suffix.
std::string life_rearm(const CoopPartnerLifeStep& step) {
    if (!step.loadout_source.combat_session || !step.loadout.enabled) return "";
    const WeaponInventory* inventory = life_slot(step.host.inventory, "inventory")();
    if (inventory == nullptr || !life_inventory_empty(*inventory)) return "";
    const CoopPartnerLoadout& loadout = step.loadout;
    // given is filled once apply_partner_loadout has replaced the partner's items. Until then the
    // two items noted from the roster are used.
    if (loadout.given) {
        for (const std::int32_t item : *loadout.given) {
            life_slot(step.host.add_weapon_loaded, "AddWeapon (loaded)")(item);
        }
        if (loadout.draw) life_slot(step.host.draw_weapon, "DrawWeapon")(*loadout.draw);
    } else {
        std::optional<std::int32_t> first;
        // Entries of -1 are skipped and the first real item is drawn: for -1 and 12, item 12 is
        // both added and drawn.
        for (const std::int32_t item : loadout.record_weapons) {
            if (item == -1) continue;
            life_slot(step.host.add_weapon, "AddWeapon")(item);
            if (!first) first = item;
        }
        if (first) life_slot(step.host.draw_weapon, "DrawWeapon")(*first);
    }
    return ", re-armed with its record items";
}

void life_inventory_text(std::ostream& out, const WeaponInventory* inventory) {
    out << "; inventory";
    if (inventory == nullptr) {
        out << " current " << static_cast<int>(kNoSlot);
        return;
    }
    for (std::size_t s = 0; s < inventory->slots.size(); ++s) {
        const WeaponSlot& slot = inventory->slots[s];
        if (slot.weapon_id < 0) continue;
        out << " [slot " << s << " item " << slot.weapon_id << ' ' << slot.loaded << '/'
            << slot.reserve << ']';
    }
    out << " current " << static_cast<int>(inventory->active_slot);
}

}  // namespace

// The order of the tests is their priority: activation, a waiting loadout, a new death, a parked
// respawn, the running death, and last live or idle. Each of them returns, so a condition further
// down waits for a later call. The drop alone lets the rest of the step go on.
CoopLifePhase coop_partner_life_step(const CoopPartnerLifeStep& step, const CoopDropRequest& drop) {
    const CoopPartnerLifeHost& host = step.host;
    CoopPartnerLife& life = step.life;
    std::ostream& out = step.out;

    if (drop.valid && drop.frame == step.frame && life.active) {
        const CoopRootTransform root = life_slot(host.root, "root")();
        // Takes the turn about the vertical axis out of the quaternion and leaves any tilt behind.
        // With z and w both 0.7071, atan2 gives 0.7854, and doubled that is 1.5708, a quarter
        // turn.
        const float yaw = 2.0f * std::atan2(root.rotation[2], root.rotation[3]);
        const CoopPoint above{root.position[0], root.position[1], root.position[2] + 26.0f, 1.0f};
        if (!life_slot(host.teleport, "teleport")(coop_heading_rows(yaw), above)) {
            throw std::runtime_error(
                "--coop-partner-drop: the partner's root is parented (001bc4b0 writes nothing)");
        }
        out << "Coop partner drop (port-only diagnostic) at frame " << step.frame
            << ": partner placed 26 above ";
        coop_write_place(out, above) << '\n';
    }

    if (!life.active) {
        life_slot(host.activate_world_actor, "script NPC activation")();
        life.active = true;
        // Hold fire is set before the loadout, so the partner is already bound by its orders when
        // it gets its weapons.
        life_hold_fire_from_orders(step);
        out << "Coop partner (port-only): " << step.script_npc << " activated in agent slot "
            << step.partner + 1 << " at frame " << step.frame << '\n';
        apply_partner_loadout(step, "the level start");
        return CoopLifePhase::activated;
    }

    const std::int32_t life_state = life_slot(host.life_state, "life state")();
    // An Accept that arrives while the partner is dying stays pending and is served after the
    // respawn. In the other loadout modes the flag has no effect here.
    if (life.loadout_accept_pending && step.loadout_source.mode == kCoopLoadoutCopy &&
        !life_dying(life_state)) {
        apply_partner_loadout(step, "the player's loadout Accept");
        return CoopLifePhase::loadout;
    }

    // down makes this branch run once per death. It stays set until coop_respawn_partner has
    // finished, even if the life state changes earlier.
    if (life_dying(life_state) && !life.down) {
        life.down = true;
        out << "Coop partner (port-only) down at frame " << step.frame << " (life state "
            << life_state << ") at ";
        coop_write_place(out, life_slot(host.root, "root")().position)
            << ": it respawns at its checkpoint after its own death fade, or beside the player at "
               "the player's revive\n";
        return CoopLifePhase::down;
    }
    // Tested before the death machine, so a parked request brings the partner back as soon as the
    // death bit is set, without waiting for the fade.
    if (life.request.pending && life_death_bit(step)) {
        // A copy is needed because coop_respawn_partner takes the reason by reference and writes
        // to life.request while it still uses it.
        const CoopRespawnRequest request = life.request;
        coop_respawn_partner(step, request.reason, request.beside);
        return CoopLifePhase::down;
    }
    if (life.down) {
        life_death_machine(step);
        return CoopLifePhase::down;
    }
    if (life_slot(host.enabled, "enabled")() && !life_dying(life_state)) return CoopLifePhase::live;
    return CoopLifePhase::idle;
}

// Logs the distance pair on frames that divide by 60, and the mode, action and crouch bit just
// when they differ from the last value kept in life.
void coop_partner_state_logs(const CoopPartnerLifeStep& step) {
    const CoopPartnerLifeHost& host = step.host;
    CoopPartnerLife& life = step.life;
    std::ostream& out = step.out;
    const CoopPoint partner = life_slot(host.position, "position")();
    const CoopPoint player = life_slot(host.player_root, "player root")().position;
    if (step.frame % 60 == 0) {
        out << "Coop partner (port-only) at frame " << step.frame << ": partner ";
        coop_write_place(out, partner) << ", player ";
        coop_write_place(out, player) << '\n';
    }
    const std::int32_t mode = life_slot(host.physical_mode, "physical mode")();
    if (mode != life.last_mode) {
        out << "Coop partner (port-only) physical mode " << mode << " (was " << life.last_mode
            << ") at frame " << step.frame << ": partner ";
        coop_write_place(out, partner) << ", " << coop_horizontal_distance(partner, player)
                               << " from the player\n";
        life.last_mode = mode;
    }
    const auto& status = life_slot(host.status_word, "status word");
    const auto& link_code = life_slot(host.link_code, "link code");
    const std::int32_t action = static_cast<std::int32_t>(status(5));
    if (action != life.last_action) {
        out << "Coop partner (port-only) action " << action << " (was " << life.last_action
            << ") at frame " << step.frame << ": partner ";
        coop_write_place(out, partner) << ", +114 " << link_code() << '\n';
        life.last_action = action;
    }
    // Reduced to 0 or 1, so changes in other bits of the status word do not look like a change of
    // crouch.
    const std::uint8_t crouch = (status(3) & 0x2u) != 0 ? 1 : 0;
    if (crouch != life.last_crouch) {
        out << "Coop partner (port-only) crouch bit " << static_cast<int>(crouch) << " at frame "
            << step.frame << ": partner ";
        coop_write_place(out, partner) << ", +114 " << link_code() << '\n';
        life.last_crouch = crouch;
    }
}

// Places the partner, revives or moves it, clears what its other steps remember, and then gives it
// a way back into the node graph. Without an active partner or a controller it returns and changes
// nothing. The order matters: several resets below read values that later lines overwrite.
void coop_respawn_partner(const CoopPartnerLifeStep& step, const std::string& reason, bool beside) {
    const CoopPartnerLifeHost& host = step.host;
    CoopPartnerLife& life = step.life;
    std::ostream& out = step.out;
    if (!life.active || !host.has_controller || !host.has_controller()) return;

    const std::int32_t life_state = life_slot(host.life_state, "life state")();
    if (life_dying(life_state) && !life_death_bit(step)) {
        const bool first = !life.request.pending;
        // A repeated request replaces the reason and the place, so the latest one counts, but just
        // the first is logged.
        life.request = {reason, beside, true};
        if (first) {
            out << "Coop partner (port-only) respawn at frame " << step.frame << " (" << reason
                << ") waits until its death ends (action 0x1f)\n";
        }
        return;
    }
    life.request.pending = false;

    const LifeTarget target = life_respawn_target(step, beside);
    const CoopPlaceBeside place = coop_place_beside(
        CoopPlaceRanges{6.0f, 3.0f, 3.5f}, step.graph, target.position, target.first,
        target.second, step.height_tolerance, life_slot(host.segment_blocked, "segment test"),
        life_slot(host.earlier_partners, "earlier partners")());
    const CoopPoint at{place.point[0], place.point[1], place.point[2], 1.0f};
    // The heading runs from the place found to the target, so the partner faces the player or the
    // checkpoint it was put beside.
    const CoopRotationRows rows = coop_heading_rows(coop_heading_towards(at, target.position));
    // Must be set before the revive below, which brings the partner back at its checkpoint.
    life_slot(host.set_checkpoint, "checkpoint")(rows, at, "Checkpoint");

    std::string how;
    std::string rearmed;
    if (life_dying(life_state)) {
        life_slot(host.revive_at_checkpoint, "revive")();
        // The pending target is cleared between deactivation and activation, so the partner does
        // not start again with a target from before its death.
        if (life_slot(host.present, "presence")()) {
            life_slot(host.deactivate, "deactivation")();
            life_slot(host.clear_pending_target, "pending target")();
            life_slot(host.activate, "activation")();
        }
        how = "revived (001898f0)";
        rearmed = life_rearm(step);
    } else {
        // A partner that is not dying is moved and healed instead. It keeps its weapons, so there
        // is no re-arming on this path.
        if (!life_slot(host.teleport, "teleport")(rows, at)) {
            throw std::runtime_error(
                "--coop-partner: the partner's root is parented at its respawn (001bc4b0 writes "
                "nothing)");
        }
        life_slot(host.restore_health, "health")();
        how = "placed (001bc4b0 mode 2)";
    }

    life.enabled = life_slot(host.enabled, "enabled")();
    life_slot(host.stop_movement, "StopMovement")();

    // What follows drops everything that belongs to the old place: follow state, crumbs, pending
    // node, path event and pickup trip. Left in place, these could steer the partner towards a
    // goal from before the respawn.
    const CoopPartnerRouteState& route = step.route;
    route.hold.holding = true;
    route.hold.companion = false;
    coop_partner_reset_states(route.follow, step.box_trip, step.catch_up, step.combat);
    route.follow_point.reset();
    life_slot(host.clear_pending_crumbs, "crumb queue")("the partner respawned");
    route.pending_move_node = -1;
    route.point_route_pending = false;
    life_slot(host.clear_path_event, "path event")();
    life_slot(host.cancel_pickup_trip, "pickup trip")();
    // Has to come before the orders are replaced below, because the attack target that it tests is
    // lost there.
    if (step.orders.attack_target != 0) life_slot(host.resume_ai_targeting, "ResumeAITargeting")();
    // The role is the one part of the orders that outlives the respawn.
    const std::uint8_t role = step.orders.role;
    step.orders = CoopPartnerOrders{};
    step.orders.role = role;
    // The reset has also wiped the move order, so a partner with the hold role gets a fresh hold
    // command, which replaces a command already waiting.
    if (role == kCoopRoleHold) {
        PartnerCommand hold;
        hold.order = kCoopOrderHold;
        step.command = hold;
    }
    // Either the latch or mode 4 is enough to put the saved mode back. The latch is then dropped,
    // so this is not repeated at the next respawn.
    if (step.buddy_latch || life_slot(host.ai_mode, "AI mode")() == 4) {
        life_slot(host.set_ai_mode, "AI mode")(step.saved_ai_mode);
        step.buddy_latch = false;
    }
    life_slot(host.clear_step_markers, "step markers")();
    life.down = false;
    life.death_state = 0;
    // Ends the exclusion that an engagement may have left and sets the mark to its configured
    // value, which also undoes a mark cleared by the partner's own shot.
    set_partner_shield_exclusion(step.actor, false);
    set_partner_shield(step.actor, step.shield);
    const std::int32_t forgotten = life_slot(host.forget_npcs, "perception")();
    // Comes after the orders and the combat state have been reset, because it is worked out from
    // both.
    life_hold_fire_from_orders(step);
    ++life.respawns;

    // Read back from the host and not taken from the chosen place, so the distance that decides on
    // a rejoin is measured from where the partner really stands.
    const CoopPoint now = life_slot(host.position, "position")();
    const CoopPoint player = life_slot(host.player_root, "player root")().position;
    const float d = coop_horizontal_distance(now, player);
    const std::array<float, 2> vitals = life_slot(host.health_and_armour, "health")();
    std::string where;
    if (place.kind == 0) {
        where = "at node " + std::to_string(step.graph.nodes[static_cast<std::size_t>(place.node)].id_word);
    } else if (place.kind == 1) {
        where = beside ? "beside the player" : "beside the player's checkpoint";
    } else {
        where = beside ? "on the player's place (shared)" : "on the player's checkpoint (shared)";
    }
    out << "Coop partner (port-only) respawn " << life.respawns << " at frame " << step.frame << " ("
        << reason << "): " << how << ' ' << where << " (" << at[0] << ", " << at[1] << ", " << at[2]
        << "; " << (beside ? "the player" : "the player's checkpoint") << ' ' << target.position[0]
        << ", " << target.position[1] << ", " << target.position[2] << ") now at ";
    coop_write_place(out, now) << ", " << d << " from the player, health " << vitals[0] << ", armor "
                       << vitals[1] << rearmed << ", " << (life.enabled ? "active" : "inactive")
                       << ", " << forgotten
                       << " perception records freed, driver state cleared, fire held\n";

    // Kind 0 comes with a node to route to. For the other kinds the nearest node is used if it is
    // at most 30 away on the level: 30.0 is still routed, while 30.5 resets the path distance.
    if (place.kind == 0) {
        life_slot(host.route_to_node, "route to node")(place.node);
    } else {
        const std::optional<std::int32_t> node =
            coop_nearest_nav_node(step.graph, at, step.height_tolerance, 0.0f);
        if (node && coop_horizontal_distance(coop_node_point(step.graph, *node), at) <=
                        kRespawnRejoinDistance) {
            life_slot(host.route_to_node, "route to node")(*node);
        } else {
            life_slot(host.reset_path_distance, "path distance reset")();
        }
    }

    // Written at each respawn, so one that ends near the player also cancels a rejoin still due
    // from before. Exactly 30.0 is not far enough to set it.
    step.rejoin.due = d > kRespawnRejoinDistance;
    step.rejoin.logged = false;
    if (step.rejoin.due) {
        out << "Coop partner (port-only) rejoin pending at frame " << step.frame << ": respawned "
            << d << " from the player (over " << kRespawnRejoinDistance << ")\n";
    }
}

// Notes the two roster items as the fallback for life_rearm. A missing roster entry throws before
// anything is stored.
void coop_note_record_items(const CoopPartnerLifeStep& step) {
    const std::optional<std::array<std::uint32_t, 2>> items =
        life_slot(step.host.roster_items, "roster")();
    if (!items) throw std::runtime_error("Combat: no roster entry for a population record");
    step.loadout.record_weapons = {static_cast<std::int32_t>((*items)[0]),
                                   static_cast<std::int32_t>((*items)[1])};
    step.loadout.record_present = true;
    const WeaponInventory* inventory = life_slot(step.host.inventory, "inventory")();
    const std::uint8_t held = inventory != nullptr ? inventory->active_slot : kNoSlot;
    // The items are written in hex and the slot in decimal. The cast is needed because the stream
    // would write a std::uint8_t as a character.
    step.out << "Coop partner (port-only): record items " << std::hex << (*items)[0] << ' '
             << (*items)[1] << std::dec << ", held slot " << static_cast<int>(held);
    // The bounds test keeps a slot number outside the array from being used as an index when
    // nothing is held.
    if (inventory != nullptr && held < inventory->slots.size()) {
        step.out << " item " << inventory->slots[held].weapon_id;
    }
    step.out << '\n';
}

// Replaces what the partner holds with the selection for its mode: record keeps the items, copy
// takes the player's accepted loadout, and any other mode chooses from the pool. All returns come
// before the first removal, so a partner is not left stripped by one of them.
void apply_partner_loadout(const CoopPartnerLifeStep& step, const std::string& reason) {
    step.life.loadout_accept_pending = false;
    const CoopPartnerLifeHost& host = step.host;
    const CoopLoadoutSource& source = step.loadout_source;
    // A partner not ready yet is served when the step asks again.
    if (!source.combat_session || !host.has_controller || !host.has_controller() ||
        !host.controller_ready || !host.controller_ready()) {
        return;
    }
    std::ostream& out = step.out;
    EquipmentLoadoutSelection selection;
    if (source.mode == kCoopLoadoutRecord) {
        out << "Coop partner (port-only) partner_loadout record at " << reason
            << ": the record's items stay\n";
        return;
    }
    if (source.mode == kCoopLoadoutCopy) {
        // Before the first Accept there is nothing to copy, so the partner keeps its items. The
        // Accept then leads back here through the life step.
        if (!source.accepted) {
            out << "Coop partner (port-only) partner_loadout copy at " << reason
                << ": no accepted player loadout yet; the record's items stay until the Accept\n";
            return;
        }
        selection = *source.accepted;
    } else {
        if (!source.pool) {
            throw std::runtime_error(
                "--coop-partner: partner_loadout auto without the loadout pool (00332ac0)");
        }
        selection = partner_auto_selection(*coop_host_slot(source.database, "Coop partner life",
                                                           "weapon database"),
                                           *source.pool);
    }
    const WeaponDatabase& database =
        *coop_host_slot(source.database, "Coop partner life", "weapon database");

    // The ids are collected before the first removal, because RemoveWeapon can change the slots
    // that this loop walks through.
    std::vector<std::int32_t> removed;
    if (const WeaponInventory* inventory = life_slot(host.inventory, "inventory")()) {
        for (std::size_t s = 0; s < 6; ++s) {
            if (inventory->slots[s].weapon_id >= 0) removed.push_back(inventory->slots[s].weapon_id);
        }
    }
    for (const std::int32_t item : removed) life_slot(host.remove_weapon, "RemoveWeapon")(item);
    // Remembered for life_rearm, so a partner that is later revived empty-handed gets this same
    // set and draws the same item, not the roster's items.
    step.loadout.given = selection_items(selection);
    step.loadout.draw = selection_hand_item(selection);
    for (const std::int32_t item : *step.loadout.given) {
        life_slot(host.add_weapon_loaded, "AddWeapon (loaded)")(item);
    }
    if (step.loadout.draw) life_slot(host.draw_weapon, "DrawWeapon")(*step.loadout.draw);

    out << "Coop partner (port-only) partner_loadout " << source.mode_name << " at " << reason
        << " (frame " << step.frame << "): RemoveWeapon";
    for (const std::int32_t item : removed) out << ' ' << item;
    out << "; " << loadout_selection_text(database, selection);
    // The inventory is asked for again, so the line shows what the partner holds after the
    // removals, additions and draw, not what was requested.
    life_inventory_text(out, life_slot(host.inventory, "inventory")());
    out << '\n';
}

}  // namespace tovik
