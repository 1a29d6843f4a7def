#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_vision.h"
#include "level_vision_draw.h"
#include "vision_modes.h"
#include "host_slot.h"
#include "level_agent_statistics.h"
#include "level_character_host.h"
#include "level_loadout_screen.h"
#include "level_method_targets.h"
#include "level_quick_chat.h"
#include "level_weapons.h"
#include "remote_backpack_finder.h"
#include "remote_player_screens.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "level_body_switches.h"
#include "lan_appearance_codec.h"
#include "agent_updates.h"
#include "controller_device.h"
#include "frontend_session.h"
#include "figure_builder.h"
#include "frame_draw.h"
#include "frontend_session.h"
#include "level_start_options.h"
#include "pad_vibration.h"
#include "frame_pacer.h"
#include "play_pacing.h"
#include "host_window.h"
#include "hud_frame_callbacks.h"
#include "keyboard_state.h"
#include "npc_ai_system.h"
#include "level_combat.h"
#include "level_coop.h"
#include "level_generators.h"
#include "pose_matrix.h"
#include "level_npc_reset.h"
#include "actor_world_random.h"
#include "level_shatter.h"
#include "level_atmosphere.h"
#include "level_script_spawns.h"
#include "level_end.h"
#include "level_shared_endings.h"
#include "level_shadow_frame.h"
#include "level_gui_overlay.h"
#include "level_hud.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "lan_actor_keys.h"
#include "level_lan_session.h"
#include "particle_tails_report.h"
#include "mission_network_sends.h"
#include "network_blasts.h"
#include "network_ignitions.h"
#include "ni_event_network.h"
#include "lan_npc_hooks.h"
#include "level_scores_display.h"
#include "remote_combat_session.h"
#include "remote_player_position.h"
#include "npc_world_queries.h"
#include "generator_spawn_lan.h"
#include "body_change_pump.h"
#include "backpack_notices.h"
#include "pickup_notices.h"
#include "inventory_view.h"
#include "level_lighting_step.h"
#include "level_stealth_pass.h"
#include "level_bullet_draw.h"
#include "named_effects.h"
#include "level_coronas.h"
#include "level_particle_draw.h"
#include "particle_renderer.h"
#include "level_player_hooks.h"
#include "level_mission_effects.h"
#include "level_nie_blasts.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_sound_layer.h"
#include "play_hosts.h"
#include "play_sound_requests.h"
#include "play_window_focus.h"
#include "level_tanks.h"
#include "zone_presence.h"
#include "level_shadow_frame.h"
#include "level_world_pump.h"
#include "level_zone_hooks.h"
#include "interact_triggers.h"
#include "combat_object_keys.h"
#include "actor_world_script_npcs.h"
#include "level_npc_figures.h"
#include "play_frame_message_pump.h"
#include "lift_riders.h"
#include "loading_screen_host.h"
#include "parallel_copy.h"
#include "port_settings.h"
#include "port_settings_page.h"
#include "pass_end_reports.h"
#include "pathed_binding.h"
#include "pilot_step.h"
#include "placed_object_lookup.h"
#include "player_camera.h"
#include "play_cheats.h"
#include "level_damage_rules.h"
#include "lan_play_receipts.h"
#include "level_lan_sound.h"
#include "play_service_callbacks.h"
#include "level_lan_effects.h"
#include "level_lan_events.h"
#include "play_gui_overlay.h"
#include "play_gui_host.h"
#include "spawned_actor_services.h"
#include "gui_runtime.h"
#include "render_thread.h"
#include "script_object_actors.h"
#include "script_world_handlers.h"
#include "scripted_run.h"
#include "worker_pool.h"

namespace tovik::play {
namespace {

[[noreturn]] void level_setup_fail(const std::string& message) {
    throw std::runtime_error(message);
}

FrameTime level_setup_now_of(const LevelSetupServices& services) {
    return services.now ? services.now() : std::chrono::steady_clock::now();
}

// Steps 4 to 15: the mission's scripts and everything that hangs on them.
// What the mission set-up made that the frame loop steps.
struct MissionSetUp {
    MissionScriptLevel* scripts = nullptr;
    LevelHud* hud = nullptr;
    LevelCombat* combat = nullptr;
    LevelSoundLayer* sound = nullptr;
    LevelMissionTimers* timers = nullptr;
    GameSoundManager* sound_manager = nullptr;  // filled by the sound layer
    LevelWorldPump* world_pump = nullptr;
    NiEventWorld* ni_world = nullptr;  // the level's event objects, when it has them
    LevelMissionEffects* effects = nullptr;  // the water sink's records
    LevelGenerators* generators = nullptr;
    LevelBodyChanges* body_changes = nullptr;  // a LAN level's received body changes
    LevelTanks* tanks = nullptr;  // the mission's script tanks, with the NI event objects
    LevelAtmosphere* atmosphere = nullptr;  // the scripts' smoke field and weather record
    LevelShatter* shatter = nullptr;        // the panes the scripts broke
};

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
}

// Another console's shocks, melee strikes, tasers, combat actions, weapon
// operations and damage messages reach this level's combat (and its blast
// objects), and the combat's weapon changes reach the other consoles; the
// session takes them back before the combat goes.
// The received NPC messages name host objects through the combat's lookup
// and queue the remote NPCs' head looks with its actions; the objects
// without it come back with the combat's end.
struct LentRemoteCombat {
    netbind::LevelLanSession& lan;
    MethodTargets without_combat;
    LentRemoteCombat(netbind::LevelLanSession& session, LevelCombat& combat, MethodTargets with_combat,
                     MethodTargets without)
        : lan(session), without_combat(std::move(without)) {
        lan.lend_combat(netbind::session_remote_combat(*combat.session));
        lan.damage().combat = &combat.session->combat_actors();
        lan.damage().blast_objects = combat.blasts ? &combat.blasts->objects : nullptr;
        lan.lend_method_targets(std::move(with_combat));
        lan.lend_npc_action_queue([actions = combat.session.get()](std::uint64_t actor, const NpcAiSend& action) {
            actions->queue_remote_actor_action(actor, action);
        });
        lan.lend_combat_world(&combat.session->combat_world());
        lan.lend_combat_positions([session = combat.session.get()](std::uint64_t handle)
                                      -> std::optional<std::array<float, 4>> {
            return session->object_point(handle);
        });
    }
    ~LentRemoteCombat() {
        lan.lend_combat_positions(nullptr);
        lan.lend_combat_world(nullptr);
        lan.lend_npc_action_queue(nullptr);
        lan.lend_method_targets(std::move(without_combat));
        lan.damage().combat = nullptr;
        lan.damage().blast_objects = nullptr;
        lan.lend_combat(std::nullopt);
    }
    LentRemoteCombat(const LentRemoteCombat&) = delete;
    LentRemoteCombat& operator=(const LentRemoteCombat&) = delete;
};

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

// What a received tank create or update names in a LAN level: the tank's
// body, an NI event object of the level, by its key (the sender's body ID);
// the answer is the event object's combat host-object key. The receive may
// ask on the load pump's thread: the lookup reads only the population,
// which stays as loaded. Taken off the core when the record goes.
class LanTankBodies {
public:
    LanTankBodies(lan::LanNetCore& core, const Population& population) : core_(core) {
        core.set_object_lookup([held = &population](std::uint32_t key, bool) -> std::uint64_t {
            return event_object_key(*held, key).value_or(0);
        });
    }
    ~LanTankBodies() { core_.set_object_lookup({}); }
    LanTankBodies(const LanTankBodies&) = delete;
    LanTankBodies& operator=(const LanTankBodies&) = delete;

private:
    lan::LanNetCore& core_;
};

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

// The script tanks of a level with NI event objects: they reach its event
// objects, its combat session, its weapon records, the turret sound and, in
// a LAN game, the other consoles.
LevelTanks* install_mission_tanks(LevelLoad& load, MissionScriptLevel& mission, const MissionSetUp& made,
                                  netbind::LevelLanSession* lan, LevelObjects& objects, std::ostream& out) {
    if (!mission.world || made.ni_world == nullptr) return nullptr;
    LevelTankInputs inputs{*mission.world, load.population.population, *load.actors->world, made.ni_world,
                           made.combat != nullptr ? made.combat->session.get() : nullptr,
                           load.weapons ? load.weapons->database.get() : nullptr,
                           level_turret_sound(*made.sound),
                           lan != nullptr ? &lan->core() : nullptr, false, made.timers->bindings.run_or_defer, out,
                           mission.host ? &mission.host->hit_points : nullptr};
    if (inputs.core != nullptr) inputs.session_host = inputs.core->transport.is_host();
    return &objects.own("script tanks", install_level_tanks(inputs));
}

// The atmosphere follows the step's camera: an NI event camera while one
// plays, else the player camera, as a placement (w column 0, 0, 0, 1; the
// frame's own w words are not a placement's), so that what it places
// about the camera stands where the camera is.
std::function<std::optional<particle::QuadMatrix>()> atmosphere_camera_of(const PlayerCameraStep& camera) {
    return [view = &camera]() -> std::optional<particle::QuadMatrix> {
        particle::QuadMatrix frame = view->camera_frame().view;
        for (std::size_t row = 0; row < 4; ++row) frame[row][3] = row == 3 ? 1.0f : 0.0f;
        return frame;
    };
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

}  // namespace

// What the setup's steps share: what the pass lends, and what the rows above
// a step built.
struct LevelSetup {
    LevelPass& pass;
    LevelLoad& load;
    LevelObjects& objects;
    LevelSetupServices& services;
    std::ostream& out;
    const PlayOptions& options;
    bool shared_endings = false;
    netbind::LevelLanSession* lan = nullptr;
    // Steps 4 to 15: what the mission set-up made, and what its steps lend
    // each other.
    MissionSetUp made{};
    MissionScriptLevel* scripts = nullptr;
    LevelGenerators* generators = nullptr;
    std::unique_ptr<MissionEffectInputs> effect_inputs{};
    LevelMissionEffects* effects = nullptr;
    LevelHud* hud = nullptr;
    LevelSoundLayer* layer = nullptr;
    // From the co-op partners on.
    LevelCoop* coop = nullptr;
    FrameLoop* loop = nullptr;
    LevelBodySwitches* looks = nullptr;
    HostWindow* window = nullptr;
    LevelStartOptionSources option_sources{};
    PlayerCameraStep* camera = nullptr;
    LevelVision* vision = nullptr;
    FrameDraw* draw = nullptr;
    LevelParticleDraw* particles = nullptr;
};

namespace {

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
    register_port_npcs(*mission.host, load.partners, load.npc_figures);
    s.scripts = &mission;
    return true;
}

bool set_up_generators_step(LevelSetup& s) {
    s.generators = &s.objects.own("generator step", install_level_generators(s.load, *s.scripts, s.options, s.out));
    return true;
}

bool set_up_lan_mission_scripts(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.scripts;
    LevelGenerators& generators = *s.generators;
    netbind::LevelLanSession* lan = s.lan;
    mission.load_transaction = [core = &lan->core()](const std::function<void()>& step) {
        core->run_load_transaction(step);
    };
    // The scripts of a LAN level run as a network game's; its generators
    // spawn through the core.
    lan->lend_mission_scripts(*mission.host);
    // The scripts find another console's player at its figure here.
    if (mission.world)
        mission.world->remote_player_position_handler =
            netbind::remote_player_position_handler(lan->rosters(), *load.actors->world);
    netbind::bind_generator_spawn_core(generators.spawn_session(), lan->core());
    const SpawnedNpcRecords* records = &generators.records();
    GeneratorFrameNetwork generator_network =
        netbind::generator_frame_network(lan->core(), [records](std::uint32_t actor) {
            return spawned_npc_record(*records, actor, "NPC block").network_word;
        });
    // Each spawned NPC joins the LAN level's rosters.
    generator_network.enter_npc = [lan](std::uint32_t actor, const SpawnedNpcRecord& record,
                                        const std::string& label, NpcAiController& controller) {
        netbind::enter_spawned_npc(
            lan->rosters(), {actor, record.generator, record.object_id, record.network_word,
                             record.network_object, label, &controller});
    };
    generator_network.remote_link = [lan](std::uint32_t key) {
        return host_slot(lan->npc_binding().remote_link_for_key, "NpcNetworkBinding",
                         "remote_link_for_key")(key);
    };
    generators.lend_network(std::move(generator_network));
    // The generator notices of the network's message pump.
    lan->receive_pump().deliver_generator_notice = [&generators, lan,
                                                    world = mission.generators.get()](
                                                       const lan::LanNetCore::GeneratorNotice& notice) {
        generators.deliver_network_notice(netbind::generator_notice(notice),
                                          netbind::generator_notice_hosts(lan->core(), *world, notice));
    };
    // A health message names another client's human by its key.
    generators.remote_human = [lan](std::uint32_t word) -> std::optional<std::uint32_t> {
        for (const netbind::LanRemote& remote : lan->rosters().lan_remotes)
            if (remote.key == word && remote.figure != nullptr && !remote.retired)
                return static_cast<std::uint32_t>(remote.figure->actor);
        return std::nullopt;
    };
    // The core moves each pathed object's words to its network object
    // and back through the object's binding.
    s.objects.own("pathed bindings",
                  std::make_unique<PathedBindingInstall>(lan->core(), mission.paths, s.out));
    std::vector<std::uint32_t> pathed_keys;
    if (mission.population != nullptr)
        for (const PopulationObject& object : mission.population->objects)
            if (object.kind == 2) pathed_keys.push_back(object.id);
    lan->lend_pathed_keys(std::move(pathed_keys));
    return true;
}

bool set_up_particle_state_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.scripts;
    netbind::LevelLanSession* lan = s.lan;
    s.effect_inputs = std::make_unique<MissionEffectInputs>(MissionEffectInputs{
        *s.services.disc, s.options, load.population.population, *load.actors->world,
        mission.materials.get(), mission.host.get(), mission.world.get(),
        &load.containers.nie_headers, load.actors->player,
        roster_player_object(load.roster.entries, load.population.population),
        lan != nullptr ? &lan->core() : nullptr,
        load.weapons ? load.weapons->database.get() : nullptr});
    s.effects = &s.objects.own("particle state", set_up_mission_particle_state(*s.effect_inputs, s.out));
    return true;
}

