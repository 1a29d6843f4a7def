/*
 * Connects the play's NPCs with the core's per-key NPC services, in both directions. The core asks
 * by LAN key, and the functions here find the actor and figure through the rosters, then switch,
 * activate or query the controller; scripts and controllers ask by actor, which is turned into a
 * key before the core is called. The install functions put these paths on the core and the script
 * interface as callbacks that hold a pointer to the binding. Requests that may come from outside
 * the core's own services run inside a load transaction.
 */
#include "npc_network_control.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "console_net.h"
#include "generator_net.h"
#include "lan_net_received.h"
#include "npc_ai_controller.h"
#include "npc_message_senders.h"
#include "play_session_callbacks.h"
#include "pose_matrix.h"
#include "solo_actor_simulation.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_npc_transfer.h"
#include "lan_net_object_manager.h"
#include "lan_net_session.h"

namespace tovik::play::netbind {
namespace {

// Addresses in the core's memory, each read as one byte, of which only zero or nonzero matters.
constexpr std::uint32_t kControlNetworkGameByte = 0x005721C8;
constexpr std::uint32_t kControlSessionHostByte = 0x005721C0;
// A client slot's state byte: 1 or 2 once this console's network can send
// that client game messages.
constexpr std::uint32_t kControlClientStates = 0x0055C780;

// The control lines print keys without leading zeros.
std::string control_hex(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << value;
    return text.str();
}

// The figure of `key` (its first with the actor and a controller) for the
// dispatcher's questions; `missing_actor` and `missing_controller` are the
// refusals.
NpcFigure& figure_for_core_question(NpcNetworkBinding& binding, std::uint32_t key,
                                    const char* missing_actor, const char* missing_controller,
                                    std::uint64_t& actor) {
    // Both lookups must succeed, and each failure has its own message, so the caller can tell an
    // unknown key from an actor that no controller runs.
    const std::optional<std::uint64_t> found = binding.keys.actor_of_lan_key(key);
    if (!found) throw std::runtime_error(missing_actor);
    actor = *found;
    const NetworkRosters::ActorEntry* entry = binding.rosters.actor_entry(actor);
    if (entry != nullptr) {
        // An actor may have several figures; those without a controller are passed over and the
        // first with one answers.
        for (const std::uint64_t index : entry->figures) {
            NpcFigure& figure = binding.rosters.figure(index);
            if (figure.controller) return figure;
        }
    }
    throw std::runtime_error(missing_controller);
}

// The figure's controller follows the owner's block of `key` through a
// fresh remote link; `routine` names the console routine that asked.
void give_remote_link(NpcNetworkBinding& binding, NpcFigure& figure, std::uint32_t key,
                      const char* routine) {
    // The link maker is an optional callback of the binding. Without it the figure could not
    // follow the owner's block, so the switch stops here, before the controller is changed.
    if (!binding.remote_link_for_key)
        throw std::runtime_error(std::string(routine) +
                                 ": the remote NPC controller of authored NPC key 0x" +
                                 control_hex(key) +
                                 " needs the remote link over the core's per-key NPC services "
                                 "(make_npc_remote_link)");
    figure.controller->remote_link = binding.remote_link_for_key(key);
}

}  // namespace

// A figure counts as authored when it has a controller, its record lies inside the population, and
// no remote human or partner uses that record. With 40 population records, ids 0 to 39 can pass
// and 40 cannot. Callers rely on the controller check and use the controller of an accepted figure
// without testing it again.
bool AuthoredNpcFilter::authored(const NpcFigure& figure) const {
    if (!figure.controller || figure.record_id >= population_records) return false;
    // The comparison is on the record that a client uses, not on the client number.
    for (const auto& [client, record] : remote_human_records) {
        if (record == figure.record_id) return false;
    }
    if (partner_source_record && *partner_source_record == figure.record_id) return false;
    return !partner_records.contains(figure.record_id);
}

// Answers with the figure's roster index, not its actor. An unknown key and a key whose figures
// all fail the filter both give an empty result, which each caller treats in its own way.
std::optional<std::uint64_t> authored_figure_of_key(const NpcNetworkBinding& binding,
                                                    std::uint32_t key) {
    const NetworkRosters::KeyEntry* entry = binding.rosters.key_entry(key);
    if (entry == nullptr) return std::nullopt;
    // The key's figures are listed in roster order, so the first that passes
    // is the first from the front.
    for (const std::uint64_t index : entry->figures) {
        if (binding.filter.authored(binding.rosters.figure(index))) return index;
    }
    return std::nullopt;
}

// Carries out the core's decision about who runs an authored NPC: kind 2 hands it to another
// console, kind 1 brings it back, and any other kind throws. The figure is looked up before the
// kind is examined, so an unknown key is reported first.
void swap_authored_npc_controller(NpcNetworkBinding& binding,
                                  const lan::NpcControl& control) {
    const std::optional<std::uint64_t> index = authored_figure_of_key(binding, control.key);
    if (!index) {
        throw std::runtime_error("001b3b60: a controller swap for authored NPC key 0x" +
                                 control_hex(control.key) + " with no figure here");
    }
    NpcFigure& figure = binding.rosters.figure(*index);
    SoloActorSimulation& actor = binding.world.actor(figure.actor);
    if (control.kind == 2) {
        // The link comes before the remote controller runs, since that controller takes the
        // owner's state through it.
        give_remote_link(binding, figure, control.key, "001b3b60");
        // On a joiner this may be the first time that the actor is tied to its figure, because
        // enter_authored_figures records only the key there.
        binding.rosters.map_figure_actor(figure.actor, *index);
        figure.controller->run_remote_controller(actor);
        // Copied after the controller has run, so the figure shows the actor's state after the
        // switch.
        figure.active = actor.enabled();
        binding.out << "LAN (134lt9): 001b3b60: authored " << figure.name << " (actor " << figure.actor
                    << ", key 0x" << control_hex(control.key)
                    << ") is another console's: the remote NPC controller 0x004de2a0 (cNetNPC)"
                    << (figure.active ? ", active" : ", inactive") << "\n";
        return;
    }
    if (control.kind == 1) {
        // Kind 1 leaves remote mode and activates the AI when the actor is
        // enabled.
        figure.controller->restore_local_control(actor, true);
        binding.out << "LAN (134lt9): 001b3b60: authored " << figure.name << " (key 0x"
                    << control_hex(control.key)
                    << ") is this console's again: a fresh AI controller 0x004d9380\n";
        return;
    }
    throw std::runtime_error("001b3b60: controller swap kind " +
                             std::to_string(static_cast<unsigned>(control.kind)));
}

// Makes an NPC that exists here follow the console that announced it. It returns false when there
// is no authored figure or no weapon inventory, leaving the NPC unchanged, and true once the
// remote controller is attached. The checks come before the first change, and the controller is
// attached before the health, activation and position from the message are applied.
bool receive_named_npc(NpcNetworkBinding& binding, const lan::RemoteNamedNpc& named) {
    lan::LanNetCore* core = binding.core;
    if (core == nullptr) throw std::logic_error("receive_named_npc outside a network game");
    const std::optional<std::uint64_t> index = authored_figure_of_key(binding, named.key);
    if (!index) {
        binding.out << "LAN (132ln5h15): NetCreateNamedCharacterMsg key 0x" << control_hex(named.key)
                    << " from client " << named.client
                    << " has no authored GOBJ here; cNetObj_AddSystem keeps a null object\n";
        return false;
    }
    NpcFigure& figure = binding.rosters.figure(*index);
    // The remote controller aims and fires with the NPC's weapon inventory
    // every frame, which only a level with combat gives it: without one the
    // announcement is dropped, and the NPC stays as this console has it.
    const NpcCombatLink& combat = figure.controller->combat_link;
    // Three things must hold: the inventory callback is set, the database exists, and the callback
    // really returns an inventory. The order matters, since the callback can be called only when
    // it is set.
    if (!combat.inventory || combat.weapon_database == nullptr || combat.inventory() == nullptr) {
        binding.out << "LAN (132ln5h15): NetCreateNamedCharacterMsg key 0x" << control_hex(named.key)
                    << " from client " << named.client << ": " << figure.name
                    << " has no weapon inventory here (a level without combat), which the remote controller "
                       "needs; the announcement is dropped\n";
        return false;
    }
    SoloActorSimulation& actor = binding.world.actor(figure.actor);
    binding.rosters.map_figure_actor(figure.actor, *index);
    // As in a controller swap, the link must be there before the controller becomes remote.
    give_remote_link(binding, figure, named.key, "002c6690");
    // The sender runs its AI: this console follows it, and does not
    // activate it for that.
    figure.controller->become_remote(actor, false);
    core->session().attach_remote_npc_controller(named.key);
    // The health goes both to the actor and to the core's record of the NPC, so the two agree from
    // the start.
    actor.set_health(static_cast<float>(named.health));
    core->humans().set_npc_health(named.key, named.health);
    // The life state is read after the new health is set, so any change that set_health makes to
    // it is seen here.
    if (actor.life_state() == 3) {
        core->session().queue_npc_dead_state(named.key, named.death_state);
        const RootTransform root = actor.root_matrix();
        // The root's rotation and position are packed as eight floats to build the matrix; its
        // elements 4 to 7, the second group of four, go to the locomotion call.
        const auto pose = pose_matrix({root.rotation[0], root.rotation[1], root.rotation[2], root.rotation[3],
                                       root.position[0], root.position[1], root.position[2], root.position[3]});
        actor.receive_network_locomotion({pose[4], pose[5], pose[6], pose[7]}, 0.0f, 0.0f, 2);
    }
    // Only a missing activation is made up for. An NPC announced as inactive but already enabled
    // here stays enabled.
    if (named.activated && !actor.enabled()) {
        // Passing false leaves out the spawn call that activate(true) makes through the activation
        // callback; the network part follows as its own step.
        actor.activate(false);
        core->level_network().net_activate_tail(named.key);
    }
    float matrix[16] = {};
    lan::matrix_from_euler(matrix, named.angles.data(), named.position.data());
    ActorTeleportTarget target{};
    // The flat matrix is split into rows of four, so row 2, column 3 comes from element 11.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) target[r][c] = matrix[4 * r + c];
    // The result only changes the wording of the line below; a teleport that is not done still
    // counts as a received announcement.
    const bool teleported = actor.teleport(2, target).done != 0;
    actor.set_controlled(0);
    // Read last, because the activation above may have enabled the actor.
    figure.active = actor.enabled();
    binding.out << "LAN (132ln5h15): 002c6690 attached remote controller to existing " << figure.name << " (actor "
                << figure.actor << ", key 0x" << control_hex(named.key) << "), health " << named.health << ", "
                << (named.activated ? "activated" : "left inactive") << ", teleport "
                << (teleported ? "applied" : "not applied") << " from client " << named.client << "\n";
    return true;
}

bool receive_npc_deactivation_request(NpcNetworkBinding& binding, std::uint64_t actor,
                                      int client) {
    // This lookup also accepts a pending key, so a request can be answered for an NPC whose key is
    // not fully mapped yet.
    const std::uint32_t key = binding.keys.lan_key_of_actor_or_pending(actor);
    if (key == 0) throw std::runtime_error("001573d0: received deactivation NPC has no network identity");
    if (binding.core == nullptr)
        throw std::runtime_error("001573d0: received deactivation of NPC +c 0x" + lan::hex8_text(key) +
                                 " outside a network game");
    // The core's answer is passed on; it is true when no client is left that has the NPC enabled.
    return binding.core->level_network().deactivate_local_npc(key, client);
}

// Enables an NPC on behalf of the player in a client slot. The slot number is first turned into
// that player's LAN key, which the core needs next to the NPC's own key.
void enable_npc_for_player(NpcNetworkBinding& binding, std::uint64_t actor, int player_index) {
    const std::uint32_t key = binding.keys.lan_key_of_actor_or_pending(actor);
    if (key == 0 || binding.core == nullptr)
        throw std::runtime_error(
            "00157800: a hotbox EnableMsg to an NPC without a LAN key in a network game");
    std::uint32_t player = 0;
    // The local player has no entry to search for among the remotes, so its key comes from the
    // object manager.
    if (player_index == binding.core->object_manager().local_client_index()) {
        player = binding.core->object_manager().local_player_key();
    } else {
        for (const LanRemote& slot : binding.rosters.lan_remotes) {
            // Retired slots and slots without a key are skipped, so a client that left and came
            // back is found by its live entry.
            if (slot.retired || slot.key == 0 || static_cast<int>(slot.client) != player_index)
                continue;
            player = slot.key;
            break;
        }
    }
    // A player index that matches neither the local client nor a live remote ends here, before the
    // core is asked to activate anything.
    if (player == 0)
        throw std::runtime_error("001b3b60: cNetObj_GetPlayer(" + std::to_string(player_index) +
                                 ") has no LAN key");
    binding.core->level_network().activate_npc(key, player);
    binding.out << "LAN (134lt17): 001b3b60 EnableMsg -> 00157800 Activate of +c 0x"
                << control_hex(key) << " (player 0x" << control_hex(player) << ", actor " << actor
                << "): enabled mask 0x" << control_hex(binding.core->level_network().npc_enabled_mask(key)) << "\n";
}

bool disable_npc_for_client(NpcNetworkBinding& binding, std::uint64_t actor, int client) {
    const std::uint32_t key = binding.keys.lan_key_of_actor_or_pending(actor);
    if (key == 0 || binding.core == nullptr)
        throw std::runtime_error(
            "001577b0: a hotbox DisableMsg to an NPC without a LAN key in a network game");
    // Only this client's use of the NPC ends here. The result tells the caller whether another
    // client still has it enabled, and the mask in the line is read after the change.
    const bool none_left = binding.core->level_network().deactivate_local_npc(key, client);
    binding.out << "LAN (134lt17): 001b3b60 DisableMsg -> 001573d0 / 001577b0 DeactivateLocal("
                << client << ") of +c 0x" << control_hex(key) << " (actor " << actor
                << "): enabled mask 0x" << control_hex(binding.core->level_network().npc_enabled_mask(key))
                << (none_left ? ", none left: +c0 00157510" : ", still enabled for another client")
                << "\n";
    return none_left;
}

namespace {

// DeactivateGlobal through the core; answers the peers it told.
std::uint32_t deactivate_globally(NpcNetworkBinding& binding, std::uint32_t key) {
    bool spawned = false;
    // The core must be told whether the NPC was spawned during play; one spawned record with the
    // same key is enough.
    for (const auto& [actor, record] : binding.rosters.spawned_npcs()) spawned = spawned || record.key == key;
    // The core keeps a running total of sends, so the number for this call is a difference: 5
    // before and 8 after means three peers.
    const std::uint32_t before = binding.core->npc_control().peer_deactivation_sends;
    binding.core->npc_control().deactivate_npc_global(key, spawned);
    return binding.core->npc_control().peer_deactivation_sends - before;
}

}  // namespace

// The scripts' way to deactivate an NPC everywhere. It wraps the work in a load transaction,
// unlike deactivate_npc_by_radius, which shares the same helper.
void deactivate_npc_global_request(NpcNetworkBinding& binding, std::uint64_t actor) {
    const std::uint32_t key = binding.keys.lan_key_of_actor(actor);
    if (key == 0 || binding.core == nullptr)
        throw std::runtime_error("00157510: DeactivateGlobal of an NPC without a LAN key in a network game");
    std::uint32_t peers = 0;
    // The count is written through a reference inside the transaction and read for the line once
    // the call has returned.
    binding.core->run_load_transaction([&] { peers = deactivate_globally(binding, key); });
    binding.out << "LAN (134lt7): 00157510 DeactivateGlobal of +c 0x" << control_hex(key) << " (actor " << actor
                << "): " << peers << " peer(s) sent cDeactivateMsg + cNetTerrainActivation\n";
}

void deactivate_npc_by_radius(NpcNetworkBinding& binding, std::uint64_t actor, std::uint32_t frame) {
    const std::uint32_t key = binding.keys.lan_key_of_actor(actor);
    if (key == 0 || binding.core == nullptr)
        throw std::runtime_error("00157510: an NPC figure without a LAN key in a network game");
    // Its caller runs it directly, as the frame's controller step does.
    const std::uint32_t peers = deactivate_globally(binding, key);
    binding.out << "LAN (134lt14): 0015a440 radius +c0 = 00157510 DeactivateGlobal of +c 0x" << control_hex(key)
                << " (actor " << actor << ") at frame " << frame << ": " << peers << " peer(s) sent\n";
}

// Builds the set of callbacks through which one figure's controller reaches the network. They hold
// the binding by pointer and the actor by value, so the binding must live as long as the
// controller can call them.
NpcNetworkHost npc_figure_network_host(NpcNetworkBinding& binding, std::uint64_t actor) {
    if (binding.core == nullptr) throw std::logic_error("npc_figure_network_host outside a network game");
    NpcNetworkBinding* b = &binding;
    // The key is looked up at each call: a joiner maps its figures only once
    // it runs or follows one.
    const auto key_of = [b, actor](const char* routine) {
        const std::uint32_t key = b->keys.lan_key_of_actor(actor);
        if (key == 0)
            throw std::runtime_error(std::string(routine) +
                                     ": an NPC figure without a LAN key in a network game");
        return key;
    };
    NpcNetworkHost host;
    // The host flag is read once, when the host is built; the callbacks below ask the core at the
    // time of each call.
    host.runs_here = binding.core->memory.read(kControlSessionHostByte, 1) != 0 ? 1 : 0;
    host.active_on_remote = [b, key_of] { return b->core->level_network().npc_active_on_remote(key_of("004340c0")); };
    host.activate_for_player = [b, actor] {
        // The script interface is optional in the binding, so its absence is reported when the
        // closest player is asked for, not when the host is built.
        if (b->script_npcs == nullptr)
            throw std::runtime_error("003ce850: the closest player needs the script NPC host");
        return b->script_npcs->closest_player_slot(actor);
    };
    host.deactivate_global_begin = [b, key_of] {
        b->core->npc_control().set_npc_enabled_bits(key_of("0015b220"), -1, 0);
    };
    host.deactivate_global_end = [b, actor] {
        // The frame number is taken when the callback runs, so the line shows the frame of the
        // deactivation.
        deactivate_npc_by_radius(*b, actor, b->world.frame_count());
    };
    host.radius_report = [b, actor, key_of](std::int32_t client) {
        const std::uint32_t key = key_of("00157940");
        // The client is enabled first, so the mask printed below already includes it.
        b->core->level_network().enable_npc_for_client(key, client);
        b->out << "LAN (134lt14): 0015a440 radius +c8 = 00157940(" << client << ") of +c 0x"
               << control_hex(key) << " (actor " << actor << ") at frame " << b->world.frame_count()
               << ": enabled mask 0x" << control_hex(b->core->level_network().npc_enabled_mask(key)) << "\n";
    };
    return host;
}

// Gives each authored figure its own host, bound to its actor. Without a core nothing is done,
// since npc_figure_network_host would throw.
void give_authored_network_hosts(NpcNetworkBinding& binding) {
    if (binding.core == nullptr) return;
    const auto& figures = binding.rosters.npc_figures();
    for (std::uint64_t index = 0; index < figures.size(); ++index) {
        const NpcFigure& figure = figures[index];
        // The filter has already made sure that the controller exists.
        if (binding.filter.authored(figure))
            figure.controller->set_network_host(npc_figure_network_host(binding, figure.actor));
    }
}

// Answers which actor plays in each of the four client slots. With local client 1, a remote client
// 0 in state 2 on actor 5, and a remote client 2 in state 0, the result is 5, 0, empty, empty. The
// 0 in slot 1 is a real actor index, so callers must test whether a slot is filled and not whether
// its value is zero.
std::array<std::optional<std::uint64_t>, 4> client_slot_actors(const NpcNetworkBinding& binding) {
    std::array<std::optional<std::uint64_t>, 4> slots;
    if (binding.core == nullptr) return slots;
    const std::uint16_t local = binding.core->object_manager().local_client_index();
    // Checked before the index is used; a remote client outside the four slots is merely skipped
    // below, but the local one has to fit.
    if (local >= slots.size())
        throw std::runtime_error("LAN: the local client index " + std::to_string(local) + " is outside the four slots");
    // The local player is actor 0.
    slots[local] = 0;
    for (const LanRemote& slot : binding.rosters.lan_remotes) {
        // A remote needs a figure as well as a key, because the figure supplies the actor.
        if (slot.retired || slot.key == 0 || slot.figure == nullptr || slot.client >= slots.size()) continue;
        // A joiner's player may arrive before its client is announced here.
        // An NPC handed to it then (the nearest player of a radius check or
        // a box) would have its activation dropped unsent, and no console
        // would run the NPC: the player counts once its client can be told.
        const std::uint32_t state = binding.core->memory.read(kControlClientStates + slot.client, 1);
        if (state != 1 && state != 2) continue;
        slots[slot.client] = slot.figure->actor;
    }
    return slots;
}

// Answers whether the NPC's corpse may be removed. A missing actor or controller throws, because
// neither yes nor no would be a true answer.
bool npc_key_readiness(NpcNetworkBinding& binding, std::uint32_t key) {
    std::uint64_t actor = 0;
    NpcFigure& figure = figure_for_core_question(
        binding, key, "00157a40: readiness of an NPC key with no actor here",
        "00157a40: readiness of an NPC key without the play's AI controller", actor);
    return figure.controller->corpse_removable(binding.world.actor(actor));
}

// Unlike the readiness question, a missing actor or figure simply gives false here. Only a figure
// whose controller is in remote mode is tested, and the first such figure decides.
bool npc_key_remote_node_terrain(NpcNetworkBinding& binding, std::uint32_t key) {
    const std::optional<std::uint64_t> actor = binding.keys.actor_of_lan_key(key);
    if (!actor) return false;
    const NetworkRosters::ActorEntry* entry = binding.rosters.actor_entry(*actor);
    if (entry == nullptr) return false;
    for (const std::uint64_t index : entry->figures) {
        NpcFigure& figure = binding.rosters.figure(index);
        if (figure.controller && figure.controller->remote != 0)
            return figure.controller->remote_node_test(binding.world.actor(*actor));
    }
    return false;
}

// Activates an NPC because the network asked for it. When the core has also built a remote
// controller for the key, the play's own controller is switched to remote first, so that the NPC
// does not start under the local AI.
void net_activate_npc(NpcNetworkBinding& binding, std::uint32_t key, bool built) {
    const std::optional<std::uint64_t> actor = binding.keys.actor_of_lan_key(key);
    if (!actor)
        throw std::runtime_error("001b4f40: the NetActivate of an NPC key with no actor here");
    SoloActorSimulation& simulation = binding.world.actor(*actor);
    if (built) {
        NpcFigure* last = nullptr;
        // The loop runs to the end, so the actor's last figure is taken: with figures on actors 4,
        // 6 and 4, actor 4 gives index 2. The other key questions take the first suitable figure
        // instead.
        for (std::uint64_t i = 0; i < binding.rosters.npc_figures().size(); ++i)
            if (binding.rosters.figure(i).actor == *actor) last = &binding.rosters.figure(i);
        if (last == nullptr || !last->controller)
            throw std::runtime_error(
                "001b4f40: a cNetNPC built for an NPC key without the play's AI controller");
        // The core built the remote controller in the NPC's block: a figure
        // without a link yet follows that block as after a controller swap
        // (a generator's NPC keeps the link its generator gave it).
        if (!last->controller->remote_link.aim) give_remote_link(binding, *last, key, "001b4f40");
        last->controller->run_remote_controller(simulation);
    }
    // False again, as this activation came from the network and must not start the spawn call that
    // enters the NPC there.
    simulation.activate(false);
    binding.out << "LAN (134lt7): 001b4f40: NPC +c 0x" << control_hex(key) << " (actor " << *actor
                << ") NetActivate" << (built ? " (cNetNPC built)" : "") << "\n";
}

// Takes the core and the stream instead of the binding, because the motion link that calls it can
// outlive the binding.
void activate_npc_terrain(lan::LanNetCore& core, std::ostream& out, std::uint32_t key) {
    // As with the deactivations, the number of peers told is the growth of the core's running
    // total.
    const std::uint32_t before = core.level_network().peer_activation_sends;
    core.level_network().activate_npc_for_peers(key, false);
    out << "LAN (134lt8): 00157df0 activation of +c 0x" << control_hex(key) << ": "
        << core.level_network().peer_activation_sends - before << " peer(s) sent cNetTerrainActivation(0)\n";
}

// Starts an NPC here after a peer's notice. An unknown actor throws, while an NPC that is not
// authored is activated without a change to the roster.
void activate_npc_zero(NpcNetworkBinding& binding, std::uint32_t key) {
    const std::optional<std::uint64_t> actor = binding.keys.actor_of_lan_key(key);
    if (!actor) throw std::runtime_error("001b3b60: the Activate(0) of an NPC key with no actor here");
    // The notice makes this console the NPC's owner: its network section
    // publishes what the AI does with it, which the other consoles follow.
    // A joiner maps its authored figures only once it runs or follows one.
    if (const std::optional<std::uint64_t> index = authored_figure_of_key(binding, key);
        index && !binding.rosters.figure_of_actor().contains(*actor))
        binding.rosters.map_figure_actor(*actor, *index);
    binding.world.actor(*actor).activate(false);
    binding.out << "LAN (134lt9): 001b3b60: NPC +c 0x" << lan::hex8_text(key) << " (actor " << *actor
                << ") Activate(0)\n";
}

void send_npc_skill(NpcNetworkBinding& binding, std::uint64_t actor, float skill) {
    // The core is used without a check, so this may be called only in a network game; the
    // installed sender meets that, since it is set up only with a core.
    lan::LanNetCore& core = *binding.core;
    // On a console that does not host, the call ends here without a message or a line.
    if (core.memory.read(kControlSessionHostByte, 1) == 0) return;
    const std::uint32_t key = binding.keys.lan_key_of_actor(actor);
    // An NPC without a key, or one that has no network block in the object manager, is skipped
    // quietly, so the scripts can set the skill of any NPC.
    if (key == 0 || !core.object_manager().npc_blocks.contains(key)) return;
    constexpr std::uint8_t kSkillType = 0x37;
    // The skill is sent as its float bits, so 0.5 goes out as 0x3F000000.
    core.level_network().send_npc_message(key, kSkillType, 4, std::bit_cast<std::uint32_t>(skill), 0, 0);
    binding.out << "LAN: NPC skill type 0x37 key 0x" << lan::hex8_text(key) << " skill " << skill << "\n";
}

// Lets the script interface send Follow messages. The identifiers and the actor states are kept by
// address, so both must outlive the installed sender.
void install_npc_follow_sender(NpcNetworkBinding& binding, const std::vector<std::uint32_t>& ids,
                               const LanActorStates& states) {
    if (binding.core == nullptr || binding.script_npcs == nullptr) return;
    NpcNetworkBinding* b = &binding;
    // The callback shares ownership of the senders, since they have to remain after this function
    // returns.
    const auto senders =
        std::make_shared<NpcMessageSenders>(NpcMessageSenders{binding.core, &binding.keys, &states, &ids, &binding.out});
    ActorWorldScriptNpcs::FollowSend follow;
    follow.send = [b, senders](std::uint64_t actor, std::optional<std::uint32_t> target, float first, float second,
                               bool remote) {
        b->core->run_load_transaction([&] { send_npc_follow(*senders, actor, target, first, second, remote); });
    };
    // The host flag is fixed at installation and is not read again by the sender.
    follow.hosting = binding.core->memory.read(kControlSessionHostByte, 1) != 0 ? 1 : 0;
    binding.script_npcs->set_follow(std::move(follow));
}

// Installs what the scripts and the object manager need for NPC activation and script sends. The
// presence callback needs only the core; the rest is set only when the binding has a script
// interface.
void install_npc_activation_network_hooks(NpcNetworkBinding& binding) {
    if (binding.core == nullptr) return;
    NpcNetworkBinding* b = &binding;
    // Both flags are read once and reduced to 0 or 1, so later changes of the bytes do not reach
    // the script interface.
    const std::uint8_t network_game = binding.core->memory.read(kControlNetworkGameByte, 1) != 0 ? 1 : 0;
    const std::uint8_t hosting = binding.core->memory.read(kControlSessionHostByte, 1) != 0 ? 1 : 0;
    binding.core->object_manager().spawned_presence = [b](std::uint32_t key, std::uint64_t object) {
        for (const auto& [actor, record] : b->rosters.spawned_npcs()) {
            // The key and the console object must both match, so a record that shares the key but
            // belongs to another object does not answer for this one.
            if (record.key != key || record.console_object != object) continue;
            // A spawned NPC is present only while its actor is neither deleted nor barred from
            // traversal. An object with no spawned record is reported as present below.
            return !b->world.deleted(actor) && b->world.traversable(actor);
        }
        return true;
    };
    if (ActorWorldScriptNpcs* npcs = binding.script_npcs) {
        npcs->network_key_of = [b](std::uint64_t actor) { return b->keys.lan_key_of_actor(actor); };
        // An actor without a LAN key has no network object to carry it.
        npcs->network_state_word = [b](std::uint64_t actor, std::int32_t value) {
            const std::uint32_t key = b->keys.lan_key_of_actor(actor);
            if (key == 0) return;
            // The word holds 16 bits, so the value is cut to its low half: 0x12345 is stored as
            // 0x2345, and -1 as 0xFFFF.
            b->core->run_load_transaction(
                [&] { b->core->engine_objects().set_character_word_30(key, static_cast<std::uint16_t>(value)); });
        };
        npcs->state_network = network_game;
        npcs->network_game = network_game;
        npcs->hosting = hosting;
        // What the scripts change of an NPC that other consoles show goes to
        // them under its key; each send runs in a load transaction, as the
        // scripts' calls may come while the level loads.
        const auto senders =
            std::make_shared<NpcMessageSenders>(NpcMessageSenders{binding.core, &binding.keys, nullptr, nullptr,
                                                                  &binding.out});
        // These senders carry no actor states and no object identifiers, because only Follow looks
        // up a target; its own set is made in install_npc_follow_sender.
        npcs->state_sender = [b, senders](std::uint64_t actor, std::uint8_t type, std::uint32_t value) {
            b->core->run_load_transaction([&] { send_script_npc_state(*senders, actor, type, value); });
        };
        npcs->npc_message_sender = [b, senders](std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                                                std::uint32_t word) {
            b->core->run_load_transaction([&] { send_npc_method(*senders, actor, type, routing, word); });
        };
        npcs->path_sender = [b, senders](std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                                         std::uint32_t first, std::uint32_t second) {
            b->core->run_load_transaction(
                [&] { send_npc_owner_method(*senders, actor, type, routing, first, second); });
        };
        npcs->look_sender = [b, senders](std::uint64_t actor, std::uint8_t type, std::uint8_t routing,
                                         std::uint32_t target, std::uint32_t duration_bits, std::uint32_t priority) {
            b->core->run_load_transaction(
                [&] { send_npc_look(*senders, actor, type, routing, target, duration_bits, priority); });
        };
        // The session host tells the others each skill its scripts give an
        // NPC they all know (type 0x37); a joiner's scripts set only its own.
        npcs->set_skill_sender([b](std::uint64_t actor, float skill) {
            b->core->run_load_transaction([&] { send_npc_skill(*b, actor, skill); });
        });
    }
}

namespace {

// The script NPC interface's network link of the hotbox messages: a remote
// occupant's owner (the NetMap owner of its key, 003fb340), the host flag,
// EnableMsg and DisableMsg through the core, and the owner of each client
// slot's player.
ActorWorldScriptNpcs::LinkNet npc_link_net(NpcNetworkBinding& binding) {
    // One prelogic host is made here and shared by the two owner lookups below, which keep it
    // alive after this function returns.
    NpcNetworkBinding* b = &binding;
    const auto prelogic =
        std::make_shared<GeneratorNetPrelogicHost>(binding.core->level_network().generator_prelogic_host(
            [b](std::uint32_t actor) { return b->keys.lan_key_of_actor(actor); }));
    ActorWorldScriptNpcs::LinkNet link;
    link.activate_link = [b, prelogic](std::optional<std::uint32_t> key) {
        // Without a key the question is about the local player, whose key is fetched at the time
        // of the call.
        return prelogic->owner_3fb340(key.value_or(b->core->object_manager().local_player_key()));
    };
    link.hosting = binding.core->memory.read(kControlSessionHostByte, 1) != 0 ? 1 : 0;
    // The hotbox requests run in a load transaction, as the scripts' do.
    link.activate_global = [b](std::uint64_t actor, std::int32_t player) {
        b->core->run_load_transaction([&] { enable_npc_for_player(*b, actor, player); });
    };
    link.deactivate_request = [b](std::uint64_t actor, std::int32_t client) {
        // The transaction's function returns nothing here, so the answer is carried out through a
        // local variable.
        bool none_left = false;
        b->core->run_load_transaction(
            [&] { none_left = disable_npc_for_client(*b, actor, client); });
        return none_left;
    };
    link.slot_owner = [b, prelogic](std::int32_t slot) -> std::optional<std::int32_t> {
        const std::uint32_t words[] = {static_cast<std::uint32_t>(slot)};
        // The core's routine takes the slot as its single argument word and answers with the
        // address of the player's object, or 0 for an empty slot. The zero test must come before
        // the read, as the key is taken from the word at offset 0x0C of that object.
        const std::uint32_t player = b->core->call(b->core->memory, 0x003FB8D0, words);
        if (player == 0) return std::nullopt;
        return prelogic->owner_3fb340(b->core->memory.read(player + 0x0C, 4));
    };
    return link;
}

}  // namespace

// Puts the answers to the core's NPC questions and notices in place, then the script interface's
// network calls if there is one. The binding is captured by pointer throughout, so it has to
// outlive the hooks.
void install_npc_control_network_hooks(NpcNetworkBinding& binding) {
    if (binding.core == nullptr) return;
    NpcNetworkBinding* b = &binding;
    binding.core->npc_control().npc_readiness = [b](std::uint32_t key) { return npc_key_readiness(*b, key); };
    binding.core->npc_control().npc_node_terrain = [b](std::uint32_t key) {
        return npc_key_remote_node_terrain(*b, key);
    };
    binding.core->level_network().net_activate_hook = [b](std::uint32_t key, bool built) {
        net_activate_npc(*b, key, built);
    };
    binding.core->npc_transfer().activate_zero_hook = [b](std::uint32_t key) { activate_npc_zero(*b, key); };
    // Both authored switches end in the same controller work: this one on the core's decision, the
    // named receiver below on another client's announcement.
    binding.core->npc_transfer().authored_npc_swap_hook = [b](const lan::NpcControl& control) {
        swap_authored_npc_controller(*b, control);
    };
    binding.core->humans().named_npc_receiver = [b](const lan::RemoteNamedNpc& named) {
        return receive_named_npc(*b, named);
    };
    if (ActorWorldScriptNpcs* npcs = binding.script_npcs) {
        npcs->deactivate_global = [b](std::uint64_t actor) { deactivate_npc_global_request(*b, actor); };
        // The slots are worked out at each call, so a joiner counts as soon as its client state
        // allows it.
        npcs->network_players = [b] { return client_slot_actors(*b); };
        npcs->owner_slot_of_npc = [b](std::uint32_t key) { return b->core->npc_transfer().npc_info_owner(key); };
        npcs->deactivate_local = [b](std::uint64_t actor, std::int32_t client) {
            bool none_left = false;
            // The transaction is opened here because the function called inside goes straight to
            // the core.
            b->core->run_load_transaction([&] { none_left = receive_npc_deactivation_request(*b, actor, client); });
            return none_left;
        };
        // npc_link_net uses the core at once, which the check at the top of this function allows.
        npcs->set_link_net(npc_link_net(binding));
    }
}

// Brings each authored figure into the network at level start and then hands it to `then`. The
// callback can rely on the figure's stable key, spawn callback and motion link, which are set just
// before it runs if there is a core.
void enter_authored_figures(NpcNetworkBinding& binding, bool host,
                            const std::function<void(const NpcFigure&)>& then) {
    const auto& figures = binding.rosters.npc_figures();
    for (std::uint64_t index = 0; index < figures.size(); ++index) {
        const NpcFigure& figure = figures[index];
        if (!binding.filter.authored(figure)) continue;
        if (host) {
            // The host runs its authored NPCs, so it maps their actors now, but keeps a mapping
            // that is already there. With two authored figures on one actor, the first one stays.
            if (!binding.rosters.figure_of_actor().contains(figure.actor))
                binding.rosters.map_figure_actor(figure.actor, index);
        } else {
            // A joiner only notes the key; the actor is mapped later, by a controller swap, a
            // named announcement or an Activate(0).
            binding.rosters.authored_npc_keys.insert(figure.key);
        }
        assign_authored_npc_stable_key(binding, figure);
        then(figure);
    }
}

// Ties an authored NPC's actor to the key that all consoles use for it, by giving the actor its
// spawn callback and the controller its outgoing motion link.
void assign_authored_npc_stable_key(NpcNetworkBinding& binding, const NpcFigure& figure) {
    if (binding.core == nullptr) return;
    // Each actor is bound once, so a second call for it changes nothing and the first key stays.
    // The core is checked earlier, so a call without one does not use up the actor's turn.
    if (!binding.bound_actors.insert(figure.actor).second) return;
    lan::LanNetCore* core = binding.core;
    const std::uint32_t key = figure.key;
    // The NPC enters the network as the last step of an activation that asks
    // for it (activate(true)); an Activate(0) from a peer's notice runs the
    // spawn call itself. It takes the activation callback, so the combat
    // session's own activation hook (the secondary reset) stays in place.
    binding.world.actor(figure.actor).set_activation_callback([core, key] {
        core->run_load_transaction([core, key] { core->npc_transfer().call_npc_spawn_virtual(key); });
    });
    // What the AI does with the NPC while this console runs it goes to the
    // NPC's network record, which the consoles that follow it read. The
    // controller outlives the binding: the link holds the core and the
    // level's output only.
    std::ostream* out = &binding.out;
    NpcNetMotionLink motion;
    motion.position = [core, key](bool grounded, const std::array<float, 4>& position) {
        // The grounded flag is passed on as 1 or 0 along with the position.
        core->run_load_transaction(
            [&] { forward_npc_figure_vector(*core, key, grounded ? 1 : 0, position); });
    };
    motion.travel_speed = [core, key](float speed) {
        core->run_load_transaction([&] { core->level_network().set_npc_net_float_3c(key, speed); });
    };
    motion.heading = [core, key](float heading) {
        core->run_load_transaction([&] { core->level_network().set_npc_net_float_40(key, heading); });
    };
    motion.activated = [core, out, key] {
        // When the AI activates the NPC, the peers are told to activate its terrain; the line goes
        // to the stream captured above.
        core->run_load_transaction([&] { activate_npc_terrain(*core, *out, key); });
    };
    motion.route = [core, key](const NpcNetPath& path) {
        core->run_load_transaction([&] { send_npc_net_path(*core, key, path); });
    };
    // A figure without a controller still gets its spawn callback and its line, but no motion
    // link, as no AI moves it here.
    if (figure.controller) figure.controller->set_net_motion_link(std::move(motion));
    binding.out << "LAN (132ln5h15): authored " << figure.name << " uses stable key 0x"
                << lan::hex8_text(key) << " on actor " << figure.actor << "\n";
}

}  // namespace tovik::play::netbind
