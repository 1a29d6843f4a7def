/*
 * Gives each remote client's proxy figure a slot in the network rosters and builds the table of
 * callables through which the remote-human binding acts on actors. add_remote_human_slots runs
 * once at level setup; the callables of remote_human_world hold pointers to the world, the core
 * and the proxy list, so a later call sees their current state. The proxy list is the shared link:
 * placement looks a controller up in it by actor, a returning human's figure is appended to it,
 * and a rebuilt look replaces the controller in it. An operation whose source is missing is either
 * left empty or throws when it is called.
 */
#include "remote_human_world.h"

#include <stdexcept>
#include <string>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "network_block_state.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "physical_state.h"
#include "play_binding_templates.h"
#include "solo_actor_simulation.h"
#include "world_los.h"
#include "lan_net_humans.h"
#include "lan_net_object_manager.h"

namespace tovik::play::netbind {
namespace {

// The line check's flags: the world's solid geometry, not the actors.
constexpr std::uint32_t kLocomotionLineFlags = 0x400;
// A placed human stands still for an hour unless the network moves it.
constexpr std::int32_t kPlacedStopPriority = 100;
constexpr float kPlacedStopSeconds = 3600.0f;
// The status bits 0x30 of the status record's byte 4 (the low byte of its
// action mask) keep a line check from placing the actor.
constexpr std::uint32_t kUncheckableStatus = 0x30;

// Placement goes on to use the controller of what this finds, so an unknown actor throws instead
// of answering null. The reference points into the vector: do not hold it across a push_back,
// which may move the elements.
const RemoteHumanProxy& proxy_of(const std::vector<RemoteHumanProxy>& proxies,
                                 std::uint64_t actor) {
    for (const RemoteHumanProxy& proxy : proxies)
        if (proxy.actor == actor) return proxy;
    throw std::runtime_error("LAN: actor " + std::to_string(actor) +
                             " is no remote human's proxy figure");
}

// Builds identity rotation rows with the position as the fourth row, so {10, 20, 3, w} gives a
// last row of {10, 20, 3, 1}: the incoming fourth component is dropped. No heading is carried;
// that has to come through set_placement.
ActorTeleportTarget placement_at(const Point4& position) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {position[0], position[1], position[2], 1}}};
}

// A retired or departed human's figure leaves the traversal for good.
void leave_traversal(ActorWorld& world, std::uint64_t actor) {
    // The actor is taken out and switched off here but still exists. Deleting it is the separate
    // delete_actor operation, which the binding calls once the network object goes too.
    world.remove(actor);
    world.deactivate(actor, true);
}

// A slot's figure stands in for its client's player: team 0, not
// controlled, in agent slot (slot position + 1).
void stand_in_for_player(ActorWorld& world, NpcAiController& controller, std::uint64_t actor,
                         std::size_t slot) {
    set_team(controller.component, 0);
    controller.set_player_standin(true);
    world.actor(actor).set_controlled(0);
    // Agent slot 0 is left to the local player, so proxy 0 takes agent slot 1 and proxy 2 takes
    // agent slot 3. lan_agent_objects applies the same shift when it reads the slots.
    world.set_agent_slot(static_cast<int>(slot + 1), actor);
}

}  // namespace

void add_remote_human_slots(NetworkRosters& rosters, ActorWorld& world,
                            const std::vector<RemoteHumanProxy>& proxies) {
    // A second call would append more slots for the same clients, and the binding's search by
    // client stops at the first match, so the later ones would not be found.
    if (!rosters.lan_remotes.empty())
        throw std::logic_error("LAN: the remote human slots are made once, at the level setup");
    rosters.lan_remotes.reserve(proxies.size());
    for (std::size_t slot = 0; slot < proxies.size(); ++slot) {
        const RemoteHumanProxy& proxy = proxies[slot];
        if (proxy.controller == nullptr)
            throw std::invalid_argument("LAN: the remote human figure of client " +
                                        std::to_string(proxy.client) + " has no AI controller");
        NpcFigure figure;
        figure.record_id = proxy.record_id;
        figure.name = "LAN remote human record " + std::to_string(proxy.record_id);
        figure.key = proxy.script_key;
        figure.actor = proxy.actor;
        const std::uint64_t index = rosters.add_figure(std::move(figure));
        // The slot gets no key here. Until activate_remote_human gives it one, lan_agent_objects
        // treats its human as not arrived.
        LanRemote remote;
        // The slot keeps this pointer while more figures are added, in this loop and later for
        // returning humans, so it relies on the rosters not moving a figure once it is in.
        remote.figure = &rosters.figure(index);
        remote.client = proxy.client;
        rosters.lan_remotes.push_back(std::move(remote));
        stand_in_for_player(world, *proxy.controller, proxy.actor, slot);
    }
}