bool set_up_ni_event_world_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    LevelObjects& objects = s.objects;
    MissionScriptLevel& mission = *s.scripts;
    LevelMissionEffects& effects = *s.effects;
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

bool set_up_hud_step(LevelSetup& s) {
    s.hud = &s.objects.own("HUD", set_up_mission_hud(*s.services.disc, s.options, *s.scripts, s.out));
    return true;
}

bool set_up_sound_layer_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    MissionScriptLevel& mission = *s.scripts;
    LevelMissionEffects& effects = *s.effects;
    SoundLayerInputs sound{*services.disc, options, load.population.population,
                           load.roster.entries, *load.actors->world, load.actors->player,
                           mission.host.get(), effects.ni_world.get(), &effects.sound_manager,
                           {load.actors->player},
                           mission_actor_event_services(effects, mission.materials)};
    for (const auto& figure : load.npc_figures) {
        if (figure && figure->actor) {
            sound.actors_at_setup.push_back(*figure->actor);
            sound.npc_actors.push_back({true, figure->actor_id, *figure->actor});
        }
    }
    std::optional<snd743::VolumeState> frontend_sound;
    if (services.front_end != nullptr) frontend_sound = services.front_end->level_sound_state();
    if (frontend_sound) sound.frontend_sound = &*frontend_sound;
    LevelSoundLayer& layer = s.objects.own("sound layer", set_up_level_sound_layer(sound, s.out));
    s.layer = &layer;
    if (services.teardown != nullptr) services.teardown->sound_host = &layer.hosts->sound_host();
    if (s.lan != nullptr) s.objects.own("LAN sound", std::make_unique<LevelLanSound>(layer, *s.lan));
    if (mission.world && layer.sound_objects) {
        install_sound_object_handler(*mission.world, *layer.sound_objects, s.out);
        layer.script_world = mission.world.get();
    }
    s.generators->actor_made = [hooks = layer.actor_hooks, held = &layer](std::uint64_t actor,
                                                                         std::uint32_t object) {
        install_actor_hooks(hooks, actor, object);
        add_sound_owner_actor(*held, object, actor);
    };
    return true;
}

bool set_up_hud_report_step(LevelSetup& s) {
    report_level_hud(*s.hud, s.out);
    MissionSetUp& made = s.made;
    made = MissionSetUp{s.scripts, s.hud, nullptr, s.layer};
    made.sound_manager = s.effects->sound_manager;
    made.ni_world = s.effects->ni_world.get();
    made.effects = s.effects;
    made.generators = s.generators;
    return true;
}

bool set_up_mission_timers_step(LevelSetup& s) {
    MissionSetUp& made = s.made;
    netbind::LevelLanSession* lan = s.lan;
    made.timers = &s.objects.own(
        "mission timers",
        set_up_mission_timers({*s.services.disc, s.options.mission, *s.hud, *s.scripts->host,
                               s.effects->sound_manager, s.effect_inputs->player_key},
                              s.out));
    if (lan != nullptr) {
        // A remote human's script object is its key, its client the key's
        // top byte less one.
        lan::LanNetCore* core = &lan->core();
        prepare_mission_timers_for_lan(*made.timers, *core, [core] {
            std::vector<PlayRemoteHuman> humans;
            for (const lan::LanNetCore::RemoteHuman& human : core->remote_humans)
                humans.push_back({static_cast<std::uint16_t>((human.key >> 24) - 1), human.key, human.key, false});
            return humans;
        });
        lan->lend_objective_network(made.timers->bindings.run_or_defer);
        s.objects.own("LAN mission sends", netbind::install_mission_network_sends(
                                               *lan, *s.scripts->host, *s.load.actors->world,
                                               s.effect_inputs->player_key,
                                               made.timers->bindings.run_or_defer, s.out));
    }
    return true;
}

bool set_up_combat_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    LevelObjects& objects = s.objects;
    const LevelSetupServices& services = s.services;
    MissionScriptLevel& mission = *s.scripts;
    LevelMissionEffects& effects = *s.effects;
    LevelGenerators& generators = *s.generators;
    MissionSetUp& made = s.made;
    netbind::LevelLanSession* lan = s.lan;
    std::ostream& out = s.out;
    const AgentData* agent = services.frontend != nullptr ? &services.frontend->agent().data : nullptr;
    // In a LAN level the combat tells other consoles of their players' kills here.
    std::optional<CombatConfigLan> combat_lan;
    if (lan != nullptr) {
        const netbind::LanActorKeys* keys = &lan->keys();
        combat_lan = CombatConfigLan{
            &lan->core(), [keys](std::uint64_t actor) { return keys->lan_key_of_actor(actor); },
            [keys](std::uint32_t key) { return keys->actor_of_lan_key(key); },
            [rosters = &lan->rosters(), world = load.actors->world.get()] {
                std::vector<std::pair<std::uint32_t, std::uint64_t>> humans;
                for (const netbind::LanRemote& slot : rosters->lan_remotes)
                    if (!slot.retired && slot.figure != nullptr && !world->deleted(slot.figure->actor))
                        humans.emplace_back(slot.client, slot.figure->actor);
                return humans;
            },
            netbind::network_ammo_perk_resolver(
                lan->rosters(), [frontend = services.frontend](std::uint32_t client) -> const AgentData* {
                    if (frontend == nullptr) return nullptr;
                    const AgentSlot* slot = frontend->agent_data_client(static_cast<std::uint8_t>(client));
                    return slot != nullptr ? &slot->data : nullptr;
                })};
    }
    made.combat = &objects.own(
        "combat", set_up_mission_combat(load, mission, *services.disc, options, out, s.hud,
                                        &effects, agent, std::move(combat_lan)));
    // The last of the combat set-up: the level's crates, which the
    // terrain zones then show and hide.
    mission.zone_content.crates =
        build_level_crates(*made.combat->session, load.population.population, out);
    // The NPC copies of a LAN level name the objects they track through
    // the combat's lookup, which its NPCs perceive through.
    if (lan != nullptr && made.combat->perception) lan->lend_combat_lookup(made.combat->perception->object_by_id);
    if (lan != nullptr) {
        lan->lend_actor_object_ids(made.combat->object_ids);
        lan->lend_combat_inventories(
            [session = made.combat->session.get(),
             world = load.actors->world.get()](std::uint64_t actor) -> std::optional<WeaponInventory> {
                if (actor >= world->size() || world->deleted(actor)) return std::nullopt;
                WeaponInventory carried = session->inventory(actor);
                apply_inventory_view(world->actor(actor).status_record(), carried);
                return carried;
            });
    }
    if (lan != nullptr) {
        std::function<std::uint64_t(std::int32_t)> host_object;
        if (made.combat->perception) host_object = made.combat->perception->object_by_id;
        objects.own("LAN remote combat",
                    std::make_unique<LentRemoteCombat>(
                        *lan, *made.combat,
                        level_method_targets(load, effects.ni_world.get(), lan->keys(), std::move(host_object)),
                        level_method_targets(load, effects.ni_world.get(), lan->keys(), {})));
    }
    link_lift_riders(mission.lifts.world, made.combat->session.get());
    // A released spawned NPC lets go of what the combat session holds for it.
    generators.teardown_steps = combat_teardown_steps(*made.combat->session);
    // A spawned NPC joins the combat as the world adds it.
    generators.join_combat(spawned_npc_combat_join(*made.combat));
    if (options.loadout)
        made.combat->accepted_loadout =
            accept_level_loadout(*made.combat->session, *options.loadout, out, made.combat->unlock_all.get());
    if (options.goggles_item)
        out << give_goggles_item(*made.combat->session, *options.goggles_item);
    return true;
}

