#include "level_setup_state.h"
#include "parallel_copy.h"
#include "pilot_step.h"
#include "port_settings_page.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "body_change_pump.h"
#include "controller_device.h"
#include "disguise_native.h"
#include "disguise_registry.h"
#include "frame_draw.h"
#include "frame_pacer.h"
#include "frontend_session.h"
#include "gui_runtime.h"
#include "host_window.h"
#include "hud_frame_callbacks.h"
#include "interact_triggers.h"
#include "keyboard_state.h"
#include "lan_actor_keys.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "level_atmosphere.h"
#include "level_body_switches.h"
#include "level_combat.h"
#include "level_coop.h"
#include "level_end.h"
#include "level_frame_loop.h"
#include "level_generators.h"
#include "level_gui_overlay.h"
#include "level_hud.h"
#include "level_lan_effects.h"
#include "level_lan_events.h"
#include "level_lan_session.h"
#include "remote_human_world.h"
#include "level_colour_patches.h"
#include "level_lighting_step.h"
#include "level_loadout_screen.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_nie_blasts.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_shadow_frame.h"
#include "level_shared_endings.h"
#include "level_sound_layer.h"
#include "level_start_options.h"
#include "level_stealth_pass.h"
#include "level_tanks.h"
#include "level_vision.h"
#include "level_vision_draw.h"
#include "level_world_pump.h"
#include "pad_vibration.h"
#include "pass_end_reports.h"
#include "play_cheats.h"
#include "play_frame_message_pump.h"
#include "play_gui_host.h"
#include "play_hosts.h"
#include "play_pacing.h"
#include "play_window_focus.h"
#include "player_camera_step.h"
#include "port_settings.h"
#include "render_thread.h"
#include "scripted_run.h"
#include "spawned_actor_services.h"
#include "vision_modes.h"
#include "lan_net_object_manager.h"