std::array<std::optional<std::int32_t>, 4> lan_agent_objects(
    std::int32_t player_object, const NetworkRosters& rosters,
    const std::function<std::optional<std::int32_t>(std::uint64_t actor)>& object_of_actor) {
    std::array<std::optional<std::int32_t>, 4> objects{};
    objects[0] = player_object;
    // Entry 0 is taken by the player, so the second bound lets slots 0 to 2 fill entries 1 to 3
    // and ignores further ones.
    for (std::size_t slot = 0; slot < rosters.lan_remotes.size() && slot + 1 < objects.size(); ++slot) {
        const LanRemote& remote = rosters.lan_remotes[slot];
        // A skipped slot leaves its entry empty and does not shift the later ones down. With slot
        // 0 retired and slot 1 live the answer is player, empty, object of slot 1, empty.
        if (remote.figure == nullptr || remote.key == 0 || remote.retired || !object_of_actor) continue;
        objects[slot + 1] = object_of_actor(remote.figure->actor);
    }
    return objects;
}

RemoteHumanWorld remote_human_world(const RemoteHumanWorldSources& sources) {
    // The callables below capture pointers and copies, not `sources` itself, so the struct may go
    // after this call while the objects it refers to must stay.
    ActorWorld* world = &sources.world;
    lan::LanNetCore* core = &sources.core;
    std::vector<RemoteHumanProxy>* proxies = &sources.proxies;
    const std::uint64_t player = sources.player;
    ActorWorldScriptNpcs* script_npcs = sources.script_npcs;
    const NpcLosWorld* los = sources.los;
    const std::function<MissionScriptHost*()> scripts = sources.scripts;

    RemoteHumanWorld w;
    w.actor_count = [world] { return world->size(); };
    w.world_key = [world](std::uint64_t actor) { return world->key(actor); };
    w.removal_requested = [world](std::uint64_t actor) { return world->removal_requested(actor); };
    w.retire_actor = [world](std::uint64_t actor) { leave_traversal(*world, actor); };
    // A departure and a replacement by a new incarnation end the same way for the actor; what
    // differs is the binding's bookkeeping around the two calls.
    w.remove_remote_human = [world](std::uint64_t actor) { leave_traversal(*world, actor); };
    w.delete_actor = [world](std::uint64_t actor) { world->delete_actor(actor); };
    // Without the script NPCs this operation stays empty. activate_remote_human tests for that and
    // logs that there is no figure to place, so nothing throws.
    if (script_npcs != nullptr) {
        w.place_remote_human = [world, core, proxies, player, script_npcs, scripts](
                                   std::uint64_t actor, std::uint32_t key, std::uint64_t token,
                                   const Point4& position, std::int32_t hit_points) {
            const RemoteHumanProxy& proxy = proxy_of(*proxies, actor);
            SoloActorSimulation& sim = world->actor(actor);
            const ActorTeleportTarget placement = placement_at(position);
            // The health reset takes the matrix as one flat array in row order: row r, column c
            // goes to index r * 4 + c, so the position lands in elements 12 to 14.
            Matrix16 spawn{};
            for (std::size_t r = 0; r < 4; ++r)
                for (std::size_t c = 0; c < 4; ++c) spawn[r * 4 + c] = placement[r][c];
            sim.reset_health_and_checkpoint(spawn, hit_points);
            MissionScriptHost* host = scripts ? scripts() : nullptr;
            // The token is captured by value, so this binding keeps answering with the incarnation
            // the placement was made for, even after the client has come back under another one.
            if (host != nullptr)
                bind_network_visibility(sim, *core, *host, key, core->object_manager().human_block_of_key(key),
                                        [token] { return token; });
            // Still until the first locomotion record moves it.
            sim.set_network_motion({0.0f, 0.0f, 0.0f, 0.0f});
            if (host != nullptr)
                bind_actor_script_target(sim, *proxy.controller, *host, key, false);
            // Copies the local player's invulnerability as it stands at this moment; a later
            // change of the player's is not followed here.
            sim.set_invulnerable(world->actor(player).health().invulnerable);
            // The test keeps a repeated placement of a figure that is already enabled from
            // activating it a second time.
            if (!sim.enabled()) script_npcs->activate_actor(proxy.script_key);
            // The record carries no appearance block: the figure keeps the
            // player's parts and is placed where the human stands.
            sim.teleport(static_cast<std::uint32_t>(ActorTeleportMode::PlaceAndOrient), placement);
            proxy.controller->reset_path_distance();
            proxy.controller->script_stop_movement(sim, kPlacedStopPriority, kPlacedStopSeconds);
        };
    }
    // Record, tuning, the old actor's removal, the builder and the slot's place are all checked
    // before anything is built, so a refusal up to there leaves rosters, proxies and script
    // entries as they were. The slot arrives const: the answer is the new figure's roster index,
    // and activate_remote_human points the slot at it.
    w.rebuild_returning_human =
        [world, proxies, script_npcs, scripts, out = &sources.out,
         roster_lists = sources.roster_lists, navigation = sources.navigation_tuning,
         rosters = sources.rosters, build = sources.build_returning_human,
         hooks = sources.figure_created](const LanRemote& slot, std::uint32_t frame,
                                         const Point4& position) -> std::uint64_t {
        if (slot.figure == nullptr)
            throw std::logic_error("LAN: a returning human's slot of client " +
                                   std::to_string(slot.client) + " has no old figure");
        if (!roster_lists || !roster_lists(slot.figure->record_id))
            throw std::runtime_error(
                "002c6b70 -> 001b8130: the returning human's figure has no roster record");
        if (!navigation)
            throw std::runtime_error(
                "002c6b70 -> 001b8130: the returning human's actor needs --navigation-tuning");
        // Two figures in the traversal would otherwise share one script key and one agent slot.
        // activate_remote_human retires the old figure first, or finds the slot already retired by
        // a departure.
        if (!world->removal_requested(slot.figure->actor))
            throw std::runtime_error(
                "002c6b70: the returning human's old figure is still in the traversal");
        const std::uint64_t record = slot.figure->record_id;
        const std::uint32_t key = slot.figure->key;
        const std::uint64_t old_actor = slot.figure->actor;
        if (rosters == nullptr || !build)
            throw std::runtime_error(
                "LAN: the returning human's new figure (001b8130: its body from population "
                "record " +
                std::to_string(record) +
                ", its controller and its actor) has no figure builder in this level");
        // The slot's place is worked out from its address, so the caller must pass the element of
        // lan_remotes itself and not a copy. Place 1 leads to agent slot 2, the same one the old
        // figure had.
        const auto place = static_cast<std::size_t>(&slot - rosters->lan_remotes.data());
        if (place >= rosters->lan_remotes.size())
            throw std::logic_error("LAN: a returning human's slot is not one of the rosters'");

        const std::string name =
            "LAN remote human record " + std::to_string(record) + " (joined again)";
        const ReturningHumanBody body = build(record, key, name, position);
        if (body.controller == nullptr)
            throw std::logic_error("LAN: the returning human's new figure has no AI controller");
        NpcFigure figure;
        figure.record_id = record;
        figure.name = name;
        figure.key = key;
        // The level keeps the controller with the figure's body for the
        // world's life.
        figure.controller = lent_controller(body.controller);
        figure.actor = body.actor;
        // Neither the old figure nor its proxy entry is taken out here, so two entries can carry
        // the same key. The proxy searches in this file match on the actor, which tells them
        // apart.
        const std::uint64_t index = rosters->add_figure(std::move(figure));
        // The later placements and held items find its controller.
        proxies->push_back({slot.client, record, key, body.actor, body.controller});
        for (const auto& hook : hooks)
            if (hook) hook(key, body.actor);
        stand_in_for_player(*world, *body.controller, body.actor, place);
        if (script_npcs != nullptr) {
            // Both script tables are keyed by the script key, which the old actor's entry still
            // holds, so that entry is taken out before the new actor is entered. The mission
            // scripts below follow the same order.
            script_npcs->remove(key);
            script_npcs->add(key, body.actor, *body.controller);
        }
        if (MissionScriptHost* host = scripts ? scripts() : nullptr) {
            host->delete_spawned_npc(key);
            host->add_spawned_npc(key, static_cast<std::uint32_t>(body.actor));
        }
        *out << "LAN (134lt5): 002c6b70 -> 001b8130 for a returning client: " << name << " (" << key
             << ") constructed as actor " << body.actor << " (the leaver's actor " << old_actor
             << " stays out of the traversal) at frame " << frame;
        return index;
    };
    // The actor number survives the rebuild but its controller is a new object, so the pointers
    // held in the proxies and the roster figures are replaced afterwards. A missing builder raises
    // a runtime_error, which apply_remote_appearance catches to keep the old look; the logic_error
    // for a null controller passes through it.
    w.rebuild_remote_look = [proxies, rosters = sources.rosters, look = sources.remote_look](
                                std::uint64_t actor, std::uint32_t key,
                                const AppearanceManifest& manifest, std::string_view why,
                                const Point4& position) {
        RemoteLook* lent = look ? look() : nullptr;
        RemoteLookBuilder* build = lent != nullptr ? &lent->build : nullptr;
        if (build == nullptr || !*build)
            throw std::runtime_error(
                "LAN: the other console's look (002c6b70 -> 001b8130) needs the level's figure "
                "builders and NPC reset, which this level does not have");
        NpcAiController* controller = (*build)(actor, key, manifest, why, position);
        if (controller == nullptr)
            throw std::logic_error("LAN: the rebuilt figure of actor " + std::to_string(actor) +
                                   " has no AI controller");
        // The later placements, held items and script targets find the new
        // controller.
        for (RemoteHumanProxy& proxy : *proxies)
            if (proxy.actor == actor) proxy.controller = controller;
        if (rosters != nullptr)
            for (std::uint64_t i = 0; i < rosters->npc_figures().size(); ++i) {
                NpcFigure& figure = rosters->figure(i);
                // Only a figure that already holds a controller gets the new one. The figures made
                // by add_remote_human_slots were entered without any and stay that way.
                if (figure.actor == actor && figure.controller)
                    figure.controller = lent_controller(controller);
            }
    };
    // Null when the level lends no look or either name test is missing; the caller then checks the
    // look against the part cache's names. The pointer reaches into the lent object, so use it at
    // once and ask again next time.
    w.look_names = [look = sources.remote_look]() -> const RemoteLookNames* {
        RemoteLook* lent = look ? look() : nullptr;
        if (lent == nullptr || !lent->names.part || !lent->names.texture) return nullptr;
        return &lent->names;
    };
    w.root_position = [world](std::uint64_t actor) {
        return world->actor(actor).root_matrix().position;
    };
    w.network_stamp = [world](std::uint64_t actor) { return world->actor(actor).network_stamp(); };
    w.placement_checkable = [world](std::uint64_t actor) {
        SoloActorSimulation& sim = world->actor(actor);
        // A hidden actor can still be checked while its physical mode is 0; a visible one goes on
        // to the status test in any mode.
        if (sim.hidden() != 0 && sim.physical_state().mode != 0) return false;
        // Either bit alone is enough to refuse: a mask of 0x10 or 0x20 answers false, while 0x0F
        // answers true.
        return (sim.status_record().action_mask & kUncheckableStatus) == 0;
    };
    // `along` is a displacement from `from`, not an end point, which is why it goes into the
    // request's delta unchanged.
    w.line_blocked = [world, los](std::uint64_t actor, const Point4& from, const Point4& along) {
        if (los == nullptr)
            throw std::runtime_error(
                "LAN: the remote human's locomotion line check needs the world line-of-sight "
                "query, "
                "which this level does not lend the network");
        LosServiceRequest request;
        request.from = {from[0], from[1], from[2], from[3]};
        request.delta = {along[0], along[1], along[2], along[3]};
        // The line starts at the figure itself, so its own handle is excluded from what the line
        // may hit.
        request.exclusions = {world->actor(actor).handle(), 0};
        request.flags = kLocomotionLineFlags;
        return answer_los_request(*los, request).hit != 0;
    };
    // Answers whether the teleport reported itself done, which the caller puts in its log line.
    // The figure lands with identity orientation, so its heading has to be set separately.
    w.teleport = [world](std::uint64_t actor, const Point4& target) {
        return world->actor(actor)
                   .teleport(static_cast<std::uint32_t>(ActorTeleportMode::PlaceAndOrient),
                             placement_at(target))
                   .done != 0;
    };
    w.set_placement = [world](std::uint64_t actor, const Point4& target, float heading) {
        world->actor(actor).set_placement(target, heading, 1.0f);
    };
    w.set_network_motion = [world](std::uint64_t actor, const Point4& motion) {
        world->actor(actor).set_network_motion(motion);
    };
    w.set_remote_plane = [world](std::uint64_t actor, const Point4& plane) {
        world->actor(actor).set_remote_plane(plane);
    };
    w.apply_network_stamp = [world](std::uint64_t actor, std::uint32_t stamp) {
        world->actor(actor).apply_network_stamp(stamp);
    };
    w.apply_frame_state = [world](std::uint64_t actor,
                                  const lan::RemoteHumanFrameState& state) {
        follow_network_block(world->actor(actor), state);
    };
    w.receive_death_action = [world](std::uint64_t actor, std::uint32_t code) {
        world->actor(actor).receive_death_action(code);
    };
    // A basic character action another console sent is handled at once,
    // as a kind-1 message of the actor's own.
    w.receive_basic_action = [world](std::uint64_t actor, std::uint8_t action) {
        world->actor(actor).perform_basic_message(action);
    };
    w.receive_respawn = [world](std::uint64_t actor, std::uint32_t value) {
        world->actor(actor).receive_respawn(value);
    };
    // The receiver's block follows the actor: the respawn value, its hit
    // points, the byte after its invulnerable one and its network state.
    w.apply_queued_death_state = [world, core](const lan::QueuedActorTarget& receiver,
                                               std::uint32_t value, std::uint64_t actor) {
        // The binding calls this right after receive_respawn on the same actor, so the values
        // written to the block are those the respawn left behind.
        SoloActorSimulation& a = world->actor(actor);
        core->humans().apply_queued_death_state(receiver, static_cast<std::int32_t>(value), a.health().hit_points,
                                       a.health().knocked_out, a.network_state_byte());
    };
    w.post_script_message = [world](std::uint64_t actor, std::uint8_t type, std::uint8_t value) {
        world->actor(actor).post_script_message(type, value, 1);
    };
    // Another console's scripts switched this console's player's super jump
    // or body toss, or limited the NPCs active around it: the same switches
    // this console's own scripts make.
    w.set_super_jump = [world](std::uint64_t actor, bool on) {
        world->actor(actor).queue_super_jump_flag(on ? 1 : 0);
    };
    w.receive_body_toss = [world](std::uint64_t actor, bool on) {
        world->actor(actor).set_body_toss(on ? 1 : 0);
    };
    // With no script source the operation stays empty, and the binding then raises the same
    // sentence as the null-host case below.
    if (scripts)
        w.set_max_active_npcs = [scripts](std::uint32_t count) {
            MissionScriptHost* host = scripts();
            if (host == nullptr)
                throw std::runtime_error("00177380: local player has no script controller state");
            host->max_active_npcs = static_cast<std::int32_t>(count);
        };
    return w;
}

// Unlike proxy_of this accepts an actor that is no proxy. Look the controller up each time:
// rebuild_remote_look replaces the pointer in the list, but not a copy a caller has kept.
NpcAiController* remote_human_controller(const std::vector<RemoteHumanProxy>& proxies,
                                         std::uint64_t actor) {
    for (const RemoteHumanProxy& proxy : proxies)
        if (proxy.actor == actor) return proxy.controller;
    return nullptr;
}

}  // namespace tovik::play::netbind