// With the mission's event objects (the combat lent its host objects).
bool lend_lan_method_targets(LevelSetup& s) {
    if (s.made.combat == nullptr)
        s.lan->lend_method_targets(level_method_targets(s.load, s.effects->ni_world.get(), s.lan->keys(), {}));
    return true;
}

bool set_up_tanks_step(LevelSetup& s) {
    s.made.tanks = install_mission_tanks(s.load, *s.scripts, s.made, s.lan, s.objects, s.out);
    if (s.lan != nullptr)
        s.objects.own("LAN tank bodies",
                      std::make_unique<LanTankBodies>(s.lan->core(), s.load.population.population));
    return true;
}

// The network hooks of the level's NPCs, sound and objects, in one step.
bool set_up_lan_npc_hooks(LevelSetup& s) {
    LevelLoad& load = s.load;
    LevelMissionEffects& effects = *s.effects;
    netbind::LevelLanSession* lan = s.lan;
    s.objects.own("LAN NPC hooks",
                  std::make_unique<LanNpcHooks>(
                      lan->core(), LanNpcHookSources{load.weapons ? load.weapons->database.get() : nullptr,
                                                     s.services.frontend}));
    // What the core asks of the level while it decodes a SpecFx or a timer
    // expiry, and the received SpecFx effects started here; a joiner's
    // pathed objects leave their scripts' messages to the session host.
    s.scripts->paths.set_authority_query(object_authority_query(&lan->core().memory));
    s.objects.own("LAN receipts", std::make_unique<LanPlayReceipts>(
                                      *lan, *load.actors->world,
                                      SpecFxEffects{&effects.effect_service,
                                                    effects.effect_table ? effects.particles.get() : nullptr,
                                                    &load.sky.lights, &s.out}));
    return true;
}

// ResetNpc rebuilds an authored NPC through the level's figure builders.
bool set_up_npc_reset_step(LevelSetup& s) {
    if (std::unique_ptr<LevelNpcReset> reset =
            install_level_npc_reset(s.load, *s.scripts, s.made.combat, s.options, s.out))
        s.objects.own("NPC reset", std::move(reset));
    return true;
}

bool set_up_world_pump_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.scripts;
    LevelMissionEffects& effects = *s.effects;
    MissionSetUp& made = s.made;
    made.world_pump = &s.objects.own(
        "world pump", make_level_world_pump(mission, effects.ni_world.get(), &effects.sound_manager, s.out));
    made.world_pump->ni_blast = &effects.combat_blast;
    made.world_pump->lights = &load.sky.lights;
    if (made.combat != nullptr) {
        link_combat_frame_services(*made.combat, effects.sound_manager, s.hud->hud ? &*s.hud->hud : nullptr);
    }
    link_level_world_router(*made.world_pump, level_router_parts(load, *s.layer, made.combat));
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

bool set_up_world_effects_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.scripts;
    LevelMissionEffects& effects = *s.effects;
    MissionSetUp& made = s.made;
    if (mission.world)
        made.atmosphere = install_level_world_effects(load, mission, effects, made, s.lan, s.objects, s.out);
    if (mission.world) {
        LevelShatter* shatter = &s.objects.own("shatter",
                               install_level_shatter({*mission.world, load.population.population,
                                                      mission.host.get(), effects.particles.get(),
                                                      effects.effect_table, effects.sound_manager,
                                                      effects.object_positions.get(),
                                                      &load.actors->los_world, s.out}));
        if (made.world_pump) made.world_pump->shatter = shatter;
        made.shatter = shatter;
    }
    return true;
}

bool set_up_level_events_step(LevelSetup& s) {
    MissionSetUp& made = s.made;
    if (s.lan != nullptr) {
        bind_lan_level_events(*s.lan, s.load, *s.scripts, made, made.shatter, s.objects, s.out);
    } else if (made.combat != nullptr && made.combat->session && made.world_pump != nullptr) {
        // Without a LAN game a take from a backpack is for this level's
        // scripts alone.
        install_local_pickup_notices(made.combat->stage.lan_frame, *made.combat->session,
                                     made.world_pump->queues);
    }
    return true;
}

bool start_mission_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    MissionScriptLevel& mission = *s.scripts;
    netbind::LevelLanSession* lan = s.lan;
    link_mission_zones(mission, load, *s.layer, *s.effects, s.made.combat);
    start_mission_level(mission, s.options, s.out);
    if (load.script_npcs) lend_script_object_keys(*load.script_npcs, load, *s.layer);
    if (lan != nullptr && mission.generators) lend_lan_generators(*lan, load, mission, *s.generators, s.out);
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

