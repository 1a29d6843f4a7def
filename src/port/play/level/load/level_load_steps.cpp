/*
 * Builds a LevelLoad by running the load's stages in a fixed order, each taking what earlier
 * stages left in the same object. Disc data and the containers come first, then the player, the
 * roster and the node graph, then the figures and last the actor world that takes over the
 * collision. A survey run ends before the actor world exists, and a run without hosted AI ends
 * before NPC actors are added. The public entry wraps this sequence so that a failure names the
 * disc data being read.
 */
#include "level_load_steps.h"
#include "disc_reading.h"

#include <filesystem>
#include <stdexcept>

#include "disc_image.h"
#include "level_dumps.h"

namespace tovik::play {

// Scripts and a navigation tuning are both needed, and activate_all rules this out: with all three
// given, this is false while ai_hosted is still true.
bool script_npcs_hosted(const PlayOptions& options) {
    return options.mission_scripts && !options.activate_all && !options.navigation_tuning.empty();
}

bool ai_hosted(const PlayOptions& options) {
    return options.activate_all || script_npcs_hosted(options);
}

namespace {

std::unique_ptr<LevelLoad> load_level_in_order(const LevelLoadRequest& request) {
    PlayOptions& options = request.options;
    const std::string& level = options.mission;
    // The load lives on the heap, so handing the pointer to the caller leaves the addresses of its
    // members unchanged for stages that refer to them.
    auto load = std::make_unique<LevelLoad>();

    // emplace returns a reference to the value inside load->graphs, so that optional must not be
    // reset or filled again while the stages below use it.
    const LevelGraphs& graphs = load->graphs.emplace(
        check_graph_provenance(request.disc, std::filesystem::path(options.graph),
                               std::filesystem::path(options.female_graph), request.disc_digest));
    load->population = read_level_population(request.disc, level);
    const Population& population = load->population.population;
    create_level_containers(load->containers, population);
    load_terrain_pieces(request.disc, level, population, load->containers);
    // Has to come before load_level_objects, which needs these keys.
    collect_referenced_object_keys(population, load->containers);
    if (options.objects) {
        load_level_objects(request.disc, level, population, load->containers, options.textured);
        // NI event models load only inside the objects branch: mission scripts without objects
        // load none.
        if (options.mission_scripts) {
            load_nie_models(request.disc, level, population, load->containers, request.out);
        }
        load->sky = load_level_sky(request.disc, level, load->population,
                                   options.mission_scripts || options.combat, load->containers,
                                   request.out);
    }
    // Binding waits until the terrain, object, NI event and sky stages have had their turn at the
    // containers.
    if (options.textured) {
        load->textures = bind_level_textures(request.disc, level, load->containers,
                                             options.first_pass, request.out);
    }
    load->player =
        read_player_description({request.disc, options, level, population, graphs.male,
                                 graphs.female.has_value(), request.frontend, request.out});
    // The motion sets need the player description, and the body needs the motion sets, so these
    // three stages cannot change places.
    load->motion = build_player_motion_sets(request.disc, graphs, load->player, request.out);
    load->body = build_player_body(request.disc, graphs, load->motion, load->player, options.motion,
                                   load->shared_animation_flag, request.out);
    // The actor gets a plain pointer; load->body keeps ownership of the animation and must not
    // replace it afterwards.
    load->player_actor = {load->body.animation.get(), request.tuning};
    const std::vector<CharacterPart>& parts = load->body.character->parts();
    load->lod1 = load_player_lod1(request.disc, load->player, parts);
    // Runs once the body and the LOD1 both exist, and before the weapon load, which receives the
    // player and LOD1 as this call leaves them. Without mods an empty hook set is passed.
    apply_player_model_mods(request.mods ? *request.mods : CharacterModHooks{}, load->body,
                            load->player, load->lod1);
    if (options.combat) {
        load->weapons =
            load_level_weapons({request.disc, level, load->population.bytes, options.weapon_models,
                                load->player, parts, load->lod1, request.out});
    }

    load->start = player_start_config(population, load->player.skeleton);
    // Settled before the NPC services, the figure builders and the NPC actors are made, since all
    // of them take this step.
    load->step = settle_step_time(options, request.gameplay_60);
    load->start.step = load->step.dt;
    // Follows the population's start and the step so that it can override them; the partner
    // records and the survey then read the resulting position.
    apply_diagnostic_start(load->start, options, request.out);
    load->roster = build_level_roster(population, options, request.out);
    load->nodes =
        build_level_node_graph(population, options, request.partner_on, level, request.out);
    // The request only asks for a partner. The graph is built on that request because it is needed
    // to decide whether the partner can run; the stages below use the decided value.
    load->partner_on = partner_has_nav_nodes(load->nodes, level, request.partner_on, request.out);
    print_node_dump(load->nodes.graph, options.node_dump, request.out);
    print_object_dump(population, options.object_dump, request.out);
    // A negative index means there is no such node, and the script NPCs then get no node limit.
    load->partner_only_node =
        partner_only_node_index(load->nodes, load->partner_on, options.coop_breadcrumbs);
    load->npc = build_level_npc_services(request.disc, level, load->population, load->nodes,
                                         load->step, options.measured_dt, options.npc_trace,
                                         ai_hosted(options), request.out);
    load->npc_parts = list_npc_part_catalogues(request.disc, level, ai_hosted(options));
    if (request.lan_local_key && script_npcs_hosted(options)) {
        load->part_cache = build_level_part_cache(request.disc, level, load->player,
                                                  load->roster.entries, load->npc, request.out);
    }
    // Partners join the same roster as the level's NPCs, so this must precede the figure and actor
    // stages, which walk that one list.
    load->partners = add_partner_records(
        load->roster.entries,
        {load->nodes.graph, load->start.position, level, population.npcs.size(), load->partner_on,
         request.partner_count, request.lan_local_key, script_npcs_hosted(options),
         request.coop_search},
        request.out);
    // The joiners' own starts, after the figures' start node is found near
    // the level's start; a diagnostic start or a CPU partner's level keeps
    // the start as it is.
    if (request.lan_local_key && !options.start && !load->partner_on) {
        place_lan_player_start(load->start, load->nodes.graph, *request.lan_local_key, request.coop_search,
                               request.out);
    }
    load->figure_builders = make_level_figure_builders(
        {request.disc, level, load->npc_parts, load->npc, graphs, load->motion, load->player,
         load->body, load->lod1, request.mods ? *request.mods : CharacterModHooks{}, options.motion,
         options.combat, load->start.health_flag, load->step.dt, request.out});
    if (ai_hosted(options)) {
        // The player's parts are registered before any NPC figure is built with the same builders.
        register_player_parts(load->figure_builders->archives, load->player);
        load->npc_figures = build_level_npc_figures(
            {*load->figure_builders, load->roster.entries, population, load->nodes.graph,
             load->partners, load->start.yaw_degrees, options.activate_all, request.out},
            load->npc.part_statistics);
    }
    // Needs the actor ids of the finished figures, so it follows them; without hosted AI no
    // figures have been built.
    load->hotboxes = build_level_hotboxes(population, figure_actor_ids(load->npc_figures),
                                          script_npcs_hosted(options));
    // The start configuration carries the hotboxes into the actor world, so both fields must be
    // set before make_level_actor_world.
    load->start.hotbox_records = load->hotboxes.hosted_records;
    load->start.hotbox_side_tables = load->hotboxes.ids;
    // Reads the collision from the containers, so it must run before the move below empties them
    // of it.
    load->survey = run_level_survey(options, population, load->hotboxes.registry,
                                    load->containers.collision, load->start.position, request.out);
    // A survey ends the load here, leaving load->actors unset.
    if (load->survey != LevelSurvey::none) return load;
    // From here on load->containers.collision is moved from; collision belongs to the actor world.
    // Changes to load->start must also be made before this call.
    load->actors = make_level_actor_world(std::move(load->containers.collision), load->start,
                                          load->player_actor, request.out);
    LevelActorWorld& actors = *load->actors;
    if (options.textured) {
        // Waits for the actor world because it draws from that world's random state. The textures
        // were filled under the same textured option, so the dereference holds.
        load->materials = build_level_material_animation(
            load->containers.scene, load->containers.texture_groups,
            load->containers.group_templates, load->textures->decoded,
            world_random(*actors.world->random_state()), request.out);
        // Every animator starts from its first step once all are built.
        load->materials->animators.request_reset();
    }
    // Happens before the hosting check, so load->npc.ai must exist even when no AI is hosted.
    link_npc_ai_to_level(*load->npc.ai, actors, level_light_sections(load->population).sections);
    install_movement_order(actors, *load->npc.ai);
    const bool hosted = report_ai_hosting(options, request.out);
    if (!hosted) return load;
    install_frame_route_update(actors, load->npc, request.out);
    load_navigation_tuning(actors, std::filesystem::path(options.navigation_tuning));
    // The player's animated actor has taken the tuning already; the check
    // keeps a load without one from handing NPCs a made-up tuning.
    if (!load->npc_figures.empty() && !request.tuning) {
        throw std::runtime_error("AI actors: the NPC animation tuning (--tuning) is not given");
    }
    // The default tuning is reached only when there are no NPC figures, as the check above has
    // thrown otherwise.
    load->npc_tuning = request.tuning.value_or(ActorAnimationTuning{});
    // The scripts name an authored NPC by its record's ID.
    NpcActorAdded added;
    // Without script NPCs the callback stays an empty function and is passed on that way.
    if (script_npcs_hosted(options)) {
        load->script_npcs =
            std::make_unique<ActorWorldScriptNpcs>(*actors.world, *load->npc.ai, actors.player);
        // The co-op overlay's and the breadcrumbs' nodes lie past the level's
        // own nodes and have no script object: a partner reaching one tells
        // the scripts nothing.
        if (load->partner_only_node >= 0) load->script_npcs->set_node_limit(load->partner_only_node);
        // Captures the object that load->script_npcs owns, so that pointer must not be replaced
        // before the actors have been added.
        added = [&npcs = *load->script_npcs](const NpcRosterEntry& entry, LevelNpcFigure& figure) {
            npcs.add(entry.record_word, *figure.actor, *figure.controller);
        };
    }
    // Uses the same shared animation flag and step as the player's side of the load.
    load->ai_actor_count = add_level_npc_actors(
        load->roster.entries, load->npc_figures,
        {actors, *load->npc.ai, load->nodes.graph, load->player.clips, options.motion,
         load->shared_animation_flag, load->npc_tuning, load->step.dt},
        added);
    if (load->script_npcs) {
        request.out << "Mission script NPCs: " << load->ai_actor_count
                    << " AI NPCs inactive in the actor world\n";
    }
    return load;
}

}  // namespace

// Any read noted by an earlier load is forgotten first, so that an error here cannot name it. When
// a stage throws, the partly built load is destroyed during unwinding, before the handler runs.
std::unique_ptr<LevelLoad> load_level(const LevelLoadRequest& request) {
    // A reader's error says what is wrong; the load adds the disc file,
    // archive member and inner member it was reading, so a broken disc names
    // the place to look.
    DiscReadingScope::forget();
    try {
        return load_level_in_order(request);
    } catch (...) {
        // This call has to leave by throwing, since no return value follows it.
        rethrow_naming_disc_read("Level load of " + request.options.mission);
    }
}

}  // namespace tovik::play
