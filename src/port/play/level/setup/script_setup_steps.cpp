#include "level_setup_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "actor_world_random.h"
#include "actor_world_script_npcs.h"
#include "combat_object_keys.h"
#include "frame_draw.h"
#include "frontend_session.h"
#include "gui_runtime.h"
#include "lan_actor_keys.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "level_atmosphere.h"
#include "level_combat.h"
#include "level_generators.h"
#include "level_hud.h"
#include "level_lan_session.h"
#include "level_lan_sound.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_particle_draw.h"
#include "level_script_spawns.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_shatter.h"
#include "level_sound_layer.h"
#include "level_world_pump.h"
#include "mission_network_sends.h"
#include "ni_event_network.h"
#include "npc_world_queries.h"
#include "particle_tails_report.h"
#include "play_hosts.h"
#include "pose_matrix.h"
#include "script_object_actors.h"
#include "lan_net_humans.h"

namespace tovik::play {
namespace {

// A LAN level's particle placements join the network at its network level
// setup; the placements and the core's receivers let go of each other when
// the record goes, before the particles do.
class LanParticleTails {
public:
    LanParticleTails(netbind::LevelLanSession& lan, PlayParticleState& particles, std::ostream& out)
        : lan_(lan), particles_(particles) {
        lan.lend_particle_tails([core = &lan.core(), held = &particles, log = &out] {
            report_network_particle_tails(*core, *held, *log);
        });
    }
    ~LanParticleTails() {
        lan_.lend_particle_tails({});
        withdraw_network_particle_tails(lan_.core(), particles_);
    }
    LanParticleTails(const LanParticleTails&) = delete;
    LanParticleTails& operator=(const LanParticleTails&) = delete;

private:
    netbind::LevelLanSession& lan_;
    PlayParticleState& particles_;
};

// What the level's terrain zones reach once the level start builds them.
void link_mission_zones(MissionScriptLevel& mission, LevelLoad& load, LevelSoundLayer& layer,
                        LevelMissionEffects& effects, LevelCombat* combat) {
    mission.zone_content.sound_objects = layer.sound_objects != nullptr;
    mission.zone_content.ni_world = effects.ni_world != nullptr;
    mission.zone_content.particles = effects.particles != nullptr;
    LevelZoneWorld& links = mission.zone_links;
    links.actors = load.actors->world.get();
    links.player = load.actors->player;
    links.generators = mission.generators.get();
    links.sound_objects = layer.sound_objects.get();
    links.combat = combat != nullptr ? combat->session.get() : nullptr;
    links.ni_world = effects.ni_world.get();
    links.particles = effects.particles.get();
}

// A LAN level's generators at its network setup: the ones the level start
// marked present for good, the spawned NPCs' views for a late client's
// created messages and the step's spawn stamp. The level start made no
// zone requests of its own for them to repeat.
void lend_lan_generators(netbind::LevelLanSession& lan, LevelLoad& load, MissionScriptLevel& mission,
                         LevelGenerators& generators, std::ostream& out) {
    LevelStartGenerators start;
    start.core = &lan.core();
    start.world = mission.generators.get();
    start.population = &load.population.population;
    start.records = &generators.records();
    ActorWorld* world = load.actors->world.get();
    start.created_host.deleted = [world](std::uint32_t actor) { return world->deleted(actor); };
    start.created_host.enabled = [world](std::uint32_t actor) { return world->actor(actor).enabled(); };
    start.created_host.life_state = [world](std::uint32_t actor) { return world->actor(actor).life_state(); };
    start.created_host.figure_node = [figures = &load.npc_figures](std::uint64_t figure) {
        return figures->at(static_cast<std::size_t>(figure))->start_node;
    };
    start.created_host.root_pose = [world](std::uint32_t actor) {
        return pose_matrix(world->actor(actor).root_pose());
    };
    start.present_for_good = mission.present_for_good;
    start.start_stamp = &generators.spawn_stamp();
    start.out = &out;
    lan.lend_generators(std::move(start));
}

// The script NPCs' services that name a script object by its key: a
// population GOB (or, with the level's NIE list, an NI event object), a live
// hotbox of the player's and, once the sound objects are built, a sound
// object.
void lend_script_object_keys(ActorWorldScriptNpcs& npcs, LevelLoad& load, const LevelSoundLayer& layer) {
    const Population* population = &load.population.population;
    npcs.set_gob_handle([population](std::uint32_t id) {
        return script_object_key(*population, id, !population->event_objects.empty());
    });
    ActorWorld& actors = *load.actors->world;
    if (load.actors->player < actors.size() && !actors.deleted(load.actors->player)) {
        SoloActorSimulation* player = &actors.actor(load.actors->player);
        npcs.set_hotbox_handle([player](std::uint32_t id) { return hotbox_key(player->hotboxes(), id); });
    }
    npcs.set_sound_handle([population, &layer](std::uint32_t id) {
        return sound_object_key(*population, id, layer.sound_objects != nullptr);
    });
}

// The live actors of the scripts' objects: the player, the script NPCs and
// the level's other named NPC figures.
ScriptObjectActors level_script_object_actors(LevelLoad& load, MissionScriptLevel& mission) {
    ScriptObjectActors actors{load.actors->world.get(), load.actors->player,
                              mission.host ? &mission.host->objects.player_id : nullptr,
                              mission.script_npcs, {}};
    actors.named_npc = [&figures = load.npc_figures](std::uint32_t object) -> std::optional<std::uint64_t> {
        for (const auto& figure : figures)
            if (figure && figure->actor && figure->actor_id == object) return figure->actor;
        return std::nullopt;
    };
    return actors;
}

// The scripts' spawned particles and lights and their atmosphere, which
// the world steps move on; the effect components advance there too unless
// the combat's frame effects advance them. A rain or snow record takes its
// effect from the effect table, which only --weapon-models loads. In a LAN
// level each spawn is announced to the other consoles once the level's
// network setup lets the sends go out; an actor's spawn names the actor by
// its LAN key.
LevelAtmosphere* install_level_world_effects(LevelLoad& load, MissionScriptLevel& mission,
                                             LevelMissionEffects& effects, MissionSetUp& made,
                                             netbind::LevelLanSession* lan, LevelObjects& objects,
                                             std::ostream& out) {
    LevelScriptSpawnNetwork network;
    if (lan != nullptr) {
        network.core = &lan->core();
        network.run_or_defer = made.timers->bindings.run_or_defer;
        network.actor_key = [actors = level_script_object_actors(load, mission),
                             keys = &lan->keys()](std::uint32_t object) {
            const std::optional<std::uint64_t> actor = script_object_actor(actors, object);
            if (actor) return keys->lan_key_of_actor(*actor);
            // The scripts name another console's player by its LAN key.
            return keys->actor_of_lan_key(object, true) ? object : 0u;
        };
    }
    objects.own("script spawns",
                install_level_script_spawns({*mission.world, load.population.population,
                                             effects.effect_service, effects.particles.get(),
                                             effects.effect_table, &load.sky.lights,
                                             made.world_pump->queues, effects.ni_world.get(),
                                             &load.containers.object_scenes, out, std::move(network)}));
    LevelAtmosphere& atmosphere = objects.own(
        "atmosphere", install_level_atmosphere(*mission.world, *effects.particles, effects.effect_table, out));
    atmosphere.hotboxes = &load.actors->world->actor(load.actors->player).hotboxes();
    made.world_pump->atmosphere = &atmosphere;
    made.world_pump->particles = effects.particles.get();
    // The particle world's rain, snow and shards draw on the same random
    // state as the smoke's puffs.
    effects.particles->world.set_game_random(
        [state = &atmosphere.random_state] { return next_random(*state); });
    if (made.combat == nullptr) made.world_pump->effect_service = &effects.effect_service;
    return &atmosphere;
}

// The scripts' level clips join the graph and the clip map the player's
// figure already plays from (its body was built in the level load), so a
// clip init::Init loads is a motion the figure can be ordered to play. The
// player's own set comes first; with both sets loaded the other one takes
// the clip too, so either body can play it.
void hand_level_clip_sources(LevelLoad& load, SimulationScriptWorld& world) {
    if (!load.graphs) return;
    LevelGraphs& graphs = *load.graphs;
    PlayerMotionSets& sets = load.motion;
    const HostedMotionModel male{&graphs.male.graph, &sets.male};
    std::optional<HostedMotionModel> female;
    if (graphs.female && sets.female) female = HostedMotionModel{&graphs.female->graph, &*sets.female};
    world.level_model = sets.female_player && female ? *female : male;
    if (female) world.extra_model = sets.female_player ? male : *female;
    world.clip_bank = &load.player.clips;
}

bool set_up_mission_scripts_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    if (services.disc == nullptr) {
        level_setup_fail("The level setup of --mission-scripts needs the disc image");
    }
    const auto& skeleton = load.player.skeleton_definition;
    const MissionScriptInputs inputs{
        *services.disc, options, load.population.population, *load.actors->world,
        load.actors->player,
        skeleton ? static_cast<std::uint32_t>(skeleton->nodes.size()) : 0u,
        load.script_npcs.get()};
    MissionScriptLevel& mission =
        s.objects.own("mission scripts", set_up_mission_scripts(inputs, s.out));
    mission.host->objective_query = services.objective_query;
    hand_level_clip_sources(load, *mission.world);
    register_port_npcs(*mission.host, load.partners, load.npc_figures);
    s.made.scripts = &mission;
    return true;
}

bool set_up_generators_step(LevelSetup& s) {
    s.made.generators = &s.objects.own("generator step", install_level_generators(s.load, *s.made.scripts, s.options, s.out));
    return true;
}

bool set_up_particle_state_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.made.scripts;
    netbind::LevelLanSession* lan = s.lan;
    s.effect_inputs = std::make_unique<MissionEffectInputs>(MissionEffectInputs{
        *s.services.disc, s.options, load.population.population, *load.actors->world,
        mission.materials.get(), mission.host.get(), mission.world.get(),
        &load.containers.nie_headers, load.actors->player,
        roster_player_object(load.roster.entries, load.population.population),
        lan != nullptr ? &lan->core() : nullptr,
        load.weapons ? load.weapons->database.get() : nullptr,
        lan != nullptr ? lan->keys().actor_key_lookup() : nullptr});
    s.effect_inputs->los = &load.actors->los_world;
    s.effect_inputs->lights = &load.sky.lights;
    s.made.effects = &s.objects.own("particle state", set_up_mission_particle_state(*s.effect_inputs, s.out));
    return true;
}