// Steps 4 to 15, behind --mission-scripts: the mission's scripts and
// everything that hangs on them.
void add_mission_setup_steps(LevelSetupSteps& steps) {
    steps.add("mission_scripts", set_up_mission_scripts_step);
    steps.add("generators", set_up_generators_step);
    steps.add("lan_mission_scripts", set_up_lan_mission_scripts);
    steps.add("particle_state", set_up_particle_state_step);
    steps.add("ni_event_world", set_up_ni_event_world_step);
    steps.add("hud", set_up_hud_step);
    steps.add("sound_layer", set_up_sound_layer_step);
    steps.add("hud_report", set_up_hud_report_step);
    steps.add("mission_timers", set_up_mission_timers_step);
    steps.add("combat", set_up_combat_step);
    steps.add("lan_method_targets", lend_lan_method_targets);
    steps.add("tanks", set_up_tanks_step);
    steps.add("lan_npc_hooks", set_up_lan_npc_hooks);
    steps.add("npc_reset", set_up_npc_reset_step);
    steps.add("world_pump", set_up_world_pump_step);
    steps.add("world_effects", set_up_world_effects_step);
    steps.add("level_events", set_up_level_events_step);
    steps.add("mission_start", start_mission_step);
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

// Step 16: every AI actor takes part from the start.
void activate_all(const PlayOptions& options, LevelLoad& load) {
    if (!options.activate_all) return;
    for (const LevelAiActor& actor : load.actors->ai_actors) load.actors->world->activate(actor.actor);
}

// The player's model at the level start: the --motion set plays (replacing
// whatever is installed) and the default actor context's channel values are
// set, so the body has a motion that drives its floor root from the first
// step on; without one the root pose stays at the world's origin.
void start_player_model(const PlayOptions& options, LevelLoad& load) {
    if (!load.body.character) return;
    load.body.character->play(options.motion, MotionInstallMode::replace);
    const auto commands = default_actor_context();
    load.body.character->apply_commands(commands);
}

// The front end's agent record answers the equipment screens: its rank,
// the weapons its unlock rows give (00332ac0) and its dual wield perk.
void lend_frontend_agent(PlayGuiHost& host, FrontendSession* frontend) {
    if (frontend == nullptr) return;
    host.agent_rank_call = [frontend] { return std::optional<std::string>(frontend->agent_rank()); };
    host.dual_wield_call = [frontend] { return agent_unlock_bit(frontend->agent().data, 1); };
    if (frontend->services().boot != nullptr) {
        host.unlocked_weapons_call = [frontend] {
            return agent_loadout_pool(frontend->agent().data, frontend->services().boot->registries);
        };
    }
}

// With --loadout-screen and the in-level GUI the loadout screen's start ends
// the loading screen.
bool loadout_screen_ends_loading(const PlayOptions& options, const LevelSetupServices& services) {
    return options.loadout_screen && options.gui_overlay && services.disc != nullptr;
}

// --loadout-screen at the end of the set-up: the equipment screen over the
// overlay; a level without the overlay (no window) plays at once, faded in
// with its loading screen ended. False when the window was closed during
// the load.
bool start_loadout_screen_of_level(LevelPass& pass, LevelLoad& load, const MissionSetUp& mission,
                                   LevelGuiOverlay* gui, LevelObjects& objects, FrameLoop& loop,
                                   std::ostream& out) {
    const PlayOptions& options = pass.options;
    PassLoadingScreen* loading = pass.loading_screen;
    if (gui == nullptr) {
        if (load.actors->player < loop.world.size() && !loop.world.deleted(load.actors->player)) {
            // In play from the first frame, as the loadout's Accept leaves
            // its level: a revived player's protection ends only in play.
            enter_play_without_loadout_screen(loop.world.actor(load.actors->player));
            start_level_fade_in(loop.world.actor(load.actors->player), 0, out);
        }
        return !(loading != nullptr && loading->host && !finish_loading_screen(loading->host));
    }
    LevelLoadoutParts parts;
    parts.load = &load;
    parts.gui = gui;
    parts.hud = mission.hud;
    parts.combat = mission.combat;
    parts.scripts = mission.scripts;
    parts.hard_mesh = !options.hard_mesh.empty();
    // 005721c8: the network game's setup screen waits for the local block.
    const gui::GuiRuntime* runtime = gui->overlay ? gui->overlay->runtime : nullptr;
    parts.lan_setup_waits = runtime != nullptr && runtime->network_game;
    parts.loading_screen_up = [loading] { return loading != nullptr && loading->host != nullptr; };
    parts.finish_loading_screen = [loading] { return finish_loading_screen(loading->host); };
    return start_level_loadout_screen(parts, objects, loop, out);
}

// The end of the setup: the frame loop's records and input files, the end of
// the loading screen. False when the window was closed while the level
// loaded.
bool set_up_loop_records(LevelPass& pass, const LevelSetupServices& services,
                         FrameLoop& loop, std::ostream& out) {
    const PlayOptions& options = pass.options;
    if (!options.script.empty()) {
        loop.scripted = true;
        loop.script.records = read_input_script(std::filesystem::path(options.script));
    }
    out << "Worker threads (port-only, 132mt3): " << services.worker_count
        << (services.worker_count != 0
                ? " (the draw preparation: skinning and the particle programs, merged in order)"
                : " (off)")
        << "\n";
    // The loadout screen's start ends the loading screen once the figure's
    // parts are resident.
    if (pass.loading_screen && pass.loading_screen->host && !loadout_screen_ends_loading(options, services)) {
        if (!finish_loading_screen(pass.loading_screen->host)) return false;
    }
    return true;
}

// The window, the render thread and the mission's time cues.
HostWindow* set_up_window(LevelPass& pass, LevelObjects& objects, LevelSetupServices& services,
                          FrameLoop& loop, const LevelMissionTimers* timers, std::ostream& out) {
    const PlayOptions& options = pass.options;
    loop.lighting = options.textured;
    loop.textured = options.textured;
    HostWindowOptions settings = default_window_settings();
    settings.client_width = 1280;
    settings.client_height = 800;
    if (options.window_size) {
        settings.client_width = (*options.window_size)[0];
        settings.client_height = (*options.window_size)[1];
    }
    if (!options.frontend) {
        settings.title = options.activate_all ? L"Tovik sandbox (diagnostic: --activate-all)"
                                              : L"Tovik sandbox";
    }
    HostWindow* window = services.window ? services.window(settings, !options.hidden) : nullptr;
    // The window is made hidden; a front end shows it as it starts, a level
    // played on its own here. A hidden run's stays unmapped.
    if (window && !options.hidden) window->show(true);
    if (window) window->clear_input_events();

    auto thread = std::make_unique<gfx::RenderThread>(services.render_thread);
    if (services.worker_pool && services.worker_count != 0) {
        const auto copy = parallel_copy_hook(*services.worker_pool);
        thread->set_copy_function(
            [copy](std::uint8_t* destination, const std::uint8_t* source, std::uint64_t count) {
                copy(destination, source, static_cast<std::size_t>(count));
            });
    }
    out << "Render thread (port-only, 132mt2): "
        << (thread->threaded() ? "on (submission and present one frame behind)" : "off") << "\n";
    loop.render_thread = &objects.own("render thread", std::move(thread));
    if (window) {
        PlayWindowState* state = nullptr;
        if (services.window_holder) {
            auto made = std::make_unique<PlayWindowState>();
            made->window = services.window_holder;
            made->bindings = services.bindings;
            made->settings = services.settings_store;
            made->render_thread = loop.render_thread;
            made->hidden = options.hidden;
            made->live_input = options.script.empty() || !services.pad_devices.empty();
            // The mouse look of the settings file until the Port Settings
            // page changes it; start-up has reported a file it cannot read.
            if (services.settings_store) {
                try {
                    made->mouse = services.settings_store->settings().mouse_settings();
                } catch (const std::exception&) {
                    made->mouse = MouseSettings{};
                }
            }
            // The Port Settings page changed in the level applies to it.
            if (services.settings_page)
                made->settings_watch = std::make_unique<PortSettingsWatch>(*services.settings_page, *made, out);
            state = &objects.own("window state", std::move(made));
            loop.window_state = state;
        }
        loop.window = frame_window(*window, state);
        // The keyboard plays through the play bindings while the window has
        // the focus.
        loop.bindings = services.bindings;
        loop.keyboard = [] { return poll_keyboard_state(); };
    }
    if (window) window->log_state(("level " + options.mission + " play").c_str());
    out << mission_time_cues_line(timers) << "\n";
    return window;
}

// The controller device, the clocks, live stepping and the frame pacer.
void set_up_pacing(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                   LevelSetupServices& services, HostWindow* window, FrameLoop& loop,
                   std::ostream& out) {
    const PlayOptions& options = pass.options;
    if (!loop.scripted && services.controller && !*services.controller && services.make_controller) {
        *services.controller = services.make_controller();
    }
    loop.controller = services.controller ? services.controller->get() : nullptr;
    if (loop.window_state) loop.window_state->controllers = loop.controller;
    loop.simulated_pads = services.simulated_pads;
    loop.test_hooks.pad_devices = services.pad_devices;
    loop.tracker = services.tracker;
    if (!options.test_pads.empty()) {
        loop.test_hooks.pads.emplace(services.test_pads);
        out << "Simulated controllers (port-only test, --test-pads): " << options.test_pads << "\n";
    }
    loop.script.current = 0;
    loop.script.frames_left = loop.script.records.empty() ? 0 : loop.script.records[0].count;
    loop.script.action_done.reset();
    // A world without its player (a setup of its own) has nothing to fade.
    ActorWorld& world = *load.actors->world;
    // With the loadout screen the fade-in waits for its Accept.
    if (load.actors->player < world.size() && !world.deleted(load.actors->player) && !options.loadout_screen) {
        enter_play_without_loadout_screen(world.actor(load.actors->player));
        start_level_fade_in(world.actor(load.actors->player), 0, out);
    }

    loop.mission = options.mission;
    loop.pass = pass.number;
    loop.fixed_step = load.step.dt;
    loop.dt_trace = load.step.trace;
    loop.frame_limit = options.frames;
    loop.hold.hold_file = std::filesystem::path(options.frames_hold_file);
    loop.test_hooks.close_frame = options.test_close;
    FrameWindowTests& tests = loop.test_hooks.window;
    tests.window_keys = options.test_window_key;
    if (options.test_minimize) tests.minimize.emplace(options.test_minimize->frame, options.test_minimize->count);
    if (options.test_focus_loss) {
        tests.focus_loss.emplace(options.test_focus_loss->frame, options.test_focus_loss->count);
    }
    tests.alt_enter = options.test_alt_enter;
    if (options.test_crash) tests.crash.emplace(options.test_crash->kind, options.test_crash->frame);
    if (options.test_level_end) {
        tests.level_end.emplace(static_cast<std::uint8_t>(options.test_level_end->kind),
                                options.test_level_end->frame);
    }
    tests.lan_end_results = lan_end_results_on(options.lan_end_results, pass.network_level, options.frontend,
                                               options.gui_overlay, options.native_flow);
    tests.overlay_key = options.test_overlay_key;
    loop.frame_overlay_key = services.frame_overlay_key;
    loop.god = options.god;
    loop.test_hooks.now = services.now;
    loop.flashlight_frames = options.flashlight_frames;
    loop.test_hooks.mouse = parse_test_mouse(options.test_mouse);
    loop.hidden = options.hidden;
    if (loop.window_state) loop.mouse = loop.window_state->mouse;

    FrameStepClock& clock = loop.clock;
    clock.fixed_step = load.step.dt;
    clock.max_steps = options.max_steps;
    clock.measured_dt = options.measured_dt;
    clock.measured = load.step.dt;
    clock.live = !loop.scripted || options.script_live_clock;
    clock.restart(level_setup_now_of(services));
    if (options.script_live_clock) {
        out << "Script clock (port-only): live world stepping, catch-up enabled\n";
    }
    if (!play::play_frame_pacing_on(options, clock.live)) return;
    std::function<double()> window_refresh;
    if (window != nullptr) {
        window_refresh = [&services, window] {
            return services.refresh ? services.refresh(*window)
                                    : display_refresh_hz(window->native_handle());
        };
    }
    clock.pacer = &objects.own(
        "frame pacer", play::make_play_pacing(options, load.step.dt, services.vsync,
                                              level_setup_now_of(services), window_refresh, out));
}

// A LAN level's side of the core: taken from the front end before anything
// of the level is built, with the level's authored NPCs constructed in the
// core before the mission scripts start.
netbind::LevelLanSession* set_up_lan_session(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                                             const LevelSetupServices& services, std::ostream& out) {
    if (!pass.network_level) return nullptr;
    if (services.network_core == nullptr)
        level_setup_fail("A LAN level's setup needs the LAN core the front end built for it");
    const PlayOptions& options = pass.options;
    netbind::LevelLanInputs inputs{*services.network_core, *load.actors->world, load.actors->player, out, {}, nullptr, {}, {}, {}, {}, {}, {}, nullptr, nullptr, {}, {}, false, {}, {}, nullptr};
    inputs.navigation_tuning = !options.navigation_tuning.empty();
    inputs.roster_name = [roster = &load.roster.entries](std::uint64_t record) -> std::optional<std::string> {
        for (const tovik::NpcRosterEntry& entry : *roster)
            if (entry.record_index == record) return entry.name;
        return std::nullopt;
    };
    inputs.filter.population_records = load.population.population.npcs.size();
    for (const auto& [client, record] : load.partners.remote_humans) {
        inputs.filter.remote_human_records.emplace_back(client, record);
        // The figure the load made of the record stands in for the client's
        // human; a record the builders declined has none.
        for (const std::shared_ptr<LevelNpcFigure>& figure : load.npc_figures) {
            if (!figure || figure->identity != record || !figure->actor || !figure->controller) continue;
            inputs.remote_humans.push_back(
                {client, record, figure->actor_id, *figure->actor, figure->controller.get()});
        }
    }
    // The level's own NPCs (not the proxies, partners or generator spawns)
    // go into the network rosters under their script keys.
    for (const std::shared_ptr<LevelNpcFigure>& figure : load.npc_figures) {
        if (!figure || figure->kind != LevelNpcFigure::Kind::npc || figure->spawned || !figure->actor ||
            !figure->controller)
            continue;
        inputs.authored_npcs.push_back({figure->identity, figure->actor_id, *figure->actor, figure->controller.get()});
    }
    inputs.script_npcs = load.script_npcs.get();
    inputs.los = &load.actors->los_world;
    if (load.figure_builders && load.npc.ai) {
        const NpcActorServices actor_services{*load.actors,     *load.npc.ai,
                                              load.nodes.graph, load.player.clips,
                                              options.motion,   load.shared_animation_flag,
                                              load.npc_tuning,  load.step.dt};
        inputs.returning_human = [&load, actor_services, combat = options.combat](
                                     std::uint64_t record, std::uint32_t, const std::string& name,
                                     const netbind::Point4& at) -> netbind::ReturningHumanBody {
            if (combat)
                level_setup_fail(
                    "LAN: the returning human's combat figure (001b8130: "
                    "CombatPlaySession::append_actor, the combat figure list and the controller's "
                    "combat link) is not built yet");
            const auto leaver = std::find_if(
                load.npc_figures.begin(), load.npc_figures.end(), [record](const auto& figure) {
                    return figure && figure->kind == LevelNpcFigure::Kind::remote_human &&
                           figure->identity == record;
                });
            if (leaver == load.npc_figures.end())
                level_setup_fail("LAN: the returning human's population record " +
                                 std::to_string(record) + " has no figure of this level");
            std::shared_ptr<LevelNpcFigure> figure = build_returning_human_actor(
                *load.figure_builders, actor_services, **leaver, name, {at[0], at[1], at[2]});
            // The level's figures keep its body, animation and controller
            // for the level's life, as they keep the leaver's.
            load.npc_figures.push_back(figure);
            return {*figure->actor, figure->controller.get()};
        };
    }
    // The loadout screen is the network level's default with the in-level GUI.
    inputs.hand_over.loadout_screen = options.gui_overlay && !options.no_loadout_screen;
    inputs.hand_over.headless_loadout = options.loadout.has_value() && !options.loadout->empty();
    inputs.hand_over.move_local_agent_data = services.move_local_agent_data;
    // The messages both ways that name a crate or a door find it by its
    // population key; the load outlives the LAN level.
    inputs.placed_objects = placed_object_lookup(load.population.population.objects);
    inputs.object_keys_of_geometry = &load.containers.key_of_handle;
    netbind::LevelLanSession& session =
        objects.own("LAN level", std::make_unique<netbind::LevelLanSession>(std::move(inputs)));
    // The level's part cache gives the core its appearance codec: the local
    // player's look goes out in compact bytes and a peer's comes back as a
    // block.
    if (load.part_cache.cache && load.part_cache.player_packing)
        objects.own("LAN appearance codec",
                    std::make_unique<netbind::LanAppearanceCodec>(
                        session.core(), load.part_cache.cache, *load.part_cache.player_packing, out));
    // The objects a received NPC method names, from the level's books; the
    // mission setup adds its event objects and the combat's host objects.
    session.lend_method_targets(level_method_targets(load, nullptr, session.keys(), {}));
    // The mission setup starts the scripts after this.
    session.start_authored_npcs(false);
    return &session;
}

// The end of a LAN level's setup: the core's network level setup with the
// play's level-start callbacks, then the exchange of every step before its
// world step.
// Whether every other player the overlay's network player map lists is
// ready (status 2); none while it lists no other player.
std::optional<bool> roster_players_ready(PlayGuiHost& host) {
    constexpr std::int32_t kRosterSlots = 4;
    constexpr std::uint8_t kReady = 2;
    std::uint32_t listed = 0;
    bool ready = true;
    for (std::int32_t index = 0; index < kRosterSlots; ++index) {
        const gui::GuiHost::NetworkPlayer player = host.network_player_map(index);
        if (player.present == 0 || player.local != 0) continue;
        ++listed;
        ready = ready && player.status == kReady;
    }
    if (listed == 0) return std::nullopt;
    return ready;
}

void finish_lan_session(netbind::LevelLanSession& session, FrameLoop& loop,
                        LevelWorldPump* world_pump) {
    session.finish_setup(netbind::actor_player_pose(loop.world, loop.player));
    // What a client's player does in a hotbox the session host applies.
    SoloActorSimulation& player = loop.world.actor(loop.player);
    player.set_remote_hotbox_sender(send_hotbox_message_to_host(
        player, session.core(), [&loop] { return loop.frame; }, loop.out));
    player.set_remote_script_filter(
        deliver_remote_hotbox_message(player, session.scripts(), loop.out));
    // What every other console hears of the player: its type-3 box
    // triggers, its revive at its checkpoint and its respawn.
    PlayerLanBroadcasts broadcasts = make_player_lan_broadcasts(
        session.core(), [&loop] { return loop.frame; }, loop.out);
    if (world_pump != nullptr) {
        // Every console plays what such a trigger sets off from its own
        // copy, so this one does not send it again.
        broadcasts.type3_trigger = [send = std::move(broadcasts.type3_trigger),
                                    queues =
                                        &world_pump->queues](const HotboxType3Trigger& trigger) {
            send(trigger);
            queues->shared_triggers.push_back(static_cast<std::uint32_t>(trigger.target));
        };
    }
    install_player_lan_broadcasts(player, broadcasts);
    loop.network_level_end = [&session](bool keep_session) { session.end_level(keep_session); };
    loop.lan_end_housekeeping = [&core = session.core()] {
        core.run_load_transaction([&core] { core.end_level_housekeeping(); });
    };
    loop.stages.add("lan_frame", [&session](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        session.frame(l.frame, static_cast<double>(l.step_dt) * 1000.0,
                      netbind::actor_player_pose(l.world, l.player));
        // A kick or a departed host ends the level's frames.
        if (session.quit_notice()) l.running = false;
    });
}

// What the HUD step finds of the level: the --waypoint objects (actors by
// the combat session's object IDs, population objects), the camera that
// orients the radar and whether an objective marker's object still exists.
void link_hud_to_level(LevelHud& hud, LevelLoad& load, const MissionSetUp& mission,
                       const PlayerCameraStep& camera, const FrameLoop& loop) {
    HudWaypointWorld& world = hud.waypoint_world;
    world.actors = load.actors->world.get();
    world.population = &load.population.population;
    if (mission.combat != nullptr) world.actor_object_ids = mission.combat->object_ids;
    world.gobs_placed = mission.combat != nullptr && mission.scripts != nullptr;
    hud.combat_bindings.player_camera_view = [&camera, &loop]() -> std::optional<ConsoleMatrix> {
        if (loop.gameplay_frames == 0) return std::nullopt;
        return camera_world_matrix(camera.camera_frame());
    };
    hud.camera_rows = [&camera, &loop]() -> std::optional<std::array<std::array<float, 4>, 4>> {
        if (loop.gameplay_frames == 0) return std::nullopt;
        const ConsoleMatrix m = camera_world_matrix(camera.camera_frame());
        std::array<std::array<float, 4>, 4> rows{};
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c) rows[r][c] = m[r * 4 + c];
        return rows;
    };
    // The player's pad logic shows its prompt in the scripts' prompt state;
    // the prompt draws only with the overlay's "interact" widget.
    install_level_pad_prompt(hud, mission.combat != nullptr ? mission.combat->session.get() : nullptr, loop);
    // The map's sprites lie on their objects' world matrices; without the
    // combat session the scripts' player and the population objects stand
    // where the level put them, upright.
    HudFrameSources map_sources;
    const Population* placed = &load.population.population;
    const std::optional<std::uint32_t> script_player =
        hud.host != nullptr ? std::optional<std::uint32_t>(hud.host->objects.player_id) : std::nullopt;
    map_sources.fallback = [placed, script_player, &hud](std::uint32_t id) {
        HudObjectRecord record;
        if (script_player && id == *script_player && hud.player != nullptr) {
            record.found = true;
            record.position = hud.player->world_transform();
        }
        for (const PopulationObject& object : placed->objects) {
            if (record.found) break;
            if (object.id != id) continue;
            record.found = true;
            record.position = {object.position.x, object.position.y, object.position.z, 1.0f};
        }
        if (record.found)
            record.pose = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                            record.position}};
        return record;
    };
    if (mission.combat == nullptr) {
        hud.map_sprite_pose = make_hud_frame_callbacks(std::move(map_sources)).map_sprite_pose;
        return;
    }
    CombatPlaySession* session = mission.combat->session.get();
    const NiEventWorld* ni = mission.ni_world;
    const Population* population = &load.population.population;
    // The HUD targets' blips follow the session's objects and lose them
    // with the objects.
    mission.combat->stage.target_sprites = &hud.target_sprites;
    hud.blip_pose = [session](std::uint32_t id) -> std::optional<HudObjectPose> {
        const std::optional<HudBlipObject> blip = session->hud_blip_object(static_cast<std::int32_t>(id));
        if (!blip) return std::nullopt;
        return HudObjectPose{blip->point, {blip->axis[0], blip->axis[1], blip->axis[2]}};
    };
    hud.marker_object_known = [session, ni, population](std::uint32_t id) {
        if (session->has_actor(static_cast<std::int32_t>(id))) return true;
        if (ni != nullptr && ni->contains(id)) return true;
        for (const PopulationObject& object : population->objects)
            if (object.id == id) return true;
        return false;
    };
    hud.blip_object_alive = hud.marker_object_known;
    // With the session its actors and path nodes carry the map's sprites.
    map_sources.combat_session = true;
    map_sources.combat_blip_pose = [session](std::uint32_t id) -> std::optional<IeMatrix> {
        const std::optional<HudBlipObject> blip = session->hud_blip_object(static_cast<std::int32_t>(id));
        if (!blip) return std::nullopt;
        return blip->transform;
    };
    hud.map_sprite_pose = make_hud_frame_callbacks(std::move(map_sources)).map_sprite_pose;
    // The HUD's ammo text reads the player's inventory as the combat report
    // reads it, with the overlay's display settings.
    const HudWeaponStateInput* display = &mission.combat->stage.hud_weapon;
    hud.weapon_state = [session, display] {
        return hud_weapon_state(session->inventory(session->player()), session->weapon_database(), *display);
    };
}

