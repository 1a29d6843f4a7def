// The script NPCs' side of the network game: the DeactivateLocal /
// DeactivateGlobal exchange and the cNetNPCMsgs that other peers send about
// the NPCs this peer drives.

#include <bit>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_conversions.h"
#include "npc_modes.h"
#include "solo_actor_simulation.h"

namespace tovik {

namespace {

// Being marked as never returning, it can end a failed check without a return or break after it,
// and the code that follows may rely on the check having passed.
[[noreturn]] void script_npcs_net_fail(const std::string& text) {
    throw std::runtime_error(text);
}

}  // namespace

// The map is keyed by npc id, so finding an entry by actor index takes a scan. The whole map item
// is returned because callers need the id as well as the entry; the pointer is good only while
// that entry stays in the map.
const std::pair<const std::uint32_t, ActorWorldScriptNpcs::Entry>*
ActorWorldScriptNpcs::entry_of_actor(std::uint64_t actor) const {
    for (const auto& item : entries_) {
        if (item.second.actor == actor) return &item;
    }
    return nullptr;
}

// Compares the handles the actors have now, skipping indexes beyond the world's size. The player
// is not looked for here, so callers test for the player's handle themselves.
const std::pair<const std::uint32_t, ActorWorldScriptNpcs::Entry>*
ActorWorldScriptNpcs::entry_of_handle(std::uint64_t handle) const {
    for (const auto& item : entries_) {
        const std::uint64_t actor = item.second.actor;
        if (actor < world_.size() && world_.actor(actor).handle() == handle) return &item;
    }
    return nullptr;
}

// The size test has to come first, because the two tests after it use the index.
bool ActorWorldScriptNpcs::live(std::uint64_t actor) const {
    return actor < world_.size() && !world_.deleted(actor) && world_.traversable(actor);
}

// Each normal return is true, even when nothing was deactivated; a missing network hook throws
// instead. An NPC with the radius flag set is left as it is, in single player as well as in a
// network game.
bool ActorWorldScriptNpcs::deactivate_with(std::uint32_t npc, std::optional<std::uint32_t> identity,
                                           bool flag) {
    const Looked l = look_up(npc);
    if ((l.controller->component.ai_flags & kNpcRadiusSet) != 0) return true;
    if (network_game == 0) {
        world_.deactivate(l.entry->actor, true);
        return true;
    }
    // The slot stays -1 without an identity. With the flag set, the owner lookup supplies it.
    // Otherwise it is read from bits 24 to 30 less one: 0x02000005 gives slot 1, and a zero there
    // gives -1 again. Bit 31 is masked off.
    std::int32_t slot = -1;
    if (identity && flag) {
        if (!owner_slot_of_npc) script_npcs_net_fail("001573d0: NPC info owner lookup is unhosted");
        slot = owner_slot_of_npc(*identity);
    } else if (identity) {
        slot = static_cast<std::int32_t>((*identity >> 24) & 0x7Fu) - 1;
    }
    if (!deactivate_local) script_npcs_net_fail("001573d0: DeactivateLocal network host absent");
    // A refusal from the local step ends the exchange: the controller is untouched and nothing is
    // announced to the others, yet the message counts as handled.
    if (!deactivate_local(l.entry->actor, slot)) return true;
    // Tested before the controller is changed, so that a missing hook cannot leave the NPC
    // deactivated here without an announcement.
    if (!deactivate_global) script_npcs_net_fail("00157510: DeactivateGlobal network host absent");
    l.controller->deactivate_anonymous(*l.sim);
    deactivate_global(l.entry->actor);
    return true;
}

// Replaces the owner word a peer sent with the key this peer has for the same object. The sent
// word is kept when there is no key lookup, no handle, a handle that is neither the player's nor a
// hosted NPC's, or a key of 0, which means none.
std::uint32_t ActorWorldScriptNpcs::received_owner(std::optional<std::uint64_t> handle,
                                                   std::uint32_t fallback) const {
    if (!network_key_of || !handle) return fallback;
    std::optional<std::uint64_t> actor;
    if (*handle == world_.actor(player_actor_).handle()) {
        actor = player_actor_;
    } else if (const auto* item = entry_of_handle(*handle)) {
        actor = item->second.actor;
    }
    if (!actor) return fallback;
    const std::uint32_t key = network_key_of(*actor);
    return key != 0 ? key : fallback;
}

std::optional<ActorWorldScriptNpcs::Received> ActorWorldScriptNpcs::driven_here(
    std::uint64_t actor) const {
    const auto* item = entry_of_actor(actor);
    if (item == nullptr) return std::nullopt;
    const Looked l = look_up(item->first);
    if (l.controller->standin != 0 || l.controller->remote != 0) return std::nullopt;
    return Received{item->first, l};
}

bool ActorWorldScriptNpcs::receive_npc_method_002d63e0(std::uint64_t actor, std::uint8_t type,
                                                       std::uint32_t word) {
    const auto* item = entry_of_actor(actor);
    if (item == nullptr) return false;
    const Looked l = look_up(item->first);
    NpcAiController& c = *l.controller;
    if (c.standin != 0) {
        script_npcs_net_fail("Received NPC method: cNetPlayer stand-in has no NPC virtual slot");
    }
    const bool n = network_game != 0;
    // Tested ahead of the switch, so a missing sender fails before any controller state has
    // changed.
    if (n && !npc_message_sender && (type == 7 || type == 0x33 || type == 0x34)) {
        script_npcs_net_fail("Received NPC method: unhosted cNetNPCMsgs sender");
    }
    const bool remote = c.remote != 0;
    switch (type) {
        case 7: {
            const auto node = static_cast<std::int32_t>(word);
            // An NPC driven here is moved and the message is then passed on in a network game. For
            // a remote one only its controller is told the node, and nothing is sent.
            if (!remote) {
                c.script_teleport_to_node(*l.sim, node);
                if (n) npc_message_sender(actor, 7, 4, word);
            } else if (!c.received_teleport_node(node)) {
                script_npcs_net_fail("Received NPC teleport: remote controller lost its role");
            }
            return true;
        }
        case 25:
            return remote ? false : kill_npc(actor);
        case 31:
        case 32:
            if (remote) return false;
            if (!has_inventory(c)) {
                script_npcs_net_fail("002d63e0: active weapon method has no inventory host");
            }
            if (type == 31) {
                c.script_store_weapon();
            } else {
                c.script_draw_weapon(static_cast<std::int32_t>(word));
            }
            return true;
        case 0x24:
            // A remote NPC acknowledges the message but its team is not changed here. For one
            // driven here the team is set first and then sent, if a sender is installed; unlike
            // the other sender, this one may be absent.
            if (remote) return true;
            ::tovik::set_team(c.component, static_cast<std::int32_t>(word));
            if (n && team_sender) team_sender(actor, static_cast<std::int32_t>(word));
            return true;
        case 0x33: {
            // The word is converted by value, so 50 becomes 50.0; its bits are not reinterpreted.
            // The remote path below receives the raw word instead.
            const auto radius = static_cast<float>(word);
            // Only the hosting peer passes this on, and it does so before applying it, for remote
            // NPCs as well as its own.
            if (n && hosting != 0) npc_message_sender(actor, 0x33, 4, word);
            // Passed as a callable, so the distance to the closest player is worked out only if
            // the controller asks for it.
            const auto distance = [this, actor]() -> std::optional<float> {
                return closest_player_distance_of(actor);
            };
            if (!remote) {
                c.activate_by_radius(radius, distance);
            } else if (!c.received_radius(word, distance)) {
                script_npcs_net_fail("Received NPC radius: remote controller lost its role");
            }
            return true;
        }
        case 0x34:
            if (n && hosting != 0) npc_message_sender(actor, 0x34, 4, 0);
            if (!remote) {
                c.script_activate_by_radius_off();
            } else if (!c.received_radius_off()) {
                script_npcs_net_fail("Received NPC radius off: remote controller lost its role");
            }
            return true;
        case 56:
            if (remote) return false;
            // An NPC whose hit points convert to less than 1 keeps them, so this message cannot
            // revive it, though it still answers true. The new value is a signed whole number: 100
            // sets 100.0.
            if (npc_float_to_int(l.sim->health().hit_points) >= 1) {
                l.sim->set_health(static_cast<float>(static_cast<std::int32_t>(word)));
            }
            return true;
        default:
            return false;
    }
}

// Returns false for an NPC not driven here and for types outside the accepted set, before
// apply_motion sees them. For type 26 the first word holds the bits of a float, so 0x3F800000
// means 1.0.
bool ActorWorldScriptNpcs::receive_motion(std::uint64_t actor, std::uint8_t type, std::uint32_t a,
                                          std::uint32_t b) {
    const std::optional<Received> r = driven_here(actor);
    if (!r) return false;
    const Looked& l = r->looked;
    if (type == 26) {
        ::tovik::set_firing_threshold(l.controller->component, std::bit_cast<float>(a));
        return true;
    }
    // StopMovement (21) is no selector of the scripts' own motion method,
    // but the controller's motion entry takes it: the owner's NPC stops for
    // the whole seconds of a with priority b.
    if (type != 16 && type != 17 && type != 18 && type != 20 && type != 21 && type != 22) return false;
    apply_motion(l, type, a, b);
    return true;
}

// The order of the tests decides the answer: an NPC not driven here or an unknown type gives
// false, but a known type whose handle could not be resolved is consumed with true and changes
// nothing. The second word holds float bits, the third a signed integer.
bool ActorWorldScriptNpcs::receive_look(std::uint64_t actor, std::uint8_t type, std::uint32_t first,
                                        std::uint32_t second, std::uint32_t third,
                                        std::optional<std::uint64_t> handle) {
    const std::optional<Received> r = driven_here(actor);
    if (!r) return false;
    const Looked& l = r->looked;
    if (type != 14 && type != 15) return false;
    if (!handle) return true;
    apply_look(l, type, *handle, received_owner(handle, first), std::bit_cast<float>(second),
               static_cast<std::int32_t>(third));
    return true;
}

// The second word is converted by value here, so 3 becomes 3.0, unlike the float bits in
// receive_look. Without a handle the message is consumed and the component stays unchanged.
bool ActorWorldScriptNpcs::receive_grenade_target(std::uint64_t actor, std::uint32_t first,
                                                  std::uint32_t second, std::uint32_t third,
                                                  std::optional<std::uint64_t> handle) {
    const std::optional<Received> r = driven_here(actor);
    if (!r) return false;
    const Looked& l = r->looked;
    if (handle) {
        set_grenade_source(l.controller->component, *handle,
                           static_cast<std::int32_t>(received_owner(handle, first)),
                           static_cast<float>(second), third != 0);
    }
    return true;
}

// Type 39 deactivates the controller directly, with no exchange between peers. Type 40 goes
// through deactivate_with and so through the network hooks, but does nothing when the handle is
// missing.
bool ActorWorldScriptNpcs::receive_deactivation(std::uint64_t actor, std::uint8_t type,
                                                std::uint32_t word,
                                                std::optional<std::uint64_t> handle) {
    const std::optional<Received> r = driven_here(actor);
    if (!r) return false;
    const Looked& l = r->looked;
    if (type == 39) {
        l.controller->deactivate(*l.sim);
        return true;
    }
    if (type != 40) return false;
    if (!handle) return true;
    const auto* named = entry_of_handle(*handle);
    const bool flag = named != nullptr && named->second.controller->standin == 0;
    return deactivate_with(r->npc, word, flag);
}

// Accepts the same handles that type 37 of receive_path_method can resolve to a body, so asking
// here first tells whether that message would throw over its handle.
bool ActorWorldScriptNpcs::carries_body(std::uint64_t handle) const {
    return handle == world_.actor(player_actor_).handle() || entry_of_handle(handle) != nullptr;
}

// A true answer means the type was recognised, not that something changed: types 3 and 41 without
// a handle do nothing and still return true. Types 37 and 44 throw when the handle is missing.
bool ActorWorldScriptNpcs::receive_path_method(std::uint64_t actor, std::uint8_t type,
                                               std::uint32_t first, std::uint32_t second,
                                               std::optional<std::uint64_t> handle) {
    const std::optional<Received> r = driven_here(actor);
    if (!r) return false;
    const Looked& l = r->looked;
    NpcAiController& c = *l.controller;
    const auto f = static_cast<std::int32_t>(first);
    switch (type) {
        case 1:
            // All ones in the second word means no node, and only the mode is requested. A mode
            // outside 0 to 6 is then dropped silently, still answering true. With a node, the
            // range is not tested here.
            if (second == 0xFFFFFFFFu) {
                if (f >= 0 && f < 7) request_mode(c.component, f, 100);
            } else {
                c.script_set_mode_at_node(*l.sim, f, static_cast<std::int32_t>(second));
            }
            return true;
        case 2:
            c.script_resume_ai_mode(*l.sim);
            return true;
        case 3:
            if (handle) c.script_add_awareness(*l.sim, *handle);
            return true;
        case 4:
            c.script_add_awareness_of_players(*l.sim);
            return true;
        case 6:
            c.script_move_to_node(f);
            return true;
        case 37: {
            if (!handle) {
                script_npcs_net_fail(
                    "0014bd60: received CarryBodyToNode dereferences missing body");
            }
            // Starts as the player's actor and is replaced when the handle belongs to a hosted
            // NPC; any other handle throws.
            std::uint64_t body = player_actor_;
            if (*handle != world_.actor(player_actor_).handle()) {
                const auto* named = entry_of_handle(*handle);
                if (named == nullptr) {
                    script_npcs_net_fail(
                        "0014bd60: received body virtual +108/+58 is not hosted as an actor");
                }
                body = named->second.actor;
            }
            // The sender's word is only a fallback: this peer's own key for the body takes its
            // place unless that key is 0.
            std::uint32_t identity = first;
            if (network_key_of) {
                const std::uint32_t key = network_key_of(body);
                if (key != 0) identity = key;
            }
            const std::uint8_t life = world_.actor(body).life_state();
            const auto node = static_cast<std::int32_t>(second);
            if ((life == 2 || life == 3) && c.component.mode != 8) c.node_group(node);
            request_carry_body(c.component, life, true, node, static_cast<std::int32_t>(identity));
            return true;
        }
        case 41:
            if (handle) c.script_remove_awareness(*l.sim, *handle);
            return true;
        case 44:
            if (!handle) {
                script_npcs_net_fail("0014be20: received MoveToGobj dereferences missing GOBJ");
            }
            c.script_move_to_gobj(static_cast<std::int32_t>(received_owner(handle, first)));
            return true;
        case 47:
            c.script_restrict_movement_to_node_group(f);
            return true;
        case 48:
            c.script_add_group_to_path_region(f);
            return true;
        case 49:
            c.script_remove_group_from_path_region(f);
            return true;
        case 53:
            // A missing handle is passed on as 0 here, where types 3 and 41 skip the call.
            c.script_resend_new_awareness(*l.sim, handle.value_or(0));
            return true;
        case 54:
            c.script_send_new_awareness_of_players();
            return true;
        default:
            return false;
    }
}

// Captures the npc id rather than the entry, so the entry is looked up afresh for each link
// message.
void ActorWorldScriptNpcs::install_link_receiver(std::uint32_t npc, const Entry& entry) {
    world_.actor(entry.actor)
        .set_link_message_receiver([this, npc](bool enable, std::int32_t owner) {
            return receive_link_net(npc, enable, owner);
        });
}

// Installs the receiver on the entries present now. The receiver reads the member at each message,
// so replacing the hooks later takes effect without new receivers.
void ActorWorldScriptNpcs::set_link_net(LinkNet value) {
    link_net = std::move(value);
    for (const auto& [npc, entry] : entries_) install_link_receiver(npc, entry);
}

// The effect keeps its default value when no exchange took place. Otherwise 3 means an activation
// was announced, 4 a deactivation the hook refused, and 5 one that was carried out.
SoloActorFrame::LinkMessageEvent::Effect ActorWorldScriptNpcs::receive_link_net(
    std::uint32_t npc, bool activate, std::int32_t owner) {
    if (!link_net) {
        throw std::logic_error("Script NPCs: receive_link_net without the network link hooks");
    }
    const Looked l = look_up(npc);
    SoloActorFrame::LinkMessageEvent::Effect effect;
    // A negative owner is the -1 that route_hotbox_link uses outside a network game, so there is
    // nothing to do for the network.
    if (owner < 0) return effect;
    std::optional<std::int32_t> slot;
    // Only the hosting peer searches for a slot. On the others it stays empty, so an activation
    // merely enables the actor and a deactivation does nothing.
    if (link_net->hosting != 0) {
        if (!network_players) {
            script_npcs_net_fail(
                "unhosted(0x003fb8d0): 001b3b60's FindPlayer without the network players");
        }
        if (!link_net->slot_owner) {
            script_npcs_net_fail(
                "unhosted(0x003fb340): 001b3b60's FindPlayer without player ownership");
        }
        const PlayerSlots players = network_players();
        // Stops at the first occupied slot whose owner matches. An empty slot is skipped before
        // its owner is asked for. If slot 2 holds the owner, slots 0 and 1 are tested and 3 is
        // not.
        for (std::int32_t i = 0; i < 4 && !slot; ++i) {
            if (players[static_cast<std::size_t>(i)] && link_net->slot_owner(i) == owner) slot = i;
        }
    }
    const std::uint64_t actor = l.entry->actor;
    if (activate) {
        // Enabling comes before the slot test, so it also happens on peers that do not host and
        // for an owner found in no slot.
        l.sim->set_enabled(1);
        if (!slot || !l.controller->dying_check(*l.sim)) return effect;
        if (!link_net->activate_global) {
            script_npcs_net_fail(
                "unhosted(0x00157800): 001b3b60's cNPC_Activate_cGOBJP without the network hook");
        }
        link_net->activate_global(actor, *slot);
        effect.value = 3;
        return effect;
    }
    // The radius flag keeps the NPC active here too, as it does in deactivate_with.
    if (!slot || (l.controller->component.ai_flags & kNpcRadiusSet) != 0) return effect;
    if (!link_net->deactivate_request) {
        script_npcs_net_fail(
            "unhosted(0x001577b0): 001573d0's DeactivateLocal without the network hook");
    }
    if (!link_net->deactivate_request(actor, *slot)) {
        effect.value = 4;
        return effect;
    }
    // Reached only once the request was accepted. The global announcement is optional on this
    // path, whereas deactivate_with throws when its hook is absent.
    l.controller->deactivate_anonymous(*l.sim);
    if (deactivate_global) deactivate_global(actor);
    effect.value = 5;
    return effect;
}

// Holds for exactly those actors that route_type3_trigger would queue a trigger on without
// throwing, so the two sets of conditions must change together.
bool ActorWorldScriptNpcs::is_trigger_npc(std::uint64_t actor) const {
    if (!live(actor) || world_.actor(actor).is_player()) return false;
    const auto* item = entry_of_actor(actor);
    if (item == nullptr || item->second.controller->standin != 0) return false;
    return !remote_player(item->first);
}

// Uses the same precedence as route_type3_trigger: with a resolver set, the entry table is not
// consulted even if the resolver finds nothing. An actor that is found but not live gives an empty
// result.
std::optional<std::uint64_t> ActorWorldScriptNpcs::live_npc_actor(std::uint32_t npc) const {
    std::optional<std::uint64_t> actor;
    if (npc_actor_resolver_) {
        actor = npc_actor_resolver_(npc);
    } else if (const Entry* entry = find_entry(npc)) {
        actor = entry->actor;
    }
    if (actor && !live(*actor)) return std::nullopt;
    return actor;
}

}  // namespace tovik