bool set_up_ni_event_world_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    LevelObjects& objects = s.objects;
    MissionScriptLevel& mission = *s.made.scripts;
    LevelMissionEffects& effects = *s.made.effects;
    netbind::LevelLanSession* lan = s.lan;
    set_up_mission_ni_event_world(effects, *s.effect_inputs, s.out);
    if (lan != nullptr && effects.particles)
        objects.own("LAN particle tails", std::make_unique<LanParticleTails>(*lan, *effects.particles, s.out));
    if (lan != nullptr)
        objects.own("LAN NI event receivers",
                    std::make_unique<netbind::NiEventNetworkReceivers>(lan->core(), effects.ni_world, s.out));
    if (lan != nullptr && effects.ni_world)
        objects.own("LAN NI event notices", std::make_unique<netbind::NiEventReceivedNotices>(
                                                lan->event_step().world, *effects.ni_world));
    if (mission.world)
        effects.object_positions = std::make_unique<LevelObjectPositions>(
            *mission.world,
            ScriptObjectPlaces{&load.population.population.objects, &mission.paths,
                               &mission.lifts.world, effects.ni_world.get()},
            objects_hog_reader(*s.services.disc, options.mission));
    if (mission.world && mission.host)
        install_actor_flag_handlers(*mission.world, level_script_object_actors(load, mission));
    return true;
}