// --move-to-node and --teleport-to-node: the pump's test moves on the
// level's active NPCs over the male node graph, and the after-step list of
// the moved actors' deliveries.
void attach_node_moves(const PlayOptions& options, LevelLoad& load, LevelObjects& objects,
                       FrameLoop& loop) {
    if (options.node_moves.empty()) return;
    auto made = std::make_unique<std::vector<CoopTestMove>>();
    for (const NodeMove& move : options.node_moves)
        made->push_back({move.frame, move.actor, move.node, move.teleport});
    const std::vector<CoopTestMove>& moves = objects.own("node moves", std::move(made));
    loop.node_moves = &moves;
    const NpcNodeGraph* graph = &load.nodes.graph;
    const std::vector<std::shared_ptr<LevelNpcFigure>>* figures = &load.npc_figures;
    loop.fill_pump = [before = std::move(loop.fill_pump), &moves, graph, figures](
                         FrameLoop& l, PlayFramePumpContext& context) {
        if (before) before(l, context);
        context.test_moves = &moves;
        if (context.graph == nullptr) context.graph = graph;
        ActorWorld* world = &l.world;
        context.active_npc = [figures, world](std::uint64_t actor) -> NpcAiController* {
            if (actor >= world->size() || world->deleted(actor) || !world->actor(actor).enabled())
                return nullptr;
            for (const std::shared_ptr<LevelNpcFigure>& figure : *figures) {
                if (figure && figure->actor == actor && figure->controller) return figure->controller.get();
            }
            return nullptr;
        };
    };
}

}  // namespace

// The scripts' body switches, with the level's appearance registry: an
// NPC's (or a remote human's) in every level with mission scripts, the
// player's outside a LAN game, whose own queue tells the other consoles and
// takes their changes; the queued requests dress the figures after the
// world step.
LevelBodySwitches* install_body_switches(LevelLoad& load, const MissionSetUp& mission,
                                         netbind::LevelLanSession* lan, LevelObjects& objects) {
    if (mission.scripts == nullptr || !mission.scripts->world || !load.figure_builders ||
        load.figure_builders->looks.empty() || !load.body.character)
        return nullptr;
    LevelBodySwitches& looks = objects.own(
        "body switches",
        std::make_unique<LevelBodySwitches>(LevelBodySwitchInputs{
            *load.figure_builders, load.npc_figures, *load.actors->world, load.player, load.body,
            body_roster_records(load.roster.entries)}));
    if (lan != nullptr && mission.body_changes != nullptr) {
        const netbind::WorldActorStates& states = objects.own(
            "body switch actors", std::make_unique<netbind::WorldActorStates>(*load.actors->world));
        const netbind::LanActorKeys& keys = objects.own(
            "body switch keys",
            std::make_unique<netbind::LanActorKeys>(lan->rosters(), &lan->core(), states));
        BodyNativeLan network = netbind::body_native_lan(keys, lan->core());
        const netbind::NetworkRosters* rosters = &lan->rosters();
        looks.lend_lan(
            [rosters] {
                std::vector<BodyTargetHuman> humans;
                for (const netbind::LanRemote& slot : rosters->lan_remotes)
                    humans.push_back(BodyTargetHuman{slot.figure != nullptr,
                                                     slot.figure != nullptr ? slot.figure->actor : 0,
                                                     slot.key, static_cast<std::uint8_t>(slot.retired)});
                return humans;
            },
            std::move(network), mission.body_changes->queue());
        // What the other consoles announce runs here too.
        mission.body_changes->check_costume = [&looks](std::uint32_t costume) {
            return looks.costume_word(costume);
        };
        mission.body_changes->run_requests = [&looks](std::vector<BodyRequest>& requests) {
            looks.run(requests);
        };
    }
    objects.own("script body switches",
                std::make_unique<ScriptBodySwitches>(*mission.scripts->world, looks, lan == nullptr));
    return &looks;
}

