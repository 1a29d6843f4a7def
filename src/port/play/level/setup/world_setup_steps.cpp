#include "level_setup_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world_script_npcs.h"
#include "backpack_notices.h"
#include "body_change_pump.h"
#include "combat_host_objects.h"
#include "interact_triggers.h"
#include "lan_actor_keys.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "level_combat.h"
#include "level_hud.h"
#include "level_lan_events.h"
#include "level_lan_session.h"
#include "level_lan_sound.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_object_callbacks.h"
#include "level_setup_steps.h"
#include "level_shatter.h"
#include "level_sound_layer.h"
#include "level_world_pump.h"
#include "level_zone_hooks.h"
#include "pickup_notices.h"
#include "play_hosts.h"
#include "play_sound_requests.h"

namespace tovik::play {
namespace {

// The router's view of the level: the player, the sound objects and, with
// --combat, the session, its blast objects and its actors' object IDs.
LevelRouterParts level_router_parts(LevelLoad& load, LevelSoundLayer& layer, LevelCombat* combat) {
    LevelRouterParts parts;
    parts.actors = load.actors->world.get();
    parts.player = load.actors->player;
    parts.sound_objects = layer.sound_objects.get();
    if (layer.hosts != nullptr) {
        PlaySoundRequests* requests = &layer.hosts->sound_requests();
        parts.sound_objects_here_only = [requests](bool here_only) {
            requests->set_population_sounds_here_only(here_only);
        };
    }
    parts.object_geometry = &load.containers.handle_of_key;
    parts.moving_models = &load.containers.moving_models;
    if (combat != nullptr) {
        parts.combat = combat->session.get();
        parts.blast_objects = combat->blasts ? &combat->blasts->objects : nullptr;
        parts.actor_ids = &combat->stage.actor_ids;
        parts.npc_figures = &load.npc_figures;
    }
    return parts;
}

// A LAN level's lifts take the core's network and host flags at the level's
// load: a lock the scripts change is announced to every client, and on the
// session host a call is re-sent. The lift events' network sends go out
// through the core, until the level is taken down.
class LanLiftNetwork {
public:
    LanLiftNetwork(ElevatorWorld& lifts, LiftEffectsContext& effects, lan::LanNetCore& core)
        : effects_(effects), core_(bind_world_lan_core(core)) {
        const bool network = core.memory.read(WorldLanCore::kNetworkGameByte, 1) != 0;
        const bool host = core.memory.read(WorldLanCore::kSessionHostByte, 1) != 0;
        for (const auto& [id, lift] : lifts.entries()) lift->set_network(network, host);
        effects_.lan = &core_;
    }
    ~LanLiftNetwork() { effects_.lan = nullptr; }
    LanLiftNetwork(const LanLiftNetwork&) = delete;
    LanLiftNetwork& operator=(const LanLiftNetwork&) = delete;

private:
    LiftEffectsContext& effects_;
    WorldLanCore core_;
};

// Another console's kills and shatters reach this level's combat and glass;
// a window the scripts shatter here is announced to every client.
void bind_lan_level_events(netbind::LevelLanSession& lan, LevelLoad& load, MissionScriptLevel& mission,
                           MissionSetUp& made, LevelShatter* shatter, LevelObjects& objects, std::ostream& out) {
    LevelLanEventServices services;
    services.population = &load.population.population;
    services.combat = made.combat != nullptr ? made.combat->session.get() : nullptr;
    services.shatter = shatter;
    objects.own("LAN received events", std::make_unique<LevelLanEventBinding>(lan.event_step(), services));
    if (mission.world)
        objects.own("LAN shatter announcement",
                    std::make_unique<LanShatterAnnouncement>(*mission.world, lan.core(), out));
    if (mission.world && made.timers != nullptr)
        objects.own("LAN pathed trigger announcement",
                    std::make_unique<LanPathTriggerAnnouncement>(*mission.world, lan.core(),
                                                                 made.timers->bindings.run_or_defer, out));
    // Checkpoints, respawn notices, lift locks and triggers, both ways.
    LanWorldMessageServices world;
    world.core = &lan.core();
    world.actors = load.actors->world.get();
    world.rosters = &lan.rosters();
    world.mission = mission.host.get();
    world.lifts = &mission.lifts.world;
    world.path_world = &mission.paths;
    if (made.world_pump != nullptr) {
        world.queues = &made.world_pump->queues;
        world.networked_pathed_ids = &made.world_pump->pathed_ids;
        world.interact = &made.world_pump->interact;
        world.scripts = made.world_pump->router.scripts;
    }
    world.local_player = load.actors->world->actor(load.actors->player).handle();
    world.script_npcs = mission.script_npcs;
    world.out = &out;
    LanWorldMessages& messages =
        objects.own("LAN world messages", std::make_unique<LanWorldMessages>(mission.world.get(), world));
    if (made.world_pump != nullptr)
        objects.own("LAN lift network",
                    std::make_unique<LanLiftNetwork>(mission.lifts.world,
                                                     made.world_pump->lift_effects, lan.core()));
    // Body switches and restores other consoles announce, right after the
    // other client world messages.
    const netbind::WorldActorStates& states = objects.own(
        "LAN body change actors", std::make_unique<netbind::WorldActorStates>(*load.actors->world));
    LevelBodyChanges& bodies =
        objects.own("LAN body changes",
                    std::make_unique<LevelBodyChanges>(lan.core(), lan.rosters(), states, out));
    made.body_changes = &bodies;
    if (mission.world)
        objects.own("LAN player body switches",
                    std::make_unique<LanPlayerBodySwitches>(*mission.world, bodies));
    // Backpack messages and pickup notices, both ways, with the level's combat.
    LevelBackpackNotices* backpacks = nullptr;
    if (made.combat != nullptr && made.combat->session) {
        backpacks = &objects.own(
            "LAN backpack notices",
            std::make_unique<LevelBackpackNotices>(lan.core(), *made.combat->session,
                                                   mission.host.get(), lan.rosters(), states, out));
        backpacks->install(made.combat->stage.lan_frame,
                           made.world_pump != nullptr ? &made.world_pump->queues : nullptr);
    }
    lan.lend_world_messages([&messages, &bodies, backpacks](std::uint32_t frame) {
        messages.pump(frame);
        bodies.pump(frame);
        if (backpacks != nullptr) backpacks->receive(frame);
    });
}

// A type-5 box the player passes switches the level's environment: the
// level's lights are its controller, and with terrain zones the switched
// light objects' zone keys follow.
// The controller keeps its world; what that names (the sky in the load,
// the zones of the mission) stays until the frames are over.
void install_environment_boxes(LevelLoad& load, const MissionSetUp& mission, std::ostream& out) {
    ActorWorld& actors = *load.actors->world;
    if (load.actors->player >= actors.size() || actors.deleted(load.actors->player)) return;
    LevelZones* zones = mission.scripts != nullptr ? mission.scripts->zones.get() : nullptr;
    auto world = std::make_shared<EnvironmentBoxWorld>(
        EnvironmentBoxWorld{&load.sky, zones != nullptr ? &zones->world.view : nullptr, &out});
    actors.actor(load.actors->player).set_environment_controller(
        [world](const HotboxEnvironmentAction& action) { apply_environment_box(*world, action); });
}

// The event objects whose model brought a collision mesh into the collision
// world: the mesh follows its object's world transform, and it collides
// only while its object is switched on, present and collidable, once the
// mesh stands where its object is.
struct LevelNieCollision {
    std::vector<NieCollisionOwner> owners;
    std::vector<NiCollisionEntry> entries;  // one per NIE record
    std::vector<NiCollisionWorld> worlds;   // one per owner
    NieCollisionWorld updater;
    // The collision world outlives the level's objects: its filter must not
    // ask this record once it is gone.
    std::shared_ptr<CollisionFilterSlots> filters;
    ~LevelNieCollision() {
        if (filters) filters->nie = nullptr;
    }
    void update(std::int64_t frame) {
        update_nie_collision_owners(updater, frame);
        for (std::size_t i = 0; i < owners.size(); ++i) worlds[i].established = owners[i].has_transform;
    }
};

void install_nie_collision_owners(LevelLoad& load, NiEventWorld* ni_world, LevelObjects& objects,
                                  LevelWorldPump& pump, std::ostream& out) {
    const std::vector<NieCollision>& found = load.containers.nie_collisions;
    if (ni_world == nullptr || found.empty() || !load.actors || !load.actors->world) return;
    const Population& population = load.population.population;
    auto made = std::make_unique<LevelNieCollision>();
    LevelNieCollision& c = *made;
    c.entries.resize(population.event_objects.size());
    for (const NieCollision& entry : found) {
        if (entry.record >= c.entries.size()) continue;
        c.entries[entry.record] = NiCollisionEntry{true, c.owners.size()};
        NieCollisionOwner owner;
        owner.id = entry.id;
        owner.geometry = entry.resource;
        owner.name = entry.member;
        owner.vertices = entry.collision.vertices;
        c.owners.push_back(std::move(owner));
    }
    c.worlds.resize(c.owners.size());
    ActorWorld* actors = load.actors->world.get();
    c.updater.ni_world = ni_world;
    c.updater.owners = &c.owners;
    c.updater.trace = &out;
    c.updater.move_geometry = [actors](std::uint64_t geometry, const ZhMatrix& world) {
        // The rows as the collision world lays a placement out, its fourth
        // column carrying nothing.
        CollisionTransform placed{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t k = 0; k < 4; ++k) placed[r * 4 + k] = world[r][k];
        placed[3] = placed[7] = placed[11] = 0.0f;
        placed[15] = 1.0f;
        actors->move_geometry(geometry, placed);
    };
    LevelNieCollision& kept = objects.own("NIE collision owners", std::move(made));
    kept.update(-1);
    kept.filters = load.actors->filters;
    kept.filters->nie = [&kept, &population, ni_world](std::uint64_t handle) {
        // A mesh whose object's world has not placed it yet stands where the
        // load put it: it does not collide until it follows its object (an
        // object whose world never settles would otherwise end the level at
        // the first query near it).
        const std::uint64_t index = handle - kNieHostBase;
        if (index < kept.entries.size() && kept.entries[index].has_world &&
            !kept.worlds[kept.entries[index].world].established)
            return false;
        return ni_object_collides(population, *ni_world, NiCollisionState{kept.entries, kept.worlds}, handle);
    };
    pump.nie_collision_owners = [&kept](std::int64_t frame) { kept.update(frame); };
}

bool set_up_world_pump_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.made.scripts;
    LevelMissionEffects& effects = *s.made.effects;
    MissionSetUp& made = s.made;
    made.world_pump = &s.objects.own(
        "world pump", make_level_world_pump(mission, effects.ni_world.get(), &effects.sound_manager, s.out));
    made.world_pump->ni_blast = &effects.combat_blast;
    install_nie_collision_owners(load, effects.ni_world.get(), s.objects, *made.world_pump, s.out);
    made.world_pump->lights = &load.sky.lights;
    if (made.combat != nullptr) {
        link_combat_frame_services(*made.combat, effects.sound_manager, s.made.hud->hud ? &*s.made.hud->hud : nullptr);
    }
    link_level_world_router(*made.world_pump, level_router_parts(load, *s.made.sound, made.combat));
    if (mission.script_npcs != nullptr) connect_level_type3_triggers(*made.world_pump, *mission.script_npcs);
    {
        // The player's agent key is its actor handle, as the lifts read it.
        SoloActorSimulation& player = load.actors->world->actor(load.actors->player);
        connect_level_interact_triggers(*made.world_pump, player, player.handle());
    }
    // A script NPC's interact triggers and notices go to the same handlers,
    // with the NPC's ID.
    if (mission.script_npcs != nullptr) {
        InteractTriggerContext* interact = &made.world_pump->interact;
        // A script NPC (a co-op partner among them) is an agent by its ID.
        ActorWorldScriptNpcs* npcs = mission.script_npcs;
        interact->agents.script_npc_actor = [npcs](std::uint32_t key) {
            return npcs->registered_actor(key);
        };
        mission.script_npcs->set_trigger_hooks(
            [interact](std::uint32_t npc, const HotboxTrigger& trigger) {
                return handle_interact_trigger(*interact, npc, trigger);
            },
            [interact](std::uint32_t npc, std::uint64_t object, std::int32_t value) {
                handle_interact_cas(*interact, npc, object, value);
            });
    }
    return true;
}

bool set_up_level_events_step(LevelSetup& s) {
    MissionSetUp& made = s.made;
    if (s.lan != nullptr) {
        bind_lan_level_events(*s.lan, s.load, *s.made.scripts, made, made.shatter, s.objects, s.out);
    } else if (made.combat != nullptr && made.combat->session && made.world_pump != nullptr) {
        // Without a LAN game a take from a backpack is for this level's
        // scripts alone.
        install_local_pickup_notices(made.combat->stage.lan_frame, *made.combat->session,
                                     made.world_pump->queues);
    }
    return true;
}

bool install_environment_boxes_step(LevelSetup& s) {
    install_environment_boxes(s.load, s.made, s.out);
    return true;
}

}  // namespace

void add_world_setup_steps(LevelSetupSteps& steps) {
    steps.add("world_pump", set_up_world_pump_step, {"hud", "particle_state", "sound_layer"});
    steps.add("level_events", set_up_level_events_step, {"mission_scripts"});
    steps.add("environment_boxes", install_environment_boxes_step);
}

}  // namespace tovik::play