bool set_up_mission_timers_step(LevelSetup& s) {
    MissionSetUp& made = s.made;
    netbind::LevelLanSession* lan = s.lan;
    made.timers = &s.objects.own(
        "mission timers",
        set_up_mission_timers({*s.services.disc, s.options.mission, *s.made.hud, *s.made.scripts->host,
                               s.made.effects->sound_manager, s.effect_inputs->player_key},
                              s.out));
    if (lan != nullptr) {
        // A remote human's script object is its key, its client the key's
        // top byte less one.
        lan::LanNetCore* core = &lan->core();
        prepare_mission_timers_for_lan(*made.timers, *core, [core] {
            std::vector<PlayRemoteHuman> humans;
            for (const lan::RemoteHuman& human : core->humans().remote_humans)
                humans.push_back({static_cast<std::uint16_t>((human.key >> 24) - 1), human.key, human.key, false});
            return humans;
        });
        lan->lend_objective_network(made.timers->bindings.run_or_defer);
        s.objects.own("LAN mission sends", netbind::install_mission_network_sends(
                                               *lan, *s.made.scripts->host, *s.load.actors->world,
                                               s.effect_inputs->player_key,
                                               made.timers->bindings.run_or_defer, s.out));
    }
    return true;
}

bool set_up_world_effects_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.made.scripts;
    LevelMissionEffects& effects = *s.made.effects;
    MissionSetUp& made = s.made;
    if (mission.world)
        made.atmosphere = install_level_world_effects(load, mission, effects, made, s.lan, s.objects, s.out);
    if (mission.world) {
        LevelShatter* shatter = &s.objects.own("shatter",
                               install_level_shatter({*mission.world, load.population.population,
                                                      mission.host.get(), effects.particles.get(),
                                                      effects.effect_table, effects.sound_manager,
                                                      effects.object_positions.get(),
                                                      &load.actors->los_world, &load.containers,
                                                      load.textures ? &*load.textures : nullptr, s.out}));
        if (made.world_pump) made.world_pump->shatter = shatter;
        made.shatter = shatter;
    }
    return true;
}