namespace {

// The level's vision modes (the frame loop's): the runner's vision state
// (its teardown takes it back to mode 0), else the loop's own; the goggle modes hold
// the level's lights and animate the effect table's noise, the combat's
// vision HUD switches them, and the frame draw's vision hook draws them.
LevelVision& set_up_level_vision(const LevelSetupServices& services, LevelLoad& load, const MissionSetUp& mission,
                                 FrameLoop& loop) {
    LevelVision& vision = loop.vision;
    VisionState* state = services.teardown != nullptr ? services.teardown->vision : nullptr;
    if (state == nullptr) state = &vision.own_state;
    vision.state = state;
    vision.lights = &load.sky.lights;
    const LevelVisionTextures* textures =
        mission.effects != nullptr && mission.effects->vision ? &*mission.effects->vision : nullptr;
    if (textures != nullptr) {
        set_vision_noise(*state, NoiseDrawRecord{}, textures->noise, static_cast<std::uint16_t>(textures->width),
                         static_cast<std::uint16_t>(textures->height));
        vision.noise = VisionNoiseTexture{textures->frames, 0, 0};
        vision.noise_handle = textures->noise;
    }
    if (mission.combat != nullptr) mission.combat->stage.vision = state;
    attach_level_vision(loop, vision);
    return vision;
}

void draw_level_vision_modes(LevelVision& vision, const MissionSetUp& mission, FrameDraw* draw) {
    if (draw == nullptr) return;
    const Texture* noise =
        mission.effects != nullptr && mission.effects->vision ? &mission.effects->vision->image : nullptr;
    draw->set_vision_draw(make_level_vision_draw(vision, noise));
}

}  // namespace

namespace {

bool set_up_damage_rules(LevelSetup& s) {
    const PlayOptions& options = s.options;
    if (!s.load.actors) level_setup_fail("The level setup needs the level's actor world");
    s.load.actors->world->set_damage_rules(level_damage_rules());
    s.shared_endings = lan_end_results_on(options.lan_end_results, s.pass.network_level, options.frontend,
                                          options.gui_overlay, options.native_flow);
    if (s.shared_endings) check_lan_end_results(options.frontend, options.gui_overlay, options.native_flow);
    return true;
}

bool set_up_lan_session_step(LevelSetup& s) {
    s.lan = set_up_lan_session(s.pass, s.load, s.objects, s.services, s.out);
    return true;
}

bool set_up_lan_blasts(LevelSetup& s) {
    LevelLoad& load = s.load;
    const MissionSetUp& mission = s.made;
    netbind::LevelLanSession* lan = s.lan;
    LevelBlasts* blasts = mission.combat != nullptr ? mission.combat->blasts.get() : nullptr;
    s.objects.own("LAN blasts", netbind::lan_network_blasts(*lan, *load.actors->world, blasts ? &blasts->objects : nullptr,
                                                            blasts ? &blasts->explosions : nullptr, s.out));
    s.objects.own("LAN ignitions",
                  std::make_unique<netbind::LanIgnitions>(*lan, *load.actors->world,
                                                          mission.combat != nullptr ? mission.combat->session->combat_throws() : nullptr));
    return true;
}

bool set_up_coop_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    const LevelSetupServices& services = s.services;
    LevelCoop* coop = set_up_level_coop(options, s.pass.partner, s.load, s.objects, s.out);
    s.coop = coop;
    // After a front end the partners draw from the agent's unlocked weapons.
    if (coop != nullptr && options.frontend && services.frontend != nullptr &&
        services.frontend->services().boot != nullptr) {
        coop->loadout.pool =
            agent_loadout_pool(services.frontend->agent().data, services.frontend->services().boot->registries);
    }
    return true;
}

bool set_up_frame_loop_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    auto made = std::make_unique<FrameLoop>(*load.actors->world, load.actors->player, s.out);
    FrameLoop& loop = s.objects.own("frame loop records", std::move(made));
    s.loop = &loop;
    load.actors->contacts.pairs = &loop.bump_pairs;
    // The scripts' chooser watches the player's position while it is up (the
    // frame's input says when): more than 3 units from where it opened, it
    // closes. It lives on the in-game GUI, so a level without one never
    // shows it.
    if (loop.player < loop.world.size())
        loop.world.actor(loop.player).set_choose_menu_update([&loop](Float4* at) {
            if (loop.gui_overlay != nullptr && loop.gui_overlay->runtime != nullptr)
                loop.gui_overlay->runtime->chooser_watch_position(*at);
        });
    return true;
}

// The frame stages of the mission's scripts, world pump, zones, partners and
// combat.
bool install_mission_frame(LevelSetup& s) {
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    LevelCoop* coop = s.coop;
    if (mission.scripts != nullptr) {
        attach_mission_scripts(*mission.scripts, loop);
        // A trace record follows the pathed objects' roots (port-only).
        loop.test_hooks.trace_pathed = [scripts = mission.scripts] {
            std::vector<SandboxTraceRecord::PathedRoot> roots;
            for (const PopulationObject& object : scripts->population->objects) {
                if (object.kind != 2) continue;
                if (const PathMotion* motion = scripts->paths.find_receiver(object.id))
                    roots.push_back({object.id, motion->position()});
            }
            return roots;
        };
        if (MissionScriptHost* host = mission.scripts->host.get()) {
            loop.test_hooks.scripts_pass_end = [host](std::ostream& o) { report_mission_scripts_pass_end(*host, o); };
            // The relations the scripts' set-up left are the ones reported
            // changes start from.
            loop.team_table = &host->team_table;
            loop.team_relations = host->team_table;
        }
    }
    if (mission.world_pump != nullptr) attach_level_world_pump(*mission.world_pump, loop);
    if (mission.scripts != nullptr && mission.scripts->zones) {
        LevelZones* zones = mission.scripts->zones.get();
        loop.stages.add("zone_presence",
                        [zones](FrameStageCall& c) { run_zone_presence_step(zones->world, c.loop.frame, c.loop.out); });
        if (coop != nullptr && !coop->partners.empty()) {
            // Each partner by its slot, on its own while it does not follow
            // the player.
            zones->world.partners = [coop] {
                std::vector<std::optional<ZonePartner>> partners;
                for (std::size_t slot = 0; slot < coop->partners.size(); ++slot) {
                    const CoopPartnerStepState& state =
                        coop->context ? coop->context->partner_member(coop->live, static_cast<int>(slot))
                                      : coop->live;
                    partners.push_back(ZonePartner{coop->partners[slot].actor, !coop_is_following(state.orders)});
                }
                return partners;
            };
        }
    }
    if (coop != nullptr) {
        attach_level_coop(*coop, mission.scripts != nullptr ? mission.scripts->host.get() : nullptr,
                          loop);
    }
    if (mission.combat != nullptr) install_combat_frame(loop, *mission.combat, &s.load.npc_figures);
    if (LevelGenerators* generators = mission.generators) {
        loop.stages.add("spawned_npc_flush", [generators](FrameStageCall&) { generators->flush_removed(); });
    }
    return true;
}

// The frame stages of the bodies, node moves, tanks, water, HUD and sound.
bool install_level_frame_stages(LevelSetup& s) {
    LevelLoad& load = s.load;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    LevelCoop* coop = s.coop;
    LevelBodySwitches* looks = install_body_switches(load, mission, s.lan, s.objects);
    s.looks = looks;
    // A switched body's parts are what the combat's shots hit.
    if (looks != nullptr && mission.combat != nullptr && mission.combat->session)
        looks->lend_combat(mission.combat->session->combat_actors(), loop.out);
    if (LevelBodyChanges* bodies = mission.body_changes) {
        loop.stages.add("body_requests", [bodies](FrameStageCall& c) { bodies->run(c.loop.frame); });
    } else if (looks != nullptr) {
        loop.stages.add("body_requests", [looks](FrameStageCall&) { looks->run(); });
    }
    attach_node_moves(s.options, load, s.objects, loop);
    if (LevelTanks* tanks = mission.tanks) {
        loop.stages.add("tanks", [tanks](FrameStageCall& c) {
            FrameLoop& l = c.loop;
            step_level_tanks(*tanks, l.world.world_step().value_or(l.fixed_step), l.frame, l.out);
        });
    }
    if (LevelMissionEffects* effects = mission.effects) {
        loop.stages.add("water", [effects](FrameStageCall& c) {
            FrameLoop& l = c.loop;
            step_level_water(l.world, effects->water_requests, effects->water_total,
                             l.world.world_step().value_or(l.fixed_step), l.frame, l.out);
        });
    }
    if (coop != nullptr && mission.combat != nullptr) {
        attach_level_coop_combat(*coop, *mission.combat, loop);
    }
    // A test teleport moves the player's zones first, then the partners.
    if (mission.scripts != nullptr && mission.scripts->zones) {
        loop.test_hooks.after_test_teleport = [zones = mission.scripts->zones.get(),
                                    partners = std::move(loop.test_hooks.after_test_teleport)](FrameLoop& l) {
            follow_player_teleport(zones->world);
            if (partners) partners(l);
        };
    }
    if (mission.hud != nullptr) {
        LevelHud* hud = mission.hud;
        loop.stages.add("hud", [hud](FrameStageCall& c) { step_level_hud(*hud, c.loop, c.dt); });
        if (hud->host != nullptr) {
            loop.test_hooks.hud_pass_end = [hud](std::ostream& o) { report_hud_pass_end(hud_pass_state(*hud), o); };
        }
    }
    if (mission.sound != nullptr) attach_level_sound(*mission.sound, loop);
    if (mission.sound != nullptr) loop.sound_device = mission.sound->device.get();
    return true;
}

bool set_up_frame_records(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    // A window closed during the load ends the run quietly (the loading
    // screen's end reports it).
    if (!set_up_loop_records(s.pass, services, loop, s.out)) return false;
    s.window = set_up_window(s.pass, s.objects, services, loop, mission.timers, s.out);
    // The overlay made below keeps its copy of the options in force.
    s.option_sources = LevelStartOptionSources{
        options.options_gamma,
        services.frontend != nullptr ? &services.frontend->runtime().committed_options : nullptr,
        options.gui_overlay && services.disc != nullptr};
    set_up_scripted_run(s.pass, s.load, s.objects, loop, s.option_sources.front_end, s.option_sources.overlay);
    // The pilot finds the combat session's actors by their object IDs.
    if (loop.pilot != nullptr && mission.combat != nullptr) {
        loop.pilot->world.object_ids = mission.combat->object_ids;
        loop.pilot->world.session = mission.combat->session.get();
    }
    return true;
}