namespace tovik::play {
namespace {

FrameTime level_setup_now_of(const LevelSetupServices& services) {
    return services.now ? services.now() : std::chrono::steady_clock::now();
}

bool set_up_hud_step(LevelSetup& s) {
    s.made.hud = &s.objects.own("HUD", set_up_mission_hud(*s.services.disc, s.options, *s.made.scripts, s.out));
    return true;
}

bool set_up_hud_report_step(LevelSetup& s) {
    report_level_hud(*s.made.hud, s.out);
    return true;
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
    // The frame head looks the refresh up again every 2 seconds.
    loop.display_refresh = window_refresh;
    loop.pacing_refresh = options.pacing_refresh.value_or(0.0);
    loop.next_refresh_check = level_setup_now_of(services) + std::chrono::seconds(2);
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
    // An objective's marker on a world object the session does not move (the
    // exit's) lies on the radar where the level put the object, facing ahead.
    const auto placed_pose = [placed](std::uint32_t id) -> std::optional<HudObjectPose> {
        for (const PopulationObject& object : placed->objects) {
            if (object.id != id) continue;
            return HudObjectPose{{object.position.x, object.position.y, object.position.z, 1.0f},
                                 {object.basis[3], object.basis[4], object.basis[5]}};
        }
        return std::nullopt;
    };
    if (mission.combat == nullptr) {
        hud.blip_pose = placed_pose;
        hud.map_sprite_pose = make_hud_frame_callbacks(std::move(map_sources)).map_sprite_pose;
        return;
    }
    CombatPlaySession* session = mission.combat->session.get();
    const NiEventWorld* ni = mission.ni_world();
    const Population* population = &load.population.population;
    // The HUD targets' blips follow the session's objects and lose them
    // with the objects.
    mission.combat->stage.target_sprites = &hud.target_sprites;
    hud.blip_pose = [session, placed_pose](std::uint32_t id) -> std::optional<HudObjectPose> {
        const std::optional<HudBlipObject> blip = session->hud_blip_object(static_cast<std::int32_t>(id));
        if (!blip) return placed_pose(id);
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
        if (LevelWorldPump* pump = mission.world_pump) {
            coop->pair_states = &pump->pair_states;
            coop->agents = &pump->interact.agents;
        }
        // The partners' level tasks go by the names the level's HUD
        // bindings give its objectives.
        if (LevelHud* hud = mission.hud) {
            coop->objective_name = [hud](std::int32_t objective) {
                return hud->pad_prompt.objective_display_name(objective);
            };
        }
    }
    if (mission.combat != nullptr) {
        // In a LAN level a bump on an NPC another console runs goes to that
        // console, whose NPC hears it.
        NpcRemoteHearing remote;
        if (s.lan != nullptr && s.made.sound != nullptr && s.made.sound->hosts && s.made.sound->world)
            remote = remote_npc_hearing(*s.made.sound->world, s.made.sound->hosts->sound_requests(), loop.world,
                                        &s.load.npc_figures);
        install_combat_frame(loop, *mission.combat, &s.load.npc_figures, std::move(remote));
    }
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
    // 001c1e70: the level's DISGUISE_ skeletons dress the player as the
    // level starts, once its look is built and the combat hits it.
    if (looks != nullptr) {
        std::optional<std::uint32_t> lan_key;
        if (s.lan != nullptr) lan_key = s.lan->core().object_manager().local_player_key();
        looks->start_disguise(load.npc.disguises, s.options.mission, load.npc.skeleton_member_names,
                              lan_key);
    } else if (load.npc.disguise_members > 0) {
        loop.out << level_disguise_not_applied(s.options.mission,
                                               static_cast<std::size_t>(load.npc.disguise_members));
    }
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
    // Its aim looks along the level's sight lines and names the generators'
    // NPCs by their spawn groups.
    if (loop.pilot != nullptr) {
        loop.pilot->world.los = &s.load.actors->los_world;
        if (mission.generators != nullptr) loop.pilot->world.spawned = &mission.generators->records();
    }
    return true;
}

// The frame's test entries call the event objects and the scripts.
bool set_up_test_entries(LevelSetup& s) {
    LevelLoad& load = s.load;
    const MissionSetUp& mission = s.made;
    FrameLoop& loop = *s.loop;
    netbind::LevelLanSession* lan = s.lan;
    loop.test_entries.ni_world = mission.ni_world();
    loop.test_entries.world_pump = mission.world_pump;
    if (mission.ni_world() != nullptr)
        loop.clear_ni_events = [world = mission.ni_world()] { world->clear_pending(); };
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
    camera.ni_world = mission.ni_world();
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

bool set_up_lighting_and_stealth(LevelSetup& s) {
    const MissionSetUp& mission = s.made;
    s.lighting = set_up_lighting_step(s.options, s.load, s.objects, *s.loop, *s.camera, s.draw, s.out);
    // With --npc-perception the level's stealth lighting is on.
    if (mission.combat != nullptr && mission.combat->stealth) {
        attach_stealth_pass(*s.loop, *mission.combat->stealth, *s.camera, frame_draw_aspect(s.draw));
    }
    return true;
}

// The level lights' colour patch sets: the level start's light objects and
// their walks, then a run after each step's zone presence.
bool set_up_colour_patches_step(LevelSetup& s) {
    set_up_level_colour_patches(s.load.containers.colour_patches, s.load.containers.scene, s.load.sky.lights,
                                s.draw, s.lighting, s.objects, *s.loop, s.out);
    return true;
}

// The overlay's four agents, which the map's arrows and callouts name by
// slot: in a LAN game the console's own player and each other console's
// figure in its agent slot; with the co-op HUD the player and the
// partners. Elsewhere every player stays team 0.
void give_overlay_agents(PlayGuiHost& host, const PlayOptions& options, const LevelLoad& load,
                         netbind::LevelLanSession* lan, const LevelCoop* coop, LevelHud* hud) {
    if (!host.local_player.valid) return;
    if (lan != nullptr) {
        // The other consoles' humans arrive and leave during the level: the
        // agents are taken again each time the map opens, before its
        // callouts are placed.
        const auto* figures = &load.npc_figures;
        const auto refresh = [&host, lan, figures] {
            host.give_agent_objects(netbind::lan_agent_objects(
                host.local_player.player, lan->rosters(),
                [figures](std::uint64_t actor) -> std::optional<std::int32_t> {
                    for (const std::shared_ptr<LevelNpcFigure>& figure : *figures)
                        if (figure && figure->actor && *figure->actor == actor)
                            return static_cast<std::int32_t>(figure->actor_id);
                    return std::nullopt;
                }));
        };
        refresh();
        if (hud != nullptr && hud->pad_prompt.map_toggle) {
            hud->pad_prompt.map_toggle = [refresh, &host, toggle = std::move(hud->pad_prompt.map_toggle)](
                                             GameScreenInteract& screen, PadInteractServices& services) {
                if (!host.map_open) refresh();
                return toggle(screen, services);
            };
        }
        return;
    }
    if (coop == nullptr || coop->partners.empty() || options.no_coop_hud) return;
    std::array<std::optional<std::int32_t>, kCoopAgentSlotCount> objects{};
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (coop->slots[i].kind != CoopAgentSlotKind::Empty) objects[i] = coop->slots[i].object;
    host.give_agent_objects(objects);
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
        mission.hud, mission.sound_manager(),
        mission.combat != nullptr ? mission.combat->session.get() : nullptr,
        combat_player_object_id(load.roster.entries, load.population.population),
        mission.timers != nullptr ? &mission.timers->cues : nullptr, services.frontend,
        load.weapons ? load.weapons->database.get() : nullptr,
        load.weapons ? load.weapons->models.get() : nullptr,
        lan != nullptr,
        lan != nullptr && lan->core().memory.read(WorldLanCore::kSessionHostByte, 1) != 0,
        mission.combat != nullptr ? &mission.combat->object_marker : nullptr,
        mission.sound};
    LevelGuiOverlay* overlay = set_up_level_gui_overlay(options, *services.disc, gui, s.draw, s.objects, loop, s.out);
    // 0055de94: the mission SKL.HOG's DISGUISE_ skeletons, which the
    // equipment screens offer.
    if (overlay != nullptr && overlay->overlay) {
        overlay->overlay->host->net_state_272 = {static_cast<std::uint32_t>(load.npc.disguise_members), true};
        // cMan_AddDisguise (00391020), which the equipment screens call for
        // each player they show: the local player's goes to its look, another
        // console's is checked against the look its console sends.
        if (LevelBodySwitches* looks = s.looks) {
            overlay->overlay->host->net_call_273 = [looks, lan, out = &s.out](
                                                       std::int32_t player, std::int32_t index,
                                                       std::int32_t caller) {
                std::vector<LanHumanRosterEntry> humans;
                std::int32_t local = 0;
                if (lan != nullptr) {
                    humans = netbind::lan_human_roster(lan->rosters());
                    local = lan->core().object_manager().local_client_index();
                }
                DisguiseNativeContext context = disguise_native_context(
                    looks->look_session(), lan != nullptr, local, lan != nullptr ? &humans : nullptr);
                context.print = [out](std::string_view line) { *out << line; };
                add_disguise_native(context, player, index, static_cast<std::uint32_t>(caller));
            };
        }
        lend_frontend_agent(*overlay->overlay->host, services.frontend);
        give_overlay_agents(*overlay->overlay->host, options, load, lan, s.coop, mission.hud);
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

}  // namespace

void add_frame_setup_steps(LevelSetupSteps& steps) {
    steps.add("hud", set_up_hud_step, {"mission_scripts"});
    steps.add("hud_report", set_up_hud_report_step, {"hud", "sound_layer"});
    steps.add("frame_loop", set_up_frame_loop_step);
    steps.add("mission_frame", install_mission_frame, {"frame_loop"});
    steps.add("frame_stages", install_level_frame_stages, {"frame_loop"});
    steps.add("frame_records", set_up_frame_records, {"frame_loop"});
    steps.add("test_entries", set_up_test_entries, {"frame_records"});
    steps.add("player_camera", set_up_player_camera_step, {"frame_loop"});
    steps.add("lighting", set_up_lighting_and_stealth, {"player_camera", "frame_draw"});
    steps.add("colour_patches", set_up_colour_patches_step, {"lighting", "frame_loop"});
    steps.add("gui_overlay", set_up_gui_overlay_step, {"frame_draw"});
    steps.add("level_start_options", set_up_level_start_options, {"player_camera", "frame_records"});
}

}  // namespace tovik::play
