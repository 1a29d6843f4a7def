#include "level_combat.h"
#include "disc_reading.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "actor_fire.h"
#include "actor_world.h"
#include "level_zones.h"
#include "network_ignitions.h"
#include "level_shadow_frame.h"
#include "actor_world_script_npcs.h"
#include "agent_data.h"
#include "combat_config_callbacks.h"
#include "combat_host_objects.h"
#include "level_host_objects.h"
#include "combat_object_keys.h"
#include "combat_throws.h"
#include "gun_hog_loader.h"
#include "gui_runtime.h"
#include "gun_model.h"
#include "level_agent_statistics.h"
#include "level_frame_loop.h"
#include "level_hud.h"
#include "level_load_callbacks.h"
#include "level_load_steps.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_npc_figures.h"
#include "level_stealth_pass.h"
#include "level_unlock_all.h"
#include "level_world_pump.h"
#include "level_weapons.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "npc_ai_controller.h"
#include "npc_node_graph.h"
#include "npc_route_manager.h"
#include "play_frame_message_pump.h"
#include "play_options.h"
#include "play_sound_requests.h"
#include "play_gui_overlay.h"
#include "player_camera_step.h"
#include "level_script_npc_combat.h"
#include "script_world_handlers.h"
#include "script_tanks.h"
#include "secondary_motion_registry.h"
#include "partner_shield.h"
#include "scripted_effects.h"
#include "simulation_script_world.h"
#include "spawned_actor_services.h"
#include "team_table.h"
#include "vision_modes.h"
#include "hud_object.h"
#include "combat_frame_effects.h"
#include "particle_world.h"
#include "tracer_effects.h"
#include "named_effects.h"