// The frame's test entries call the event objects and the scripts.
bool set_up_test_entries(LevelSetup& s) {
    LevelLoad& load = s.load;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    loop.test_entries.ni_world = mission.ni_world;
    loop.test_entries.world_pump = mission.world_pump;
    if (mission.ni_world != nullptr)
        loop.clear_ni_events = [world = mission.ni_world] { world->clear_pending(); };
    if (mission.scripts != nullptr) loop.test_entries.scripts = mission.scripts->host.get();
    loop.test_entries.npcs = load.script_npcs.get();
    loop.test_entries.world = load.actors->world.get();
    if (mission.combat != nullptr) loop.test_entries.combat = mission.combat->session.get();
    if (lan != nullptr && s.options.test_lan_effects) {
        loop.test_entries.lan = &s.objects.own(
            "LAN effects entry", std::make_unique<LanEffectsEntry>(level_lan_effects(
                                     loop.test_entries, *lan, mission.scripts, *load.actors->world,
                                     load.population.population)));
    }
    set_up_pacing(s.pass, load, s.objects, s.services, s.window, loop, s.out);
    return true;
}

bool set_up_player_camera_step(LevelSetup& s) {
    LevelLoad& load = s.load;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    PlayerCameraStep& camera = set_up_player_camera(load, s.objects, loop, s.out);
    s.camera = &camera;
    camera.ni_world = mission.ni_world;
    if (mission.sound != nullptr) mission.sound->camera = &camera.camera();
    // The NPCs' camera object (004ffc14) is the player camera from here on.
    if (load.npc.ai) {
        load.npc.ai->camera_position = [view = &camera.camera()] {
            return std::optional<std::array<float, 4>>(view->camera_matrix[3]);
        };
    }
    if (mission.combat != nullptr) {
        link_player_camera(*mission.combat, camera);
        link_level_tremors(*mission.combat, camera.tremors, loop.frame, loop.out);
        if (mission.effects != nullptr)
            link_nie_blasts(*mission.effects, *mission.combat, camera.tremors, loop.frame, loop.out);
    }
    if (mission.hud != nullptr) link_hud_to_level(*mission.hud, load, mission, camera, loop);
    if (mission.atmosphere != nullptr) mission.atmosphere->camera = atmosphere_camera_of(camera);
    s.vision = &set_up_level_vision(s.services, load, mission, loop);
    return true;
}

bool set_up_frame_draw_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    LevelBodySwitches* looks = s.looks;
    std::ostream& out = s.out;
    FrameDraw* draw = set_up_frame_draw(options, load, s.objects, s.window, loop, s.camera, out);
    s.draw = draw;
    // A switched body is drawn in its own parts' textures.
    if (draw != nullptr && draw->characters && looks != nullptr) draw->characters->follow_look(looks->player_look());
    // The weapons in the characters' hands and holsters are drawn from the
    // combat's attached models, each from the level's weapon model library.
    if (draw != nullptr && draw->characters && mission.combat != nullptr &&
        mission.combat->session && load.weapons && load.weapons->models &&
        services.disc != nullptr) {
        // A backpack's zone region is active as the level's zone tracker
        // sees it from where the player stands.
        std::function<bool(std::uint32_t)> zone_active;
        if (LevelGobPresence* presence = mission.combat->gob_presence.get())
            zone_active = [presence, &world = *load.actors->world, player = load.actors->player](std::uint32_t region) {
                const auto at = world.actor(player).position();
                return gob_present(*presence, {at[0], at[1], at[2]}, region);
            };
        draw->characters->attach_gear(*load.weapons->models, *mission.combat->session,
                                      std::move(zone_active),
                                      level_character_host(*services.disc, out), options.mission);
    }
    // The goggles' thermal and night vision shade the characters.
    if (draw != nullptr && draw->characters && services.disc != nullptr && s.vision->state != nullptr)
        draw->characters->follow_vision(*s.vision->state, level_character_host(*services.disc, out),
                                        options.mission);
    if (draw != nullptr && mission.ni_world != nullptr) attach_nie_models(*draw, *mission.ni_world, load.containers);
    if (LevelCoronas* coronas = attach_level_coronas(draw, mission.effects, services.disc, options, s.objects))
        coronas->glare_factor = flashlight_glare_factor(
            mission.combat != nullptr ? mission.combat->session.get() : nullptr);
    s.particles = attach_level_particle_draw(draw, mission.effects, services.disc, options, &load.sky.lights,
                                             loop.render_thread, s.objects, out);
    // The combat's rounds: their tracer prisms and trails.
    if (mission.combat != nullptr)
        attach_level_bullet_draw(draw, mission.combat, mission.effects, services.disc, out);
    draw_level_vision_modes(*s.vision, mission, draw);
    return true;
}

// The broken panes', the named effects', the decals' and the water's draws,
// and the level reset's hold of the decals.
bool set_up_effect_draws(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    const LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    FrameDraw* draw = s.draw;
    LevelParticleDraw* particles = s.particles;
    std::ostream& out = s.out;
    // The panes' counts close the pass in a level with the particle world.
    if (mission.shatter != nullptr && mission.shatter->particles != nullptr) {
        const LevelShatter* shatter = mission.shatter;
        loop.test_hooks.effects_pass_end = [shatter](std::ostream& o) { report_level_shatter(*shatter, o); };
    }
    // The broken panes draw with the scheduled effects, each at its place.
    if (particles != nullptr && mission.shatter != nullptr) {
        LevelShatter* shatter = mission.shatter;
        // A pane's sprites go with the scheduled effects; its shards follow
        // as textured triangles. The window's own image is not captured: a
        // slot the world asks for draws its shards in the plain white of
        // the renderer's blank texture.
        auto panes = std::make_shared<std::vector<ShatterDraw>>();
        particles->components.more_draws = [shatter, panes](std::vector<particle::EffectDraw>& draws) {
            *panes = draw_level_shatter(*shatter);
            for (ShatterDraw& pane : *panes) draws.push_back({std::move(pane.batches), pane.placement});
        };
        particles->components.piece_draws = [shatter, panes](ParticleRenderer& renderer) {
            EffectComponentsDraw::PieceCount count;
            if (shatter->particles != nullptr) {
                particle::ParticleWorld& world = shatter->particles->world;
                for (const std::int32_t slot : world.requested_slots)
                    if (!renderer.has_handle_texture(slot)) renderer.texture_for_handle(slot, nullptr);
                world.requested_slots.clear();
                world.released_slots.clear();
            }
            for (const ShatterDraw& pane : *panes) {
                std::vector<ShatterPieceBatch> batches;
                for (const particle::PrimitiveBatch& shards : pane.shards)
                    batches.push_back(shatter_piece_batch(shards));
                if (batches.empty()) continue;
                shatter->shard_draws += batches.size();
                ++shatter->piece_draws;
                // The shards stand about the pane's centre, where its asset is placed.
                std::array<float, 16> model{};
                for (std::size_t row = 0; row < 4; ++row)
                    for (std::size_t column = 0; column < 4; ++column)
                        model[row * 4 + column] = pane.placement[row][column];
                const std::uint64_t triangles = renderer.draw_shatter(batches, model);
                shatter->triangles += triangles;
                count.triangles += triangles;
                ++count.panes;
            }
            panes->clear();
            return count;
        };
    }
    // The combat's named effects (a burning actor's flames) draw with the
    // scheduled effects too.
    if (particles != nullptr && mission.combat != nullptr && mission.effects != nullptr &&
        mission.effects->particles) {
        PlayParticleState* state = mission.effects->particles.get();
        EffectComponentsDraw* components = &particles->components;
        particles->components.more_draws = [before = std::move(particles->components.more_draws), state,
                                            components](std::vector<particle::EffectDraw>& draws) {
            if (before) before(draws);
            const std::size_t first = draws.size();
            draw_named_effects(*state, draws);
            components->combat_range = {first, draws.size()};
        };
        // The air tasers' wires follow, as untextured strips.
        CombatThrows* throws = mission.combat->session ? mission.combat->session->combat_throws() : nullptr;
        if (throws != nullptr && draw != nullptr) {
            const ActorWorld* world = load.actors->world.get();
            const SceneRenderer* scene = &draw->renderer();
            particles->components.combat_draws = [particles, throws, world, state, scene](ParticleRenderer& renderer) {
                return draw_level_taser_wires(*particles, *throws, world->size(), state->combat_instances.size(),
                                              renderer, *scene);
            };
        }
    }
    // The shadow pass projects the blood the combat's hits place.
    if (mission.combat != nullptr && draw != nullptr && draw->shadows) {
        draw->shadows->share_decals(mission.combat->decals, mission.combat->blood_owners);
        if (mission.effects != nullptr && mission.effects->specfx_members && services.disc != nullptr) {
            draw->shadows->set_blood_textures(level_decal_textures(*mission.effects, *services.disc),
                                              draw->renderer());
        }
    }
    // The combat's bullet holes and blast marks, drawn at their hook.
    if (particles != nullptr && mission.combat != nullptr) {
        attach_level_decal_draw(
            *particles, *draw, mission.combat->decals, mission.combat->frame_effects.decal_objects,
            level_decal_textures(*mission.effects, *services.disc), options, out);
    }
    // The world's water effects, drawn by the same renderer with its textures.
    if (particles != nullptr && particles->decal_renderer && mission.effects != nullptr &&
        mission.effects->water != nullptr) {
        attach_level_water_draw(*particles, *draw, load.actors->world->water_effects(), options,
                                out);
    }
    // ResetLevel kills the combat's decals (the ones the frame draw's shadow
    // pass projects). The frame draw goes before the combat session takes the
    // handler off, but no script runs once the frame loop is over.
    if (mission.combat != nullptr && mission.scripts != nullptr && mission.scripts->world &&
        mission.hud != nullptr) {
        install_level_reset_handler(
            *mission.scripts->world, *mission.combat->session,
            mission.hud->hud ? &*mission.hud->hud : nullptr,
            [combat = mission.combat]() -> DecalLists* { return &combat->decals; }, out);
    }
    return true;
}

bool set_up_lighting_and_stealth(LevelSetup& s) {
    const MissionSetUp& mission = s.made;
    set_up_lighting_step(s.options, s.load, s.objects, *s.loop, *s.camera, s.draw, s.out);
    // With --npc-perception the level's stealth lighting is on.
    if (mission.combat != nullptr && mission.combat->stealth) {
        attach_stealth_pass(*s.loop, *mission.combat->stealth, *s.camera, frame_draw_aspect(s.draw));
    }
    return true;
}