bool start_mission_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.made.scripts;
    netbind::LevelLanSession* lan = s.lan;
    link_mission_zones(mission, load, *s.made.sound, *s.made.effects, s.made.combat);
    // A generator the zones force off lets its NPCs go at once.
    if (s.made.generators != nullptr) mission.zone_links.despawn = s.made.generators->despawner();
    start_mission_level(mission, s.options, s.out);
    if (load.script_npcs) lend_script_object_keys(*load.script_npcs, load, *s.made.sound);
    if (lan != nullptr && mission.generators) lend_lan_generators(*lan, load, mission, *s.made.generators, s.out);
    // After the zones' first update the NPCs' node test asks the level's
    // terrain pieces.
    if (load.npc.ai) {
        install_npc_world_queries(
            *load.npc.ai, std::make_shared<const NpcWorldQueries>(NpcWorldQueryInputs{
                              &load.population.population,
                              mission.zones ? &mission.zones->world.view : nullptr, nullptr, lan != nullptr}));
    }
    return true;
}

}  // namespace

void add_script_setup_steps(LevelSetupSteps& steps) {
    steps.add("mission_scripts", set_up_mission_scripts_step);
    steps.add("generators", set_up_generators_step, {"mission_scripts"});
    steps.add("particle_state", set_up_particle_state_step, {"mission_scripts"});
    steps.add("ni_event_world", set_up_ni_event_world_step, {"particle_state"});
    steps.add("mission_timers", set_up_mission_timers_step, {"hud", "particle_state"});
    steps.add("world_effects", set_up_world_effects_step, {"world_pump", "mission_timers"});
    steps.add("mission_start", start_mission_step, {"sound_layer", "generators"});
}

}  // namespace tovik::play
