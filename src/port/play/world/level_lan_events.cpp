#include "level_lan_events.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_script_npcs.h"
#include "body_change_pump.h"
#include "combat_play.h"
#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "level_shatter.h"
#include "level_world_pump.h"
#include "network_event_step.h"
#include "population.h"
#include "scripted_effects.h"
#include "simulation_script_world.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_world_receives.h"

namespace tovik::play {

LevelLanEventBinding::LevelLanEventBinding(NetworkEventStep& step,
                                           const LevelLanEventServices& services)
    : step_(step) {
    const Population* population = services.population;
    step.has_glass = [population](std::uint32_t glass) {
        if (population == nullptr) return false;
        return std::ranges::any_of(population->objects, [glass](const PopulationObject& object) {
            return object.id == glass;
        });
    };
    if (CombatPlaySession* combat = services.combat) {
        step.kill_statistics = [combat](std::uint64_t actor, std::uint8_t type,
                                        std::uint8_t category) {
            return combat->apply_remote_kill_statistics(actor, type, category);
        };
    }
    // The level's shatter needs no combat here, so a window another console
    // broke breaks in a level without --combat too. It breaks here only: the
    // script world's shatter would announce it to every client again.
    if (LevelShatter* shatter = services.shatter) {
        step.shatter = [shatter](std::uint32_t glass, const std::array<float, 4>& transform) {
            shatter_population_gob(shatter->effects, glass,
                                   {transform[0], transform[1], transform[2], transform[3]});
        };
    }
}

LevelLanEventBinding::~LevelLanEventBinding() {
    step_.has_glass = {};
    step_.kill_statistics = {};
    step_.shatter = {};
}

LanShatterAnnouncement::LanShatterAnnouncement(SimulationScriptWorld& world, lan::LanNetCore& core,
                                               std::ostream& out)
    : world_(world) {
    world.shatter_notice_handler = [&world, &core, &out](std::uint32_t glass, std::uint32_t other,
                                                         bool other_is_player) {
        const std::uint32_t destroyer = other_is_player ? core.object_manager().local_player_key() : other;
        core.level_network().send_shatter(glass, destroyer);
        out << "LAN (134lt18): 00230de0 cNetShatterMsg glass " << glass << " destroyer 0x"
            << lan::hex8_text(destroyer) << " to every client at frame " << world.frame << "\n";
    };
}

LanShatterAnnouncement::~LanShatterAnnouncement() {
    world_.shatter_notice_handler = {};
}

LanPathTriggerAnnouncement::LanPathTriggerAnnouncement(
    SimulationScriptWorld& world, lan::LanNetCore& core,
    std::function<void(std::function<void()>)> run_or_defer, std::ostream& out)
    : world_(world) {
    if (!run_or_defer)
        throw std::logic_error(
            "The LAN pathed-object trigger announcement needs the run-or-defer queue");
    // Every client's copy (the recipient mask's own every-client form); the
    // trigger travels in the message's 16-bit event word.
    constexpr std::uint32_t kEveryClient = 0x1FFFF;
    world.path_trigger_notice_handler = [&core, &out, run_or_defer = std::move(run_or_defer)](
                                            std::uint32_t object, std::uint32_t trigger,
                                            std::uint32_t word_28, std::uint32_t extra,
                                            std::uint32_t agent) {
        run_or_defer([&core, &out, object, trigger, word_28, extra, agent] {
            core.world_receives().send_gobj_trigger_event(object, static_cast<std::uint16_t>(trigger & 0xFFFFu),
                                         word_28, extra, agent, kEveryClient);
            out << "LAN (133lt4): Trigger(PathedGOBJ) 00211350's GOBJTriggerEventMsg to " << object
                << " sent to every client (byte +20 5)\n";
        });
        return true;
    };
}

LanPathTriggerAnnouncement::~LanPathTriggerAnnouncement() {
    world_.path_trigger_notice_handler = {};
}

LanPlayerBodySwitches::LanPlayerBodySwitches(SimulationScriptWorld& world, LevelBodyChanges& bodies)
    : world_(world) {
    world.player_body_switch_handler = [&bodies](bool restore, std::uint32_t other) {
        bodies.queue_player_body(restore, other);
        return true;
    };
}

LanPlayerBodySwitches::~LanPlayerBodySwitches() {
    world_.player_body_switch_handler = {};
}

LanWorldMessages::LanWorldMessages(SimulationScriptWorld* world,
                                   const LanWorldMessageServices& services)
    : world_(world), rosters_(services.rosters), actor_world_(services.actors) {
    if (actor_world_ != nullptr) {
        ActorWorld* actors = actor_world_;
        // What the interact triggers do to an actor (a remote player's
        // among them) is what they do in the level's own pump.
        actors_ = level_world_actors(*actors);
        actors_.traversable = [actors](std::uint64_t actor) { return actors->traversable(actor); };
        actors_.add_checkpoint = [actors](std::uint64_t actor,
                                          const MissionScriptHost::NodePose& pose,
                                          const std::string& name) {
            actors->actor(actor).add_checkpoint(pose.x, pose.y, pose.z, pose.yaw, name);
        };
        actors_.queue_notice = [actors](std::uint64_t actor, std::optional<std::uint32_t> stamp) {
            actors->actor(actor).queue_notice(stamp);
        };
        actors_.queue_box_message = [actors](std::uint64_t actor, std::uint64_t box,
                                             std::uint8_t action, std::uint32_t occupant) {
            actors->actor(actor).receive_remote_hotbox(box, action, occupant);
        };
        actors_.send_trigger = [actors](std::uint64_t actor, const HotboxTrigger& trigger) {
            actors->actor(actor).send_trigger(trigger);
        };
        // A game message's first value is its event byte, the second its
        // word, as the actor's own hotbox events carry them.
        actors_.queue_game_message = [actors](std::uint64_t actor, const HotboxActorEvent& event,
                                              std::uint32_t word) {
            actors->actor(actor).queue_hotbox_event(HotboxActorEvent{
                event.type, static_cast<std::uint8_t>(event.value), static_cast<std::int32_t>(word)});
        };
    }
    context_.core = services.core;
    context_.remotes = &remotes_;
    context_.actors = actor_world_ != nullptr ? &actors_ : nullptr;
    context_.hotboxes = actor_world_ != nullptr && actor_world_->size() > 0
                            ? &actor_world_->actor(0).hotboxes()
                            : nullptr;
    context_.mission = services.mission;
    context_.lifts = services.lifts;
    context_.queues = services.queues;
    context_.local_player = services.local_player;
    context_.path_world = services.path_world;
    context_.networked_pathed_ids = services.networked_pathed_ids;
    context_.interact = services.interact;
    context_.out = services.out;
    if (ActorWorldScriptNpcs* npcs = services.script_npcs) {
        // The script NPCs route it as a type-3 box's own trigger: to its
        // target's actor or the object's receiver. The sender sent it to
        // every console, so what it sets off here is not sent again.
        // A peer's trigger for a target that has no receiver here (no NPC
        // of that key, none live, no object's receiver) is dropped with its
        // line, as a message for an object that is not here.
        context_.script_npc_trigger = [npcs, queues = services.queues,
                                       out = services.out](const ScriptNpcTrigger& t) {
            try {
                npcs->route_type3_trigger(HotboxType3Trigger{
                    t.agent_box.value_or(0), static_cast<std::int32_t>(t.object),
                    static_cast<std::int32_t>(t.event), static_cast<std::int32_t>(t.value_28),
                    static_cast<std::int32_t>(t.value_2c)});
            } catch (const std::runtime_error& e) {
                if (out != nullptr)
                    *out << "LAN (133lt4): a peer's trigger to " << t.object
                         << " has no receiver here (" << e.what() << "): dropped\n";
                return;
            }
            if (queues != nullptr) queues->shared_triggers.push_back(t.object);
        };
    }
    if (services.core != nullptr && actor_world_ != nullptr && actor_world_->size() > 0) {
        lan_ = bind_world_lan_core(*services.core);
        hotbox_events_.agents.lan = &lan_;
        hotbox_events_.agents.remote_players = &remotes_;
        hotbox_events_.actors = &actors_;
        // Another console's player in one of this player's boxes: its
        // hotbox actor event goes to its owner or to every client, and the
        // figure of that player here takes it. The wire carries the event's
        // byte (enter or leave) as the message's value and its word as the
        // third word.
        actor_world_->actor(0).set_remote_actor_sink(
            [this](std::uint32_t occupant, const HotboxActorEvent& event) {
                context();
                send_hotbox_actor_event(hotbox_events_, occupant,
                                        HotboxActorEvent{event.type, 0, event.action},
                                        static_cast<std::uint32_t>(event.value));
            });
        // A client player's contact with a type-8 box (a button it pressed
        // there) triggers the box's objects on the session host: the trigger
        // goes there and is not played here. One the send keeps here (a
        // lift's own box that the population does not list) plays here.
        if (services.interact != nullptr) {
            hotbox_events_.hotboxes = &actor_world_->actor(0).hotboxes();
            hotbox_events_.population = services.interact->population;
            hotbox_events_.lifts = services.interact->lifts;
            hotbox_events_.trace = services.out;
            hotbox_events_.frame = services.interact->frame;
            actor_world_->actor(0).set_remote_contact_filter([this](const HotboxTrigger& trigger) {
                context();
                return !send_box_trigger_to_host(hotbox_events_, trigger);
            });
            // Another console's player in one of this player's link boxes
            // (the session host's): its link trigger goes to the target's
            // scripts as that player's, or else to the object's own
            // handler (an InteractGOBJ, a pathed object or a lift) with
            // that player as the agent, as this player's own trigger does.
            // Its handlers are the level's interact handlers, with this
            // console's network side.
            remote_triggers_ = *services.interact;
            remote_triggers_.agents.lan = &lan_;
            remote_triggers_.agents.remote_players = &remotes_;
            remote_triggers_.actors = &actors_;
            remote_triggers_.hotboxes = hotbox_events_.hotboxes;
            remote_triggers_.trace = services.out;
            remote_triggers_.scripts = services.scripts;
            remote_triggers_.native_trigger_receiver = [this](std::uint32_t key, const HotboxTrigger& trigger) {
                return handle_interact_trigger(remote_triggers_, key, trigger);
            };
            actor_world_->actor(0).set_remote_trigger_sink(
                [this](std::uint32_t occupant, const HotboxTrigger& trigger) {
                    context();
                    const std::uint32_t* frame = remote_triggers_.frame;
                    deliver_remote_gobj_trigger(remote_triggers_, occupant, trigger, frame != nullptr ? *frame : 0);
                });
        }
    }
    if (world_ == nullptr || services.core == nullptr) return;
    world_->checkpoint_notice_handler = [this](std::optional<std::uint32_t> remote,
                                               std::uint32_t node, const std::string& label) {
        return send_player_checkpoint(context(), remote, node, label);
    };
    world_->respawn_notice_handler = [this](std::optional<std::uint32_t> remote) {
        return send_player_respawn(context(), remote);
    };
}

LanWorldMessages::~LanWorldMessages() {
    if (hotbox_events_.agents.lan != nullptr) {
        actor_world_->actor(0).set_remote_actor_sink({});
        actor_world_->actor(0).set_remote_contact_filter({});
        actor_world_->actor(0).set_remote_trigger_sink({});
    }
    if (world_ == nullptr) return;
    world_->checkpoint_notice_handler = {};
    world_->respawn_notice_handler = {};
}

ClientWorldContext& LanWorldMessages::context() {
    // The slots change as humans join, leave and come back: read them afresh.
    remotes_.clear();
    if (rosters_ != nullptr) {
        for (const netbind::LanRemote& slot : rosters_->lan_remotes) {
            RemotePlayerRecord record;
            record.client = static_cast<std::int32_t>(slot.client);
            record.key = slot.key;
            record.removed = slot.retired;
            if (slot.figure != nullptr) record.actor = slot.figure->actor;
            record.human_key = slot.key;
            remotes_.push_back(record);
        }
    }
    return context_;
}

void LanWorldMessages::pump(std::uint32_t frame) {
    pump_world_messages(context(), frame);
}

}  // namespace tovik::play