bool set_up_gui_overlay_step(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelLoad& load = s.load;
    LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    if (!options.gui_overlay || services.disc == nullptr) return true;
    const LevelGuiServices gui{
        mission.hud, mission.sound_manager,
        mission.combat != nullptr ? mission.combat->session.get() : nullptr,
        combat_player_object_id(load.roster.entries, load.population.population),
        mission.timers != nullptr ? &mission.timers->cues : nullptr, services.frontend,
        load.weapons ? load.weapons->database.get() : nullptr,
        load.weapons ? load.weapons->models.get() : nullptr,
        lan != nullptr,
        lan != nullptr && lan->core().memory.read(WorldLanCore::kSessionHostByte, 1) != 0,
        mission.combat != nullptr ? &mission.combat->object_marker : nullptr};
    LevelGuiOverlay* overlay = set_up_level_gui_overlay(options, *services.disc, gui, s.draw, s.objects, loop, s.out);
    // 0055de94: the mission SKL.HOG's DISGUISE_ skeletons, which the
    // equipment screens offer.
    if (overlay != nullptr && overlay->overlay) {
        overlay->overlay->host->net_state_272 = {static_cast<std::uint32_t>(load.npc.disguise_members), true};
        lend_frontend_agent(*overlay->overlay->host, services.frontend);
        overlay->overlay->host->port_settings_screen = services.settings_page;
        // The chooser's answers reach the receiving lift through the
        // world pump, and the lifts ask it for their floors, for the
        // player the scripts know.
        if (overlay->overlay->runtime != nullptr && mission.world_pump != nullptr) {
            LevelWorldPump& pump = *mission.world_pump;
            const std::uint32_t player = pump.scripts != nullptr && pump.scripts->host
                                             ? pump.scripts->host->objects.player_id
                                             : 0;
            connect_level_floor_chooser(pump, *overlay->overlay->runtime, options.gui_overlay,
                                        player);
        }
    }
    if (options.loadout_screen &&
        !start_loadout_screen_of_level(s.pass, load, mission, overlay, s.objects, loop, s.out))
        return false;
    return true;
}

bool set_up_level_start_options(LevelSetup& s) {
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    // The pad vibration is on or off as the options in force say (+5).
    if (loop.pad_vibration != nullptr) {
        loop.pad_vibration->set_enabled(level_start_options(s.option_sources).vibration);
    }
    // What the level's teardown stops and frees: the pad vibration, the
    // controller's motors and the player camera's tremors.
    if (s.services.teardown != nullptr) {
        s.services.teardown->vibration = loop.pad_vibration;
        s.services.teardown->controller = loop.controller;
        s.services.teardown->tremors = &s.camera->tremors;
    }
    // --pda-quip adds its message to the HUD the overlay draws; the notice
    // is translated through the scripts' string table.
    if (loop.gui_overlay != nullptr && mission.hud != nullptr && mission.hud->hud &&
        mission.hud->host != nullptr) {
        const auto& strings = mission.hud->host->objective_natives.inputs().localization;
        HudFrameSources sources;
        sources.localization = strings ? &*strings : nullptr;
        loop.test_entries.hud = &*mission.hud->hud;
        loop.test_entries.pda_text_of_key = make_hud_frame_callbacks(std::move(sources)).pda_text_of_key;
    }
    if (mission.hud != nullptr && mission.hud->timers) {
        loop.test_entries.timer_fields = &mission.hud->timers->update_fields;
        loop.script.global_timer_expired = [timers = mission.hud->timers.get()] { return timers->global_expired; };
    }
    return true;
}

// A LAN level's frame: the session's own, the host's global timer after it,
// the client's interact prompts, the input script's counts, the quick chat
// and the notice of a player who left.
bool set_up_lan_frame(LevelSetup& s) {
    const PlayOptions& options = s.options;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    std::ostream& out = s.out;
    finish_lan_session(*lan, loop, mission.world_pump);
    loop.test_entries.lan_session = lan;
    if (mission.timers != nullptr) {
        mission.timers->lan_setup_done();
        loop.clear_network_pending = [timers = mission.timers] { timers->lan_deferred.clear(); };
        // After the frame's network step, which brings the humans that
        // arrived, the host's global timer reaches their clients too.
        loop.stages.add("lan_global_timer", [timers = mission.timers](FrameStageCall&) {
            timers->bindings.share_global_timer();
        });
    }
    // The host's interact prompts for this client, as the timers bound once the load pump stopped.
    if (mission.hud != nullptr)
        s.objects.own("LAN client interact",
                      bind_lan_client_interact(lan->core(), &mission.hud->interact, loop.gui_overlay != nullptr,
                                               mission.hud->host, [&loop] { return loop.frame; }, out));
    // The input script's LAN waits count the core's peers and humans.
    lan::LanNetCore* core = &lan->core();
    loop.script.peer_count = [core] { return core->peer_count(); };
    loop.script.remote_human_count = [core] { return core->remote_human_count(); };
    if (options.mission_scripts)
        install_lan_quick_chat(loop, level_quick_chat_inputs(lan->core(), mission.hud, mission.combat,
                                                             loop.gui_overlay));
    PlayerLeftNotice left;
    if (mission.hud != nullptr && mission.hud->hud) left.hud = &*mission.hud->hud;
    if (mission.hud != nullptr && mission.hud->host != nullptr) {
        const auto& strings = mission.hud->host->objective_natives.inputs().localization;
        if (strings) left.texts = &*strings;
    }
    left.frontend = s.services.frontend;
    left.frame = [&loop] { return loop.frame; };
    left.out = &out;
    lan->remote_humans().player_left = [left](std::uint16_t client) { show_player_left(left, client); };
    return true;
}

// A LAN level's roster, quit notices, agent records and shared endings.
bool set_up_lan_agent_records(LevelSetup& s) {
    const PlayOptions& options = s.options;
    LevelSetupServices& services = s.services;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    std::ostream& out = s.out;
    loop.script.backpack_near_remote_human = remote_backpack_finder(
        *lan, loop.world, mission.combat != nullptr ? mission.combat->session.get() : nullptr);
    if (loop.gui_overlay != nullptr) {
        lend_network_roster(*loop.gui_overlay->host, *lan);
        loop.script.roster_ready = [host = &*loop.gui_overlay->host]() -> std::optional<bool> {
            return roster_players_ready(*host);
        };
        // A kick or a departed host while the level plays: the player
        // reads the notice and answers it; the answer ends the level
        // (its debrief, then the front end), as a quit the game still
        // plays (the network game's play flag set) or one it lost.
        if (gui::GuiRuntime* runtime = loop.gui_overlay->runtime) {
            lan->lend_quit_popup([runtime](std::uint8_t kind, const std::string& key,
                                           const std::optional<std::string>& message) {
                runtime->network_quit_popup(kind, key, message);
            });
        }
        loop.gui_overlay->host->mission_call_82 = [host = &*loop.gui_overlay->host](
                                                      gui::Widget*, std::int32_t,
                                                      const gui::GuiInputEvent*) {
            return host->network_game_playing();
        };
    }
    if (services.frontend != nullptr) {
        HudObject* hud =
            mission.hud != nullptr && mission.hud->hud ? &*mission.hud->hud : nullptr;
        const Localization* texts = nullptr;
        if (mission.hud != nullptr && mission.hud->host != nullptr) {
            const auto& strings = mission.hud->host->objective_natives.inputs().localization;
            if (strings) texts = &*strings;
        }
        bind_level_agent_updates(
            s.objects, *lan, *services.frontend, hud, texts, [&loop] { return loop.frame; }, out,
            frontend_platform_badge(services.front_end));
        lan->frontend_lobby = frontend_level_lobby(services.front_end, hud);
        // The lobby sends the agent's whole record when it first sees a
        // player, as the loadout's Accept does.
        if (loop.gui_overlay != nullptr) {
            FrontendSession* frontend = services.frontend;
            std::function<std::vector<std::uint8_t>()> full = [frontend] {
                return frontend->encode_agent_data(0, 0);
            };
            if (mission.combat != nullptr)
                full = flushed_before(std::move(full), *frontend, *mission.combat->session);
            loop.gui_overlay->host->agent_data_send_call = [core = &lan->core(), full = std::move(full)] {
                core->send_agent_update(full());
            };
        }
        if (mission.combat != nullptr)
            install_lan_agent_stats(loop, lan->core(), *services.frontend, *mission.combat->session,
                                    options.loadout.has_value() && !options.loadout_screen);
    } else {
        bind_agent_update_drop(lan->core(), out);
    }
    if (s.shared_endings) {
        if (services.frontend == nullptr)
            level_setup_fail("The LAN shared endings need the front end's agent records");
        services.frontend->set_shared_endings(true);
        SharedEndingRecords records = frontend_ending_records(*services.frontend);
        if (mission.combat != nullptr)
            records.final_records = flushed_before(std::move(records.final_records), *services.frontend,
                                                   *mission.combat->session);
        records.level_ended = services.network_level_ended;
        install_lan_shared_ending(*lan, loop, std::move(records));
    }
    return true;
}

bool set_up_scores_display_step(LevelSetup& s) {
    FrameLoop& loop = *s.loop;
    loop.test_entries.scores_display =
        set_up_scores_display(s.load, s.lan, loop.gui_overlay != nullptr ? loop.gui_overlay->figures() : nullptr, s.out);
    return true;
}

bool install_environment_boxes_step(LevelSetup& s) {
    install_environment_boxes(s.load, s.made, s.out);
    return true;
}

// Every step of the setup, added in its order.
LevelSetupSteps level_setup_steps() {
    LevelSetupSteps steps;
    steps.add("damage_rules", set_up_damage_rules);
    steps.add("lan_session", set_up_lan_session_step);
    add_mission_setup_steps(steps);
    steps.add("lan_blasts", set_up_lan_blasts);
    steps.add("environment_boxes", install_environment_boxes_step);
    steps.add("activate_all", [](LevelSetup& s) {
        activate_all(s.options, s.load);
        return true;
    });
    steps.add("coop", set_up_coop_step);
    steps.add("player_model", [](LevelSetup& s) {
        start_player_model(s.options, s.load);
        return true;
    });
    steps.add("frame_loop", set_up_frame_loop_step);
    steps.add("mission_frame", install_mission_frame);
    steps.add("frame_stages", install_level_frame_stages);
    steps.add("frame_records", set_up_frame_records);
    steps.add("test_entries", set_up_test_entries);
    steps.add("player_camera", set_up_player_camera_step);
    steps.add("frame_draw", set_up_frame_draw_step);
    steps.add("effect_draws", set_up_effect_draws);
    steps.add("lighting", set_up_lighting_and_stealth);
    steps.add("gui_overlay", set_up_gui_overlay_step);
    steps.add("level_start_options", set_up_level_start_options);
    steps.add("lan_finish", set_up_lan_frame);
    steps.add("lan_agent_records", set_up_lan_agent_records);
    steps.add("scores_display", set_up_scores_display_step);
    return steps;
}

}  // namespace

FrameLoop* set_up_level(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                        LevelSetupServices& services, std::ostream& out) {
    const LevelSetupSteps steps = level_setup_steps();
    LevelSetup setup{pass, load, objects, services, out, pass.options};
    const PlayOptions& options = pass.options;
    const bool walked = steps.walk(setup, [&options, &setup](SetupGate gate) {
        switch (gate) {
            case SetupGate::always: return true;
            case SetupGate::lan: return setup.lan != nullptr;
            case SetupGate::mission_scripts: return options.mission_scripts;
            case SetupGate::mission_lan: return options.mission_scripts && setup.lan != nullptr;
            case SetupGate::combat: return options.mission_scripts && options.combat;
        }
        return false;
    });
    return walked ? setup.loop : nullptr;
}

}  // namespace tovik::play