namespace tovik::play {
namespace {

// The frame counter 0055a818 starts where the console's first level frame
// leaves it.
constexpr std::int32_t kCombatFrameCounterStart = 50;

const LevelNpcFigure* figure_of_actor(std::span<const std::shared_ptr<LevelNpcFigure>> figures,
                                      std::uint64_t actor) {
    for (const std::shared_ptr<LevelNpcFigure>& figure : figures)
        if (figure && figure->actor && *figure->actor == actor) return figure.get();
    return nullptr;
}

}  // namespace

std::string agent_record_name(const AgentRecord& record) {
    const auto begin = record.begin() + kAgentNameOffset;
    const auto end = std::find(begin, record.end(), std::uint8_t{0});
    if (end == record.end()) throw std::runtime_error("00336170: an agent name without a NUL");
    return std::string(begin, end);
}

// The gun record's box, widened over the LOD1 meshes when it loads.
constexpr std::size_t kGearPackBoxMinimum = 992;
constexpr std::size_t kGearPackBoxMaximum = 1008;

std::string gear_pack_member(std::span<const std::string> members) {
    std::vector<std::string> found;
    for (const std::string& member : members)
        if (member.substr(0, member.find('.')) == "GEARPACK") found.push_back(member);
    if (found.size() != 1)
        throw std::runtime_error("Combat: the mission WPN.HOG has " + std::to_string(found.size()) +
                                 " GEARPACK members");
    return found.front();
}

BackpackBounds gear_pack_box(const std::vector<std::uint8_t>& member) {
    GunModel model;
    init_gun_model(model, "GEARPACK.SKL", 0, 0, 0, 0, 0, std::nullopt);
    const HogView view{member.data(), static_cast<std::int64_t>(member.size()), nullptr, false};
    (void)read_gun_hog(model, view, nullptr);
    BackpackBounds box{};
    for (std::size_t i = 0; i < 4; ++i) {
        box[0][i] = gun_record_float(model, kGearPackBoxMinimum + 4 * i);
        box[1][i] = gun_record_float(model, kGearPackBoxMaximum + 4 * i);
    }
    return box;
}

std::optional<std::string> coop_hud_line(std::span<const std::uint32_t> partner_ids,
                                         bool no_coop_hud) {
    if (partner_ids.empty() || no_coop_hud) return std::nullopt;
    std::string line = "Co-op HUD (port-only): the HUD treats agent slot";
    if (partner_ids.size() >= 2) line += "s";
    for (std::size_t i = 0; i < partner_ids.size(); ++i) {
        line += i == 0 ? " " : ", ";
        line += std::to_string(i + 1) + " (object " + std::to_string(partner_ids[i]) + ")";
    }
    line += partner_ids.size() == 1 ? " as the second player" : " as the other players";
    line += " (--no-coop-hud: off)\n";
    return line;
}

std::uint32_t combat_player_object_id(const std::vector<NpcRosterEntry>& roster,
                                      const Population& population) {
    return roster_player_object(roster, population);
}

std::vector<std::uint32_t> combat_actor_object_ids(
    const ActorWorld& world, std::uint32_t player_id,
    std::span<const std::shared_ptr<LevelNpcFigure>> figures) {
    std::vector<std::uint32_t> ids{player_id};
    for (std::uint64_t i = 1; i < world.size(); ++i) {
        const LevelNpcFigure* figure = figure_of_actor(figures, i);
        if (figure == nullptr) throw std::runtime_error("Combat: an actor without an NPC figure");
        ids.push_back(figure->actor_id);
    }
    return ids;
}

std::vector<std::pair<std::uint64_t, std::int32_t>> combat_terrain_keys(const Population& population) {
    std::vector<std::pair<std::uint64_t, std::int32_t>> keys;
    for (std::size_t i = 0; i < population.terrain_pieces.size(); ++i)
        keys.emplace_back(i + 1, static_cast<std::int32_t>(population.terrain_pieces[i].id));
    return keys;
}

std::optional<std::int32_t> combat_population_object_id(const Population& population,
                                                        std::uint64_t handle) {
    if (handle < kGobHostBase || handle - kGobHostBase >= population.objects.size())
        return std::nullopt;
    return static_cast<std::int32_t>(population.objects[handle - kGobHostBase].id);
}

std::string combat_session_line(std::uint64_t actors, std::uint64_t registered, bool effect_table) {
    return "Combat session: " + std::to_string(actors) + " actors, " + std::to_string(registered) +
           " registered with the target manager; agent-data unlocks locked (a new game);" +
           (effect_table ? " effect table 00236f20 hosted (muzzle effects 00236a20, barrel smoke "
                           "00232120);"
                         : " effects not drawn (effect table answered -1, service absent);") +
           " agent statistics of a new game (all zero); backpacks hosted (00257640 object, "
           "00170e20 box, 002568f0 update, pickup 00254600); throw flow hosted (hold class 1; "
           "flash, explosion)\n";
}

CombatPerceptionWorld level_perception_world(
    std::function<NpcAiController*(std::uint64_t actor)> controllers,
    const LevelPerceptionInputs& inputs, ActorWorld& actors) {
    if (inputs.ai == nullptr || inputs.routes == nullptr || inputs.nodes == nullptr)
        throw std::runtime_error(
            "Combat: the NPCs' perception needs the AI system, the route manager and the node "
            "graph");
    CombatPerceptionWorld world;
    world.controllers = std::move(controllers);
    world.ai_system = inputs.ai;
    NpcRouteManager* routes = inputs.routes;
    world.player_region = [routes](std::int32_t slot) {
        return player_region_slot(routes->player_regions, slot);
    };
    const NpcNodeGraph* nodes = inputs.nodes;
    world.nearest_node = [routes, nodes](const NpcPoint& position, std::int32_t region_group,
                                         std::optional<float> fallback, std::string_view caller) {
        if (routes->regions == nullptr)
            throw std::runtime_error(
                "NPC perception: the region walk 0015d790 needs the route manager's regions");
        return routes->regions->region_at(*nodes, position, region_group, fallback, caller);
    };
    world.node_graph = nodes;
    // A lit NPC sees the flashlight's owner: each object of the request
    // reaches its controller as a Sight stimulus, awareness of reason 6.
    world.sight_request = [controllers = world.controllers, &actors](
                              std::uint64_t actor, const std::vector<std::uint64_t>& objects) {
        NpcAiController* controller = actor != 0 && controllers ? controllers(actor) : nullptr;
        if (controller == nullptr)
            throw std::runtime_error(
                "Flashlight: a Sight request for an actor without an AI controller");
        constexpr std::int32_t kSightStimulus = 6;
        for (const std::uint64_t object : objects)
            controller->add_sight_awareness(actors.actor(actor), object, kSightStimulus, 0);
    };
    return world;
}

void link_npc_combat(CombatPlaySession& session, const NpcPerceptionLink* perception,
                     LevelNpcFigure& figure) {
    if (!figure.actor || !figure.controller)
        throw std::runtime_error("Combat: an NPC figure without its actor or AI controller");
    figure.controller->set_combat_link(session.npc_combat_link(*figure.actor));
    // The link gives an AI inventory unlimited ammunition; a co-op partner
    // or a remote human counts its rounds as the player does.
    if (figure.kind != LevelNpcFigure::Kind::npc)
        session.combat_world().inventory(*figure.actor).unlimited_ammo = 0;
    if (perception != nullptr) figure.controller->set_perception_link(*perception);
}

namespace {

SecondaryMotionRegistry layer_motion_registry(const AnimationGraphManifest& graph,
                                              const AnimationClipLibrary& clips) {
    SecondaryMotionRegistry registry = make_secondary_motion_registry(graph.graph, clips);
    // Without its clip keys an actor's layer plays through the secondary
    // playback alone: the upper-body pass those keys would run reads adapter
    // records (its secondary record and combat block) that are not hosted,
    // while the layer's one-shots (a reload) must still end.
    registry.clip_keys = nullptr;
    return registry;
}

}  // namespace

std::optional<SecondaryMotionRegistry> figure_motion_registry(const LevelNpcFigure& figure,
                                                              const AnimationClipLibrary& clips) {
    if (figure.figure.graph == nullptr) return std::nullopt;
    return layer_motion_registry(*figure.figure.graph, clips);
}

CombatThrowConfig level_throw_config(std::size_t actors,
                                     std::function<void(const BlastRequest&)> explode,
                                     ScriptScheduler* scheduler) {
    CombatThrowConfig throws;
    throws.motion_registry.resize(actors);
    // The console reads both tuning floats from globals whose values no
    // record of ours carries. A grenade spins -1 and 3 rad/s about x and z;
    // 2 rad/s about y sits between them. Its lowest launch elevation is the
    // quarter turn the actors' own jumps pass to the same solver, so a lob
    // never leaves the hand flatter than 45 degrees.
    throws.projectile_tuning = ThrownProjectileTuning{2.0f, 0.7853982f};
    // The world's gravity, as every other flight and fall of the level uses.
    throws.gravity = CombatPoint{0.0f, 0.0f, -32.18504f, 0.0f};
    // The level's "no target" is the object ID -1 that the requests carry.
    throws.none_word = 0xFFFFFFFFu;
    throws.explosion = std::move(explode);
    if (scheduler != nullptr)
        throws.schedule = [scheduler](float seconds, std::function<void()> done) {
            const float ms = std::round(seconds * 1000.0f);
            if (!std::isfinite(ms) || ms < 0.0f || ms > 2147483647.0f)
                throw std::runtime_error("Combat: a landed item's keep time outside 0 to 2^31 ms");
            scheduler->schedule(static_cast<std::int32_t>(ms), std::move(done));
        };
    throws.first_identity = 1;
    throws.first_launch_number = 1;
    return throws;
}

void apply_goggles_event(CombatFrameStage& stage, const GogglesEvent& event) {
    switch (event.kind) {
        case 3:
            if (stage.vision == nullptr)
                throw std::runtime_error("002609e0: the goggles' vision mode before the level's vision state exists");
            request_vision_mode(*stage.vision, static_cast<std::int32_t>(event.value), false);
            break;
        case 4:
            if (stage.hud == nullptr)
                throw std::runtime_error("00241e30 (the goggles' HUD colours) needs the HUD object");
            stage.hud->set_night_vision(event.value != 0);
            break;
        case 5:
            if (stage.effects != nullptr && stage.effects->table != nullptr && stage.effects->world != nullptr)
                stage.effects->world->night = event.value != 0 ? 1 : 0;
            break;
        default:
            break;
    }
}

std::unique_ptr<LevelCombat> set_up_level_combat(LevelCombatInputs in, std::ostream& out,
                                                 CombatHudSinks hud) {
    auto level = std::make_unique<LevelCombat>();
    CombatPlayConfig config;
    if (const auto line = coop_hud_line(in.partner_ids, in.no_coop_hud)) out << *line;

    const std::vector<std::uint32_t> ids = combat_actor_object_ids(in.world, in.player_id, in.figures);
    config.player = 0;
    config.object_ids = ids;
    level->object_ids = ids;
    for (std::uint64_t i = 0; i < in.world.size(); ++i) {
        std::optional<ActorHitModel> model = in.player_model;
        if (i != 0) {
            const LevelNpcFigure* figure = figure_of_actor(in.figures, i);
            model.reset();
            if (figure != nullptr && figure->figure.attach_model)
                model = actor_hit_model(*figure->figure.attach_model);
        }
        config.models.push_back(std::move(model));
        config.inventory_flags.push_back(i == 0);
        config.loadouts.push_back(i == 0 && in.player_weapon != -1
                                      ? ActorLoadoutEntry{in.player_weapon, -1, 1}
                                      : ActorLoadoutEntry{});
    }
    // The team of an actor: the player's 0, an NPC's its AI controller's.
    CombatConfigServices services;
    services.world = &in.world;
    const auto controller_of = [figures = in.figures,
                                live = in.live_figures](std::uint64_t actor) -> NpcAiController* {
        const LevelNpcFigure* figure =
            live != nullptr ? figure_of_actor(*live, actor) : figure_of_actor(figures, actor);
        return figure != nullptr ? figure->controller.get() : nullptr;
    };
    services.controller_of = controller_of;
    services.frame_rate = &level->frame_rate;
    services.player_camera = &level->player_camera;
    services.host = in.host;
    services.session_object_id = [combat = level.get()](std::uint64_t handle) {
        if (!combat->session)
            throw std::runtime_error("Combat: an actor's Message before the combat session exists");
        return combat->session->object_id(handle);
    };
    services.lan = in.lan;
    services.object_marker_hook = &level->object_marker;
    // The dropped backpacks' zones and the line of sight below them.
    services.player_los = in.los;
    services.population = in.population;
    services.zones = [combat = level.get()]() -> const ZoneView* {
        return combat->gob_presence ? &combat->gob_presence->view : nullptr;
    };
    const CombatConfigCallbacks callbacks = make_combat_config_callbacks(services, out);
    install_combat_config_callbacks(callbacks, config);
    install_combat_actor_callbacks(callbacks, in.world);
    // A dropped backpack's pickup box is the gear pack model's box around it:
    // without it every box is a point that no press ever reaches.
    if (config.backpack_world) config.backpack_world->model_box = in.gear_pack_box;
    if (const Population* population = in.population) {
        config.terrain_keys = combat_terrain_keys(*population);
        config.population_object_id = [population](std::uint64_t handle) {
            return combat_population_object_id(*population, handle);
        };
        // The object's health is the blast objects' (what the mission
        // scripts gave it), which the level builds after the session.
        config.population_damage = [combat = level.get()](std::uint64_t handle, std::uint64_t source,
                                                           std::uint8_t kind, float amount) {
            if (!combat->blasts)
                throw std::runtime_error(
                    "Combat: a bullet struck a placed object before the blast objects exist "
                    "(--mission-scripts)");
            combat->blasts->objects.host_object_damage(handle, source, 0, kind, amount, 0);
        };
    }
    if (hud.aim_view) config.aim_view_hud_sink = std::move(hud.aim_view);
    if (hud.targeting) config.targeting_event_sink = std::move(hud.targeting);
    if (hud.headshot_warning) config.headshot_warning = std::move(hud.headshot_warning);
    if (hud.crosshair) config.crosshair = std::move(hud.crosshair);
    if (in.perception) {
        level->stealth = std::make_unique<StealthPassWorld>();
        level->stealth->actors = &in.world;
        config.stealth_of = [stealth = level->stealth.get()](std::uint64_t actor) {
            return static_cast<std::int32_t>(stealth_level(*stealth, actor));
        };
    }
    // The actors the level's partner-shield set lists (the partners, the
    // player under "NPCs Ignore You"): the NPCs' perception ignores them and
    // their hits.
    config.partner_shielded = [](std::uint64_t actor) { return is_partner_shielded(actor); };
    // A friendly kill's voice line is the killer's own to say.
    config.friendly_kill_line = [world = &in.world](std::uint64_t killer, std::int32_t line) {
        world->actor(killer).friendly_kill_voice(line);
    };
    config.vision_hud = [combat = level.get()](std::uint64_t, const GogglesEvent& event) {
        apply_goggles_event(combat->stage, event);
    };
    config.lights = in.lights;
    config.weapon_models = in.weapon_models;
    config.team_matrix = in.teams;
    config.los_world = in.los;
    config.materials = in.materials;

    level->agent_name = agent_record_name(in.agent);
    config.agent_name = level->agent_name;
    config.menu_screen = in.menu_screen;
    config.menu_colours = in.menu_colours;
    // The perks are the agent record's unlock flags 0, 1, 2 and 5: all
    // locked in a new game's record unless --unlock-all opened them.
    AgentData perks;
    std::copy(in.agent.begin(), in.agent.end(), perks.record.begin());
    config.neck_snap_unlock = agent_unlock_bit(perks, 0);
    config.dual_wield_unlock = agent_unlock_bit(perks, 1);
    config.subtargeting_unlock = agent_unlock_bit(perks, 2);
    config.increased_ammo_unlock = agent_unlock_bit(perks, 5);
    if (in.lan) config.increased_ammo_of = in.lan->increased_ammo_of;
    config.agent_statistics = level_start_statistics(in.agent, in.frontend_agent);
    config.frame_counter_start = kCombatFrameCounterStart;
    config.effects_absent = !in.effect_table;
    if (in.effect_table && in.effect_table_value) config.effect_id = in.effect_table_value;
    // The player's pad zooms the held weapon's view: the zoom answers the
    // field of view that the player camera takes, and its sounds reach the
    // frame's zoom events.
    config.weapon_zoom = true;
    // The throw flow: grenades, stars, the reload's one-shot clip, stuns,
    // fire and effect slots. A thrown item blasts through the explosion
    // world, which the level builds after the session.
    config.throws = level_throw_config(
        in.world.size(),
        [combat = level.get(), &out](const BlastRequest& request) {
            thrown_item_explosion(combat->blasts.get(), out)(request);
        },
        in.host != nullptr ? &in.host->context.scheduler() : nullptr);
    install_combat_throw_callbacks(callbacks, *config.throws);
    if (in.named_effects != nullptr && in.effect_library != nullptr)
        install_named_effects(*config.throws, *in.named_effects, *in.effect_library);
    // In a LAN level the fires this console's combat lights go to the others.
    if (in.lan && in.lan->core != nullptr)
        config.throws->ignition_replication = netbind::network_ignition_sender(*in.lan->core, in.lan->key_of_actor, in.world);
    // A replica's blast (another console's item, whose damage that console
    // sends) is only seen and heard here.
    config.throws->replica_explosion = [&out](const BlastRequest& request) {
        out << "Thrown item replica explosion";
        if (request.centre)
            out << " at (" << (*request.centre)[0] << ", " << (*request.centre)[1] << ", "
                << (*request.centre)[2] << ")";
        out << ": effects and sound only, no damage and no blast message\n";
    };
    if (in.clips != nullptr && in.player_graph != nullptr && in.world.size() > 0)
        config.throws->motion_registry[0] = layer_motion_registry(*in.player_graph, *in.clips);
    if (in.clips != nullptr)
        for (std::uint64_t i = 1; i < in.world.size(); ++i)
            if (const LevelNpcFigure* figure = figure_of_actor(in.figures, i))
                config.throws->motion_registry[i] = figure_motion_registry(*figure, *in.clips);
    level->gear_pack = gear_pack_member(in.wpn_hog_members);

    level->session = std::make_unique<CombatPlaySession>(in.world, in.database, std::move(config));
    level->stage.session = level->session.get();
    for (const std::uint32_t id : ids) level->stage.actor_ids.push_back(static_cast<std::int32_t>(id));
    // Every NPC the level loaded reaches combat through its controller, and,
    // in a level whose NPCs perceive, sees through the session.
    if (in.perception) {
        level->perception = level->session->npc_perception_link(
            level_perception_world(controller_of, *in.perception, in.world));
    }
    for (const std::shared_ptr<LevelNpcFigure>& figure : in.figures)
        if (figure && figure->actor && figure->controller)
            link_npc_combat(*level->session, level->perception ? &*level->perception : nullptr,
                            *figure);
    if (level->perception) out << kNpcPerceptionLinkedLine;
    out << combat_session_line(in.world.size(), level->session->target_registrations().size(),
                               in.effect_table);
    return level;
}

namespace {

constexpr std::uint64_t kGobBlastKey = kGobHostBase;

BlastObjectsSetup level_blast_setup(const LevelBlastInputs& in) {
    BlastObjectsSetup setup;
    setup.object_ids = in.actor_ids;
    const Population& population = in.population;
    for (std::size_t i = 0; i < population.objects.size(); ++i)
        setup.hosts.objects.push_back(
            {kGobBlastKey + i, static_cast<std::int32_t>(population.objects[i].id)});
    std::map<std::uint32_t, float>& hit_points = in.hit_points;
    const auto id_of = [&population](std::uint64_t j) { return population.objects.at(j).id; };
    setup.hosts.health = [&hit_points, id_of](std::uint64_t j) {
        const auto found = hit_points.find(id_of(j));
        return found == hit_points.end() ? 0.0f : found->second;
    };
    setup.hosts.set_health = [&hit_points, id_of](std::uint64_t j, float hp) {
        hit_points[id_of(j)] = hp;
    };
    setup.hosts.present = [zone_active = in.zone_active, id_of](std::uint64_t j) {
        if (!zone_active)
            throw std::runtime_error("Blast world: a GOB's +2d before the zone tracker exists");
        return zone_active(id_of(j));
    };
    // A script object that is an actor: the first live one with the ID.
    setup.actor_record = [&world = in.world, ids = in.actor_ids](std::uint32_t id) {
        return object_actor_index(world, ids, static_cast<std::int32_t>(id));
    };
    setup.hosts.position = [&population](std::uint64_t j) {
        const PopulationVec3& p = population.objects.at(j).position;
        return BlastVector{p.x, p.y, p.z, 1.0f};
    };
    return setup;
}

}  // namespace

void register_level_fire_zones(CombatThrows& throws, const Population& population,
                               std::ostream& out) {
    for (const PopulationFireZone& record : population.fire_zones) {
        const CombatPoint p{record.vector_a.x, record.vector_a.y, record.vector_a.z, 0.0f};
        const CombatPoint q{record.vector_b.x, record.vector_b.y, record.vector_b.z, 0.0f};
        // A record the console's arithmetic cannot hold (a rate past the
        // integers, corners whose sum overflows) stops the set-up naming it.
        try {
            throws.register_fir_zone(make_fir_zone(record.id, p, q, record.scalar_a));
        } catch (const std::runtime_error& error) {
            throw std::runtime_error("FIR: fire zone " + std::to_string(record.id) + ": " + error.what());
        }
    }
    out << "Fire zones: " << population.fire_zones.size()
        << " FIR: zones registered (00261df0 while present and enabled)\n";
}

std::string give_goggles_item(CombatPlaySession& session, std::int32_t item) {
    const std::string answer = session.add_player_item(item);
    return "Goggles item (port-only --goggles-item, 00143df0(inv, " + std::to_string(item) +
           ", 1, 0, 1, 0)): " + answer + "\n";
}

EquipmentLoadoutSelection accept_level_loadout(CombatPlaySession& session, const std::string& value,
                                               std::ostream& out, const LevelUnlockAll* unlocked) {
    const EquipmentLoadoutSelection selection = parse_loadout_option(value);
    if (unlocked != nullptr)
        check_loadout_after_unlock_all({selection.items.begin(), selection.items.end()}, *unlocked);
    const std::string answer = session.apply_equipment_loadout(selection);
    out << "Loadout accept (002bcb50"
        << (is_fresh_profile_selection(selection) ? ", a fresh profile's lists"
            : unlocked != nullptr ? ", from the lists 00332ac0 gives after the PORT-ONLY --unlock-all (every "
                                    "unlock row)"
                                  : ", all-weapons list mode (host test convenience)")
        << "): " << answer << "\n";
    return selection;
}

LevelCombat::LevelCombat() { init_level_decal_lists(decals); }
LevelCombat::~LevelCombat() {
    if (nie_blast != nullptr) *nie_blast = {};
    if (script_world != nullptr) {
        remove_combat_script_handlers(*script_world);
        script_world->tremor_handler = {};
        script_world->blast_handler = {};
        script_world->tank_target_handler = {};
    }
}

bool add_blast_tremor(LevelBlasts& blasts, std::vector<Tremor>& tremors, std::uint32_t id,
                      float duration, float strength, float radius, std::uint32_t frame,
                      std::ostream& out) {
    const std::uint64_t handle = blasts.objects.script_object(static_cast<std::int32_t>(id));
    const BlastVector at = blasts.objects.lookup_object(handle).position;
    add_tremor_with_radius(tremors, {at[0], at[1], at[2], at[3]}, duration, strength, radius);
    out << "AddTremor(" << id << ", " << duration << ", " << strength << ", " << radius
        << ") at frame " << frame << " (0012f910 -> 002727b0): at (" << at[0] << ", " << at[1]
        << ", " << at[2] << "), inner " << tremors.back().inner << ", outer " << radius << "\n";
    return true;
}

void install_tank_target_handler(LevelCombat& combat, const Population& population) {
    if (combat.script_world == nullptr) return;
    combat.script_world->tank_target_handler = [session = combat.session.get(),
                                                &population](std::uint32_t id) {
        return tank_target(*session, population, id, !population.event_objects.empty());
    };
}

void link_level_tremors(LevelCombat& combat, std::vector<Tremor>& tremors,
                        const std::uint32_t& frame, std::ostream& out) {
    if (combat.script_world == nullptr || !combat.blasts) return;
    combat.script_world->tremor_handler = [blasts = combat.blasts.get(), &tremors, &frame,
                                           &out](std::uint32_t object, float duration,
                                                 float strength, float radius) {
        return add_blast_tremor(*blasts, tremors, object, duration, strength, radius, frame, out);
    };
    auto effects = std::make_unique<ScriptedEffectsWorld>();
    LevelBlasts* blasts = combat.blasts.get();
    effects->explosions = &blasts->explosions;
    effects->script_object = [blasts](std::uint32_t object) {
        return blasts->objects.script_object(static_cast<std::int32_t>(object));
    };
    effects->add_tremor = [&tremors](const BlastVector& at, float duration, float strength,
                                     float inner, float outer) {
        add_tremor(tremors, {at[0], at[1], at[2], at[3]}, duration, strength, inner, outer);
    };
    effects->frame = &frame;
    effects->trace = &out;
    combat.script_blasts = std::move(effects);
    combat.script_world->blast_handler = [world = combat.script_blasts.get()](
                                             std::uint32_t source, std::int32_t damage,
                                             float strength, float inner, float outer) {
        return create_script_blast(*world, source, damage, strength, inner, outer);
    };
}

void link_player_camera(LevelCombat& combat, PlayerCameraStep& camera) {
    combat.player_camera = &camera.camera();
    combat.look_at = combat.session->camera_look_at_host();
    camera.look_at_host = &combat.look_at;
}

std::unique_ptr<LevelGobPresence> level_gob_presence(const Population& population) {
    if (population.terrain_pieces.empty() || population.terrain_zones.empty()) return nullptr;
    const ZonePopulation zones = level_zone_population(population);
    ZoneTrackerHost host;
    host.object_exists = [&population](std::uint32_t key) {
        return std::any_of(population.objects.begin(), population.objects.end(),
                           [key](const PopulationObject& o) { return o.id == key; });
    };
    auto presence = std::make_unique<LevelGobPresence>();
    presence->tracker = ZoneTracker(zones, host);
    presence->view = presence->tracker.view();
    return presence;
}

void refresh_gob_presence(LevelGobPresence& presence, const ZonePoint& player) {
    presence.view.set = &presence.tracker;
    presence.tracker.update(presence.view, player);
}

std::optional<std::array<std::uint8_t, 3>> npc_region_at(LevelGobPresence* presence, std::uint64_t actor,
                                                          const std::array<float, 4>& centre) {
    if (presence == nullptr) return std::nullopt;
    return presence->npc_zones.zone_of_position(presence->tracker, presence->view, actor, centre);
}

bool gob_present(LevelGobPresence& presence, const ZonePoint& player, std::uint32_t id) {
    refresh_gob_presence(presence, player);
    return ZoneTracker::is_active(presence.view, id);
}

std::function<bool(std::uint32_t id)> player_gob_presence(LevelGobPresence* presence, ActorWorld& world,
                                                         std::uint64_t player) {
    if (presence == nullptr) return {};
    return [presence, &world, player](std::uint32_t id) {
        const auto at = world.actor(player).position();
        return gob_present(*presence, {at[0], at[1], at[2]}, id);
    };
}

LevelBlasts::LevelBlasts(const LevelBlastInputs& inputs)
    : objects(inputs.world, level_blast_setup(inputs)), explosions(objects, inputs.scheduler) {}

std::function<void(const BlastRequest&)> thrown_item_explosion(LevelBlasts* blasts,
                                                               std::ostream& out) {
    return [blasts, &out](const BlastRequest& request) {
        if (blasts == nullptr)
            throw std::runtime_error(
                "Combat: a thrown item exploded before the explosion world exists");
        const BlastResult result = blasts->explosions.blast(request, false);
        out << "Thrown item explosion: " << result.events.size() << " damage events\n";
    };
}

namespace {

// The sense class of a landed projectile.
constexpr std::uint8_t kLandedProjectileCause = 5;

// What an NPC hears land: the combat frame names a landed projectile's sound
// by its thrower, and the NPC asks the throws about the item itself, so the
// thrower's item in flight (the one that just bounced) stands for it; a
// thrower with none in flight left nothing to hear.
std::optional<std::uint64_t> landed_item_of(CombatThrows& throws, std::uint64_t thrower) {
    for (const ThrownItem& item : throws.throw_world().items())
        if (item.done == 0 && item.owner.handle == thrower) return item.key;
    return std::nullopt;
}

// Only an NPC with its perception hears, and only one this console runs: a
// remote human's figure and an NPC another console owns follow what their
// owner's console makes of it.
bool npc_figure_hears(const LevelNpcFigure& figure) {
    return figure.controller->perception_link != nullptr &&
           figure.kind != LevelNpcFigure::Kind::remote_human && figure.controller->remote == 0;
}

// The sound requests' view of an NPC figure another console runs.
class RemoteFigureHearing final : public NpcHearingController {
public:
    RemoteFigureHearing(ActorWorld& world, LevelNpcFigure& figure) : world_(world), figure_(figure) {}
    bool network_controlled() const override { return figure_.controller->remote != 0; }
    bool disabled() const override { return false; }
    bool has_hearing() const override { return figure_.controller->perception_link != nullptr; }
    std::int32_t& hold_counter() override { return figure_.controller->directed_sound_hold; }
    void hear_landed_projectile(std::uint64_t, std::uint8_t cause, std::uint64_t source,
                                float value) override {
        figure_.controller->hear_landed_projectile(world_.actor(*figure_.actor), cause, source, value);
    }

private:
    ActorWorld& world_;
    LevelNpcFigure& figure_;
};

// An NPC figure that another console runs (not a remote human's figure).
bool runs_elsewhere(const ActorWorld& world, const LevelNpcFigure& figure) {
    return figure.controller && figure.actor && *figure.actor < world.size() &&
           figure.kind != LevelNpcFigure::Kind::remote_human && figure.controller->remote != 0;
}

// That figure, by its actor's handle.
LevelNpcFigure* remote_npc_figure(ActorWorld& world,
                                  const std::vector<std::shared_ptr<LevelNpcFigure>>& figures,
                                  std::uint64_t handle) {
    for (const std::shared_ptr<LevelNpcFigure>& figure : figures) {
        if (!figure || !figure->actor || *figure->actor >= world.size()) continue;
        if (world.actor(*figure->actor).handle() != handle) continue;
        return runs_elsewhere(world, *figure) ? figure.get() : nullptr;
    }
    return nullptr;
}

}  // namespace

NpcRemoteHearing remote_npc_hearing(PlaySoundWorld& sounds, PlaySoundRequests& requests,
                                    ActorWorld& world,
                                    const std::vector<std::shared_ptr<LevelNpcFigure>>* figures) {
    if (figures == nullptr) return {};
    auto held = std::make_shared<std::vector<std::unique_ptr<RemoteFigureHearing>>>();
    // Only the figures another console runs have records: this console's
    // NPCs hear through their own listeners.
    const auto refresh = [&sounds, &world, figures, held] {
        sounds.actor_count = world.size();
        sounds.actor_handle = [&world](std::uint64_t index) { return world.actor(index).handle(); };
        sounds.npc_records.clear();
        held->clear();
        for (const std::shared_ptr<LevelNpcFigure>& figure : *figures) {
            if (!figure || !runs_elsewhere(world, *figure)) continue;
            held->push_back(std::make_unique<RemoteFigureHearing>(world, *figure));
            sounds.npc_records.push_back({true, *figure->actor, held->back().get()});
        }
    };
    NpcRemoteHearing remote;
    remote.can_hear = [refresh, &requests](std::uint64_t target) {
        refresh();
        return requests.can_hear(target);
    };
    remote.deliver = [refresh, &requests](std::uint64_t target, std::uint8_t cause, std::uint64_t source,
                                          float value) {
        refresh();
        requests.direct_sound_to_npc(target, cause, source, value);
    };
    return remote;
}

NpcSoundWorld level_sound_world(ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                                const std::vector<std::shared_ptr<LevelNpcFigure>>* figures,
                                CombatThrows* throws, NpcRemoteHearing remote) {
    NpcSoundWorld sounds;
    sounds.object_of = [&world, &actor_ids](std::int32_t id) -> std::uint64_t {
        for (std::uint64_t i = 0; i < actor_ids.size() && i < world.size(); ++i)
            if (actor_ids[i] == id) return world.actor(i).handle();
        return 0;
    };
    sounds.position_of = [&world](std::uint64_t handle) {
        for (std::uint64_t i = 0; i < world.size(); ++i)
            if (world.actor(i).handle() == handle) {
                const auto p = world.actor(i).position();
                return std::array<float, 3>{p[0], p[1], p[2]};
            }
        return std::array<float, 3>{};
    };
    // A landed projectile's sound names its thrower as its source (the
    // combat frame's landed-projectile events do), and a thrower has no
    // owner of its own: no listener hears the landing for seeing who threw.
    sounds.projectile_owner = [](std::uint64_t) -> std::uint64_t { return 0; };
    // A bump is heard by the NPC bumped into, when it is one that hears
    // (the listeners' own rule below); the player bumped into hears nothing.
    const auto hearing_figure = [&world, figures](std::uint64_t handle) -> LevelNpcFigure* {
        if (figures == nullptr) return nullptr;
        for (const std::shared_ptr<LevelNpcFigure>& figure : *figures) {
            if (!figure || !figure->controller || !figure->actor || *figure->actor >= world.size())
                continue;
            if (world.actor(*figure->actor).handle() != handle) continue;
            return npc_figure_hears(*figure) ? figure.get() : nullptr;
        }
        return nullptr;
    };
    // An NPC another console runs hears through that console: the sound
    // goes to it.
    const auto remote_target = [&world, figures, remote](std::uint64_t target) {
        return figures != nullptr && remote.can_hear && remote_npc_figure(world, *figures, target) != nullptr;
    };
    sounds.directed_filter = [hearing_figure, remote_target, remote](std::uint64_t target) {
        if (hearing_figure(target) != nullptr) return true;
        return remote_target(target) && remote.can_hear(target);
    };
    sounds.directed_deliver = [&world, hearing_figure, remote_target, remote](
                                  std::uint64_t target, std::uint8_t cause, std::uint64_t source,
                                  float distance) {
        LevelNpcFigure* figure = hearing_figure(target);
        if (figure == nullptr) {
            if (remote_target(target)) remote.deliver(target, cause, source, distance);
            return;
        }
        figure->controller->hear_landed_projectile(world.actor(*figure->actor), cause, source,
                                                   distance);
    };
    sounds.listeners = [&world, &actor_ids, figures, throws] {
        std::vector<NpcSoundListener> listeners;
        if (figures == nullptr) return listeners;
        for (const std::shared_ptr<LevelNpcFigure>& figure : *figures) {
            if (!figure || !figure->controller || !figure->actor || *figure->actor >= world.size())
                continue;
            const std::uint64_t index = *figure->actor;
            const SoloActorSimulation& actor = world.actor(index);
            NpcSoundListener l;
            l.object = actor.handle();
            l.id = index < actor_ids.size() ? actor_ids[index] : -1;
            l.life_state = actor.life_state();
            l.present = actor.present();
            l.hears = npc_figure_hears(*figure) ? 1 : 0;
            const auto p = actor.position();
            l.position = {p[0], p[1], p[2]};
            NpcAiController* controller = figure->controller.get();
            l.heard = [&world, controller, index, throws](std::uint8_t cause, std::uint64_t source,
                                                          float distance) {
                if (cause == kLandedProjectileCause && throws != nullptr) {
                    const std::optional<std::uint64_t> item = landed_item_of(*throws, source);
                    if (!item) return;
                    source = *item;
                }
                controller->hear_landed_projectile(world.actor(index), cause, source, distance);
            };
            listeners.push_back(std::move(l));
        }
        return listeners;
    };
    return sounds;
}

CombatPlayFrameInput combat_frame_input(const FrameControls& controls, float dt,
                                        double play_clock) {
    CombatPlayFrameInput input;
    input.dt = dt;
    input.fire_value = controls.square;
    input.lock_button = controls.r1 != 0.0f ? 1 : 0;
    input.switch_value = controls.select;
    input.reload_value = controls.r3;
    // The flashlight button is the D-pad Right extra (pad pressure,
    // --flashlight-tap and --flashlight-hold).
    input.flashlight_value = controls.right_extra;
    // The millisecond clock wraps as the console's 32-bit one does; a clock
    // past the 64-bit range (or not a number) is the range's minimum, whose
    // low word is 0, not a conversion the language leaves undefined.
    const std::int64_t ms = play_session_clock_ms(play_clock);
    input.clock_ms = static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
    return input;
}

void open_weapon_select(FrameLoop& loop) {
    gui::GuiRuntime* runtime = loop.gui_overlay != nullptr ? loop.gui_overlay->runtime : nullptr;
    if (runtime == nullptr || runtime->select_widget == nullptr) {
        loop.out << "Weapon select at frame " << loop.frame << ": "
                 << (runtime == nullptr ? "no in-game GUI (--gui-overlay)"
                                        : "the in-game GUI has no \"weaponselect\"")
                 << "; Select held does nothing\n";
        return;
    }
    if (runtime->select_state == 1) return;  // already open: nothing to say again
    // The map would cover the strip: a hold on the map takes the strip, as
    // the pause menu closes the map when it opens.
    const bool map = runtime->map_open != 0 && runtime->menu_open == 0;
    if (map) runtime->close_map();
    runtime->weapon_select_open(true);
    if (runtime->select_state != 1) {
        loop.out << "Weapon select at frame " << loop.frame
                 << ": not opened while the start or port menu is open\n";
        return;
    }
    if (map) loop.out << "Weapon select at frame " << loop.frame << ": the map closes for it\n";
    loop.out << "Weapon select opened at frame " << loop.frame << " (0045ca20): "
             << runtime->select_items.size() << " entries, the first panel showing entry "
             << runtime->select_index << "\n";
}

void hold_select_for_weapon_select(CombatPlayFrameInput& input, FrameLoop& loop) {
    input.choose_menu = [&loop] { open_weapon_select(loop); };
    // While the select is open its own release of Select picks the weapon:
    // the same release must not cycle past the pick. The GUI may have taken
    // that release (and closed the select, which then animates away) before
    // the combat frame reads it.
    const gui::GuiRuntime* runtime =
        loop.gui_overlay != nullptr ? loop.gui_overlay->runtime : nullptr;
    if (runtime != nullptr && (runtime->select_state == 1 || runtime->select_phase == 2))
        input.switch_inhibit = 1;
    // A tap's release was the map's.
    if (loop.select_tap_to_map) input.switch_inhibit = 1;
}

void install_combat_frame(FrameLoop& loop, LevelCombat& combat,
                          const std::vector<std::shared_ptr<LevelNpcFigure>>* figures,
                          NpcRemoteHearing remote) {
    auto hearing = std::make_shared<NpcSoundWorld>(level_sound_world(
        loop.world, combat.stage.actor_ids, figures, combat.session->combat_throws(), std::move(remote)));
    // The actors' own noises and bumps join the combat's for the next step.
    loop.sense_events = &combat.stage.sense_events;
    loop.object_ids = &combat.stage.actor_ids;
    loop.begin_step_combat = [&combat, hearing](FrameLoop& l) {
        const std::vector<PlaySenseEvent> heard = std::exchange(combat.stage.sense_events, {});
        deliver_sense_events(heard, *hearing, l.frame, l.out);
        CombatPlayFrameInput input = combat_frame_input(
            l.controls, l.world.world_step().value_or(l.fixed_step), l.play_clock);
        hold_select_for_weapon_select(input, l);
        combat.session->begin_frame(input);
    };
    loop.stages.add("combat_end", [&combat](FrameStageCall& c) {
        FrameLoop& l = c.loop;
        combat.stage.dt = l.world.world_step().value_or(l.fixed_step);
        run_combat_frame_stage(combat.stage, l.world, l.frame, l.out);
        // The rate the session's weapon updates read, from the second frame on.
        if (l.frame >= 1) combat.frame_rate = 1.0f / l.world.world_step().value_or(l.fixed_step);
    });
    loop.test_hooks.combat_pass_end = [&combat](std::ostream& o) {
        if (combat.stage.effects != nullptr) print_combat_effect_counts(combat.stage.effects->counts, o);
        if (combat.tracer_trails != nullptr && combat.tracer_trails->tracer_instances.started != 0)
            report_tracer_effects(*combat.tracer_trails, o);
        if (combat.tracer_trails != nullptr &&
            (combat.tracer_trails->named_effects.started != 0 || combat.tracer_trails->named_effects.unknown != 0))
            report_named_effects(*combat.tracer_trails, o);
    };
}

void link_combat_frame_services(LevelCombat& combat, GameSoundManager* sounds, HudObject* hud) {
    combat.stage.sounds = sounds;
    combat.stage.hud = hud;
}

BloodOwnerWorld level_blood_owners(const Population& population, const LevelContainers& containers,
                                   const NpcLosWorld& los, const NiEventWorld* ni_world) {
    BloodOwnerWorld world;
    world.collision = &los;
    world.ni_world = ni_world;
    world.terrain = [pieces = population.terrain_pieces.size()](std::uint64_t geometry) {
        return geometry >= 1 && geometry <= pieces;
    };
    // A pathed object's or a lift's model node goes where its model moved.
    world.moved_node = [models = &containers.moving_models,
                        objects = &population.objects](std::uint64_t k) -> std::optional<ConsoleMatrix> {
        if (k >= objects->size()) return std::nullopt;
        const ModelPlacement* placement = models->placement((*objects)[k].id);
        if (placement == nullptr) return std::nullopt;
        return *placement;
    };
    world.gobs.reserve(population.objects.size());
    for (std::size_t k = 0; k < population.objects.size(); ++k) {
        const PopulationObject& object = population.objects[k];
        BloodGob gob;
        gob.name = object.model;
        gob.kind = object.kind;
        gob.zone_key = object.id;
        const std::optional<ObjectPlacement>* placement =
            k < containers.object_placements.size() ? &containers.object_placements[k] : nullptr;
        // An object the level loaded with its model is in the GOB table with
        // its node; one without a model (no_wxm) has neither.
        if (placement != nullptr && placement->has_value()) {
            gob.table_byte = 1;
            gob.has_model_node = true;
            gob.node_has_transform = true;
            gob.node_matrix = **placement;
        }
        if (k < containers.object_receivers.size() && containers.object_receivers[k])
            gob.receiver = {*containers.object_receivers[k], 1};
        world.gobs.push_back(std::move(gob));
    }
    if (ni_world != nullptr) {
        for (const PopulationEventObject& object : population.event_objects) {
            BloodNie nie;
            nie.name = object.name;
            nie.object = object.id;
            nie.present_byte = 1;
            world.nies.push_back(std::move(nie));
        }
    }
    return world;
}

namespace {

// The frame's blood and scorch marks go into the combat's decal lists over
// its blood owners; a GOB's presence is its zone's, seen from where the
// player stands when the decals are read.
void link_combat_decals(LevelCombat& combat, LevelLoad& load, const NiEventWorld* ni_world) {
    combat.blood_owners = level_blood_owners(load.population.population, load.containers,
                                             load.actors->los_world, ni_world);
    LevelGobPresence* presence = combat.gob_presence.get();
    if (presence != nullptr) {
        combat.blood_owners.zones = &presence->view;
    } else {
        for (const PopulationObject& object : load.population.population.objects)
            ZoneTracker::set_active(combat.unzoned, object.id, true);
        combat.blood_owners.zones = &combat.unzoned;
    }
    CombatFrameEffects& e = combat.frame_effects;
    e.decals = [&combat, presence, &world = *load.actors->world,
                player = load.actors->player]() -> DecalLists* {
        if (presence != nullptr) {
            const auto at = world.actor(player).position();
            refresh_gob_presence(*presence, {at[0], at[1], at[2]});
        }
        return &combat.decals;
    };
    e.blood_rays = blood_ray_caster(combat.blood_owners);
    e.decal_objects = blood_owner_host(combat.blood_owners);
}

}  // namespace

std::unique_ptr<LevelCombat> set_up_mission_combat(LevelLoad& load, MissionScriptLevel& mission,
                                                   DiscImage& disc, const PlayOptions& options,
                                                   std::ostream& out, LevelHud* hud,
                                                   LevelMissionEffects* effects,
                                                   const AgentData* frontend_agent,
                                                   std::optional<CombatConfigLan> lan) {
    if (!load.weapons || !load.weapons->database)
        throw std::runtime_error("Combat: the level's weapon records are not loaded (--combat)");
    const Population& population = load.population.population;
    LevelCombatInputs in{*load.actors->world, *load.weapons->database,
                         combat_player_object_id(load.roster.entries, population),
                         load.npc_figures, nullptr, {}, false, {}, {}, false, -1, nullptr, nullptr, std::nullopt, nullptr};
    if (mission.host) in.teams = &mission.host->team_table;
    in.host = mission.host.get();
    in.los = &load.actors->los_world;
    in.materials = mission.materials.get();
    in.live_figures = &load.npc_figures;
    in.population = &population;
    in.lights = &load.sky.lights;
    in.clips = &load.player.clips;
    if (load.graphs)
        in.player_graph = load.player.skeleton == "FEMALE.SKEL" && load.graphs->female
                              ? &*load.graphs->female
                              : &load.graphs->male;
    if (effects != nullptr && effects->particles && effects->library) {
        in.named_effects = effects->particles.get();
        in.effect_library = effects->library.get();
    }
    if (effects != nullptr && effects->effect_table && effects->particles) {
        in.effect_table = true;
        in.effect_table_value = [table = &effects->particles->table](std::int32_t entry) {
            return effect_table_value(*table, entry);
        };
    }
    if (options.npc_perception) {
        if (!load.npc.ai || !load.npc.routes)
            throw std::runtime_error(
                "Combat: --npc-perception needs the NPC AI and its route manager "
                "(--navigation-tuning)");
        in.perception =
            LevelPerceptionInputs{load.npc.ai.get(), load.npc.routes.get(), &load.nodes.graph};
    }
    if (load.weapons->attach_model) in.player_model = actor_hit_model(*load.weapons->attach_model);
    in.weapon_models = load.weapons->models.get();
    for (const std::shared_ptr<LevelNpcFigure>& figure : load.npc_figures)
        if (figure && figure->kind == LevelNpcFigure::Kind::partner)
            in.partner_ids.push_back(figure->actor_id);
    in.no_coop_hud = options.no_coop_hud;
    in.lan = std::move(lan);
    CombatHudSinks sinks;
    if (hud != nullptr && hud->hud) {
        PlayHudCombatBindings* bindings = &hud->combat_bindings;
        sinks.aim_view = [bindings](const AimViewHudEvent& event) { bindings->aim_view(event); };
        sinks.targeting = [bindings](const TargetingEvent& event) { bindings->targeting(event); };
        sinks.crosshair = [bindings](bool cycling, bool request, const std::optional<HudCrosshairRecord>& held,
                                     const std::optional<std::int32_t>& cycle) {
            return bindings->reticle_switch(cycling, request, held, cycle);
        };
        if (hud->hud->screen) in.menu_screen = &*hud->hud->screen;
        if (mission.host) {
            const MissionScriptHost::Colour& c = mission.host->pickup_text_colour;
            in.menu_colours = {c.r, c.g, c.b, c.a};
        }
        HeadshotCallouts* headshots = &hud->headshots;
        sinks.headshot_warning = [headshots](std::int32_t object) {
            headshots->incoming_warning(object);
        };
    }
    {
        const DiscReadingScope reading;  // the gear pack's box
        const IndexedArchive wpn = index_archive(disc, {"GAMEDATA", options.mission, "WPN.HOG"});
        in.wpn_hog_members = wpn.members;
        const std::string pack = gear_pack_member(wpn.members);
        const auto at = std::find(wpn.members.begin(), wpn.members.end(), pack);
        in.gear_pack_box = gear_pack_box(
            read_member_by_index(disc, wpn)(static_cast<std::uint64_t>(at - wpn.members.begin())));
    }
    if (options.frontend && frontend_agent != nullptr) {
        std::copy(frontend_agent->record.begin(), frontend_agent->record.end(), in.agent.begin());
        in.frontend_agent = true;
    }
    std::optional<LevelUnlockAll> unlocked;
    if (options.unlock_all && !options.frontend) {
        unlocked = unlock_all_from_disc(disc);
        std::copy(unlocked->agent.record.begin(), unlocked->agent.record.end(), in.agent.begin());
        report_unlock_all(*unlocked, out);
    }
    std::unique_ptr<LevelCombat> level = set_up_level_combat(std::move(in), out, std::move(sinks));
    if (effects != nullptr) {
        link_combat_frame_effects(*level, *effects, &load.sky.lights, *load.actors->world);
        link_combat_decals(*level, load, effects->ni_world.get());
    }
    // A round of a weapon with a bullet effect leaves its trail in the
    // level's particle world.
    if (effects != nullptr && effects->particles) {
        install_tracer_effects(level->session->combat_world().effect_services, *effects->particles,
                               mission.host ? &mission.host->context : nullptr);
        level->tracer_trails = effects->particles.get();
    }
    level->motion_registry = [&clips = load.player.clips](const LevelNpcFigure& figure) {
        return figure_motion_registry(figure, clips);
    };
    if (unlocked) level->unlock_all = std::make_unique<LevelUnlockAll>(std::move(*unlocked));
    // An NPC that attacks asks the combat world whether its held weapon can
    // fire now, and its aim reads the secondary states that fire; the notice
    // of its shot counts the burst at the actor's frame (the think groups'
    // counter).
    if (load.npc.ai) {
        load.npc.ai->can_fire_current = can_fire_current;
        load.npc.ai->secondary_state_entry = secondary_state_entry;
        load.npc.ai->actor_frame_counter = [](SoloActorSimulation& actor) {
            return static_cast<std::int32_t>(actor.state_serial());
        };
        load.npc.ai->region_lookup = [combat = level.get()](const std::array<float, 4>& centre,
                                                             std::uint64_t actor) {
            return npc_region_at(combat->gob_presence.get(), actor, centre);
        };
    }
    if (StealthPassWorld* stealth = level->stealth.get()) {
        // Its decreasers come from the mission scripts, its lights are the
        // level's; an actor with its flashlight on counts as targeted.
        stealth->scripts = mission.host.get();
        stealth->lights = &load.sky.lights;
        stealth->targeted = [session = level->session.get()](std::uint64_t slot) {
            return target_record_set(*session, slot);
        };
    }
    if (mission.world) {
        // The scripts' weapon, radar, fire and stun natives act through the
        // session.
        level->script_world = mission.world.get();
        install_combat_script_handlers(*level->script_world, *level->session, out);
        install_tank_target_handler(*level, population);
    }
    // The level's authored fires burn once the terrain zone around them is
    // present and the scripts have not disabled them.
    if (CombatThrows* throws = level->session->combat_throws())
        register_level_fire_zones(*throws, population, out);
    if (mission.script_npcs != nullptr) {
        // A placed object that hurt an NPC (a blast's source) is named to the
        // NPC's scripts by its record's ID.
        mission.script_npcs->set_script_id_of_handle(
            [&population](std::uint64_t handle) -> std::optional<std::uint32_t> {
                if (const auto id = combat_population_object_id(population, handle))
                    return static_cast<std::uint32_t>(*id);
                return std::nullopt;
            });
        install_script_npc_combat_hooks(*mission.script_npcs, *level->session, out);
        install_unscripted_hit_sources(
            *mission.script_npcs, *level->session,
            [&population](std::uint64_t handle) {
                return combat_population_object_id(population, handle).has_value();
            },
            out);
    }
    if (mission.host) {
        // The blast targets: the actors by the object-ID table, then the GOBs.
        // A GOB is present while the player's terrain zone sees it.
        level->gob_presence = level_gob_presence(population);
        std::function<bool(std::uint32_t)> zone_active =
            player_gob_presence(level->gob_presence.get(), *load.actors->world, load.actors->player);
        level->blasts = std::make_unique<LevelBlasts>(LevelBlastInputs{
            *load.actors->world, level->stage.actor_ids, population, mission.host->hit_points,
            std::move(zone_active), mission.host->context.scheduler()});
    }
    return level;
}

void link_combat_frame_effects(LevelCombat& combat, LevelMissionEffects& effects,
                               LevelLights* lights, ActorWorld& world) {
    CombatFrameEffects& e = combat.frame_effects;
    e.service = &effects.effect_service;
    e.world = effects.particles ? &effects.particles->world : nullptr;
    e.table = effects.effect_table && effects.particles ? &effects.particles->table : nullptr;
    e.lights = lights;
    e.wounds = effects.wounds;
    // A bullet crossing water splashes where it crossed, through the level's
    // water sink (with its effect textures) or, without one, a sink that
    // draws nothing.
    e.water_splash = [&world, &effects](const BulletWaterHit& hit) {
        static SoloWaterSink undrawn;
        WaterEffectSink& sink =
            effects.water ? static_cast<WaterEffectSink&>(*effects.water) : undrawn;
        world.water_effects().start_at(hit.size, hit.point[2],
                                       {hit.point[0], hit.point[1], hit.point[2], 1.0f}, sink);
    };
    combat.stage.effects = &e;
}

}  // namespace tovik::play
