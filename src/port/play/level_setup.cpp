/*
 * Turns a loaded level into a frame loop that is ready to run. set_up_level makes the mission's
 * objects first, then the loop record, and then fills the loop's callbacks and pointers from
 * whatever the mission set-up returned. Objects with a lifetime go into LevelObjects, and
 * everything else refers to them by plain pointer, so the order of the own calls is also the order
 * of dependence: release runs it backwards. Optional parts are null pointers that each later step
 * tests before it connects to them.
 */
#include "level_setup.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ios>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "actor_world.h"
#include "controller_device.h"
#include "figure_builder.h"
#include "frame_draw.h"
#include "frame_pacer.h"
#include "host_window.h"
#include "keyboard_state.h"
#include "level_combat.h"
#include "level_coop.h"
#include "level_generators.h"
#include "level_npc_reset.h"
#include "level_shadow_frame.h"
#include "level_gui_overlay.h"
#include "level_hud.h"
#include "level_lighting_step.h"
#include "level_mission_effects.h"
#include "level_mission_scripts.h"
#include "level_mission_timers.h"
#include "level_sound_layer.h"
#include "level_world_pump.h"
#include "lift_riders.h"
#include "loading_screen_host.h"
#include "parallel_copy.h"
#include "port_settings.h"
#include "pass_end_reports.h"
#include "pilot_step.h"
#include "play_cheats.h"
#include "render_thread.h"
#include "script_world_handlers.h"
#include "scripted_run.h"
#include "worker_pool.h"

namespace tovik::play {
namespace {

[[noreturn]] void level_setup_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The setup reads the time here both for the step clock and for the pacer's window, so a clock
// supplied by the services governs both.
FrameTime level_setup_now_of(const LevelSetupServices& services) {
    return services.now ? services.now() : std::chrono::steady_clock::now();
}

// Steps 4 to 15: the mission's scripts and everything that hangs on them.
// What the mission set-up made that the frame loop steps.
struct MissionSetUp {
    // All of these are borrowed from the level's objects or from members of them. Without mission
    // scripts all stay null, and combat is also null when the option is off.
    MissionScriptLevel* scripts = nullptr;
    LevelHud* hud = nullptr;
    LevelCombat* combat = nullptr;
    LevelSoundLayer* sound = nullptr;
    LevelMissionTimers* timers = nullptr;
    GameSoundManager* sound_manager = nullptr;  // filled by the sound layer
    LevelWorldPump* world_pump = nullptr;
    NiEventWorld* ni_world = nullptr;  // the level's event objects, when it has them
    LevelMissionEffects* effects = nullptr;  // the water sink's records
};

MissionSetUp set_up_mission(const PlayOptions& options, LevelLoad& load, LevelObjects& objects,
                            const LevelSetupServices& services, std::ostream& out) {
    // The empty result is a valid one: the caller then connects no scripts, HUD, sound or combat,
    // and the loop runs on the actor world alone.
    if (!options.mission_scripts) return {};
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
        objects.own("mission scripts", set_up_mission_scripts(inputs, out));
    mission.host->objective_query = services.objective_query;
    register_port_npcs(*mission.host, load.partners, load.npc_figures);
    LevelGenerators& generators =
        objects.own("generator step", install_level_generators(load, mission, options, out));
    const MissionEffectInputs effect_inputs{
        *services.disc, options, load.population.population, *load.actors->world,
        mission.materials.get(), mission.host.get(), mission.world.get(),
        &load.containers.nie_headers, load.actors->player,
        roster_player_object(load.roster.entries, load.population.population)};
    LevelMissionEffects& effects =
        objects.own("particle state", set_up_mission_particle_state(effect_inputs, out));
    // Fills the effects' event world, which the sound layer, the result and the world pump read
    // below, so it has to come before them.
    set_up_mission_ni_event_world(effects, effect_inputs, out);
    LevelHud& hud = objects.own("HUD", set_up_mission_hud(*services.disc, options, mission, out));
    // The sound layer gets the address of the manager pointer, not its value, because the pointer
    // is filled only while the layer is set up.
    SoundLayerInputs sound{*services.disc, options, load.population.population,
                           load.roster.entries, *load.actors->world, load.actors->player,
                           mission.host.get(), effects.ni_world.get(), &effects.sound_manager,
                           {load.actors->player},
                           mission_actor_event_services(effects, mission.materials)};
    // The list already starts with the player. Figures that stand for no actor are left out.
    for (const auto& figure : load.npc_figures) {
        if (figure && figure->actor) sound.actors_at_setup.push_back(*figure->actor);
    }
    LevelSoundLayer& layer = objects.own("sound layer", set_up_level_sound_layer(sound, out));
    // The script handler needs both a script world and sound objects; with either missing, neither
    // the handler nor the layer's link back to the scripts is set.
    if (mission.world && layer.sound_objects) {
        install_sound_object_handler(*mission.world, *layer.sound_objects, out);
        layer.script_world = mission.world.get();
    }
    // Actors that a generator makes during play are not in the list above, so they get the layer's
    // hooks here as they appear. The hooks are captured by value, and the callback's second
    // argument is not used.
    generators.actor_made = [hooks = layer.actor_hooks](std::uint64_t actor, std::uint32_t) {
        install_actor_hooks(hooks, actor);
    };
    report_level_hud(hud, out);
    // The four values fill the first four fields by position: scripts, HUD, combat, sound. A field
    // added or moved among them shifts the rest. Combat stays null until its own step below.
    MissionSetUp made{&mission, &hud, nullptr, &layer};
    // Read only now, after the sound layer had its chance to fill the pointer; a copy taken
    // earlier would miss it.
    made.sound_manager = effects.sound_manager;
    made.ni_world = effects.ni_world.get();
    made.effects = &effects;
    made.timers = &objects.own(
        "mission timers",
        set_up_mission_timers({*services.disc, options.mission, hud, *mission.host,
                               effects.sound_manager, effect_inputs.player_key},
                              out));
    // Combat comes after the generators and links itself into them, so that spawned NPCs join and
    // leave the session. The goggles are given inside this block because the item goes to the
    // combat session.
    if (options.combat) {
        made.combat = &objects.own("combat", set_up_mission_combat(load, mission, *services.disc, options, out));
        link_lift_riders(mission.lifts.world, made.combat->session.get());
        // A released spawned NPC lets go of what the combat session holds for it.
        generators.teardown_steps = combat_teardown_steps(*made.combat->session);
        // A spawned NPC joins the combat as the world adds it.
        generators.join_combat(spawned_npc_combat_join(*made.combat));
        if (options.goggles_item)
            out << give_goggles_item(*made.combat->session, *options.goggles_item);
    }
    // ResetNpc rebuilds an authored NPC through the level's figure builders.
    if (std::unique_ptr<LevelNpcReset> reset =
            install_level_npc_reset(load, mission, made.combat, options, out))
        objects.own("NPC reset", std::move(reset));
    // Takes the address of the sound manager pointer, as the sound layer did, so the pointer has
    // to stay in the effects object rather than in a local copy.
    made.world_pump = &objects.own(
        "world pump", make_level_world_pump(mission, effects.ni_world.get(), &effects.sound_manager, out));
    // The mission starts last, when the handlers, actor hooks and combat links that its scripts
    // can reach are in place.
    start_mission_level(mission, options, out);
    return made;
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
    // A level without a player body has no model to start.
    if (!load.body.character) return;
    load.body.character->play(options.motion, MotionInstallMode::replace);
    const auto commands = default_actor_context();
    load.body.character->apply_commands(commands);
}

// The end of the setup: the frame loop's records and input files, the end of
// the loading screen. False when the window was closed while the level
// loaded.
bool set_up_loop_records(LevelPass& pass, const LevelSetupServices& services,
                         FrameLoop& loop, std::ostream& out) {
    const PlayOptions& options = pass.options;
    // A script path marks the run as scripted, which later keeps the controller from being made
    // and, unless the live clock is asked for, stops the world clock from running live.
    if (!options.script.empty()) {
        loop.scripted = true;
        loop.script.records = read_input_script(std::filesystem::path(options.script));
    }
    out << "Worker threads (port-only, 132mt3): " << services.worker_count
        << (services.worker_count != 0
                ? " (the draw preparation: skinning and the particle programs, merged in order)"
                : " (off)")
        << "\n";
    // A false result travels up as a null loop from set_up_level, and the pass then ends without
    // playing a frame.
    if (pass.loading_screen && pass.loading_screen->host) {
        if (!finish_loading_screen(pass.loading_screen->host)) return false;
    }
    return true;
}

// The window, the render thread and the mission's time cues.
HostWindow* set_up_window(LevelPass& pass, LevelObjects& objects, LevelSetupServices& services,
                          FrameLoop& loop, const LevelMissionTimers* timers, std::ostream& out) {
    const PlayOptions& options = pass.options;
    loop.lighting = options.textured;
    HostWindowOptions settings = default_window_settings();
    settings.client_width = 1280;
    settings.client_height = 800;
    // An explicit size replaces both defaults together, width first.
    if (options.window_size) {
        settings.client_width = (*options.window_size)[0];
        settings.client_height = (*options.window_size)[1];
    }
    if (!options.frontend) {
        settings.title = options.activate_all ? L"Tovik sandbox (diagnostic: --activate-all)"
                                              : L"Tovik sandbox";
    }
    // Without a window service the level runs with no window at all. A hidden run still asks for
    // one, but not to be shown.
    HostWindow* window = services.window ? services.window(settings, !options.hidden) : nullptr;
    if (window) window->clear_input_events();

    auto thread = std::make_unique<gfx::RenderThread>(services.render_thread);
    // Large copies are spread over the pool only when the pool exists and has workers; otherwise
    // the thread keeps its own copy function. The lambda holds the hook by value because the local
    // one ends with this block.
    if (services.worker_pool && services.worker_count != 0) {
        const auto copy = parallel_copy_hook(*services.worker_pool);
        thread->set_copy_function(
            [copy](std::uint8_t* destination, const std::uint8_t* source, std::uint64_t count) {
                copy(destination, source, static_cast<std::size_t>(count));
            });
    }
    // Printed before the thread is handed over, since the local pointer is empty after the move.
    out << "Render thread (port-only, 132mt2): "
        << (thread->threaded() ? "on (submission and present one frame behind)" : "off") << "\n";
    loop.render_thread = &objects.own("render thread", std::move(thread));
    if (window) {
        PlayWindowState* state = nullptr;
        // The window state exists only when the services supply a holder for the window; without
        // it the loop has a window but no state, so later steps test the pointer.
        if (services.window_holder) {
            auto made = std::make_unique<PlayWindowState>();
            made->window = services.window_holder;
            made->bindings = services.bindings;
            made->settings = services.settings_store;
            made->render_thread = loop.render_thread;
            made->hidden = options.hidden;
            // A script normally shuts out live input; pad devices supplied by the services keep it
            // on even then.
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
            state = &objects.own("window state", std::move(made));
            loop.window_state = state;
        }
        // The state may be null here. It has to be complete by now, with its render thread set,
        // because the frame window is built over it.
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
    // A controller is made only for an unscripted run and only when the holder is still empty, so
    // one that is already there is reused. The holder keeps ownership, and the loop gets a plain
    // pointer.
    if (!loop.scripted && services.controller && !*services.controller && services.make_controller) {
        *services.controller = services.make_controller();
    }
    loop.controller = services.controller ? services.controller->get() : nullptr;
    if (loop.window_state) loop.window_state->controllers = loop.controller;
    loop.simulated_pads = services.simulated_pads;
    loop.pad_devices = services.pad_devices;
    loop.tracker = services.tracker;
    if (!options.test_pads.empty()) {
        loop.test_pads.emplace(services.test_pads);
        out << "Simulated controllers (port-only test, --test-pads): " << options.test_pads << "\n";
    }
    loop.script.current = 0;
    // Playback starts at the first record: a first count of 30 leaves 30 frames to go, and an
    // empty script leaves 0.
    loop.script.frames_left = loop.script.records.empty() ? 0 : loop.script.records[0].count;
    loop.script.action_done.reset();
    // A world without its player (a setup of its own) has nothing to fade.
    ActorWorld& world = *load.actors->world;
    // The size test must come first, because the deleted test looks up the slot.
    if (load.actors->player < world.size() && !world.deleted(load.actors->player)) {
        start_level_fade_in(world.actor(load.actors->player), 0, out);
    }

    loop.mission = options.mission;
    loop.pass = pass.number;
    loop.fixed_step = load.step.dt;
    loop.dt_trace = load.step.trace;
    loop.frame_limit = options.frames;
    loop.hold.hold_file = std::filesystem::path(options.frames_hold_file);
    loop.test_close = options.test_close;
    FrameWindowTests& tests = loop.window_tests;
    tests.window_keys = options.test_window_key;
    if (options.test_minimize) tests.minimize.emplace(options.test_minimize->frame, options.test_minimize->count);
    if (options.test_focus_loss) {
        tests.focus_loss.emplace(options.test_focus_loss->frame, options.test_focus_loss->count);
    }
    tests.alt_enter = options.test_alt_enter;
    if (options.test_crash) tests.crash.emplace(options.test_crash->kind, options.test_crash->frame);
    loop.god = options.god;
    loop.now = services.now;
    loop.flashlight_frames = options.flashlight_frames;
    loop.test_mouse = parse_test_mouse(options.test_mouse);
    loop.hidden = options.hidden;
    // Takes over the mouse settings that the window step read; without a window state the loop
    // keeps its own.
    if (loop.window_state) loop.mouse = loop.window_state->mouse;

    FrameStepClock& clock = loop.clock;
    clock.fixed_step = load.step.dt;
    clock.max_steps = options.max_steps;
    clock.measured_dt = options.measured_dt;
    // The measured step starts at the fixed one, so it holds a usable value before the first frame
    // has been timed.
    clock.measured = load.step.dt;
    // Live without a script, or with a script that asks for it. Any other scripted run is not
    // live, and its steps do not follow real time.
    clock.live = !loop.scripted || options.script_live_clock;
    clock.restart(level_setup_now_of(services));
    if (options.script_live_clock) {
        out << "Script clock (port-only): live world stepping, catch-up enabled\n";
    }
    // An explicit option wins. Otherwise a run is paced when its clock is live or its window is
    // shown: a hidden script without the live clock gets false or false and runs unpaced, while
    // the same script in a visible window is paced.
    const bool pacing = options.frame_pacing.value_or(clock.live || !options.hidden);
    // Leaves the clock's pacer as it was, so the frames run without one.
    if (!pacing) return;
    auto pacer = std::make_unique<LoopPacing>(load.step.dt, services.vsync, options.max_steps);
    pacer->set_cadence(options.frame_cadence.value_or(true));
    pacer->set_window(level_setup_now_of(services));
    // The rate comes from the option when it is above zero, and otherwise from the display the
    // window is on. A hidden or windowless run without the option passes 0.0, meaning that no rate
    // was found.
    double refresh = 0.0;
    if (options.pacing_refresh && *options.pacing_refresh > 0.0) {
        refresh = *options.pacing_refresh;
    } else if (!options.hidden && window) {
        refresh = services.refresh ? services.refresh(*window)
                                   : display_refresh_hz(window->native_handle());
    }
    pacer->lock_to_refresh(refresh);
    // Written after the lock, because the line reports the pacer's refresh rate and state.
    out << frame_pacing_line(load.step.dt, services.vsync, *pacer) << "\n";
    clock.pacer = &objects.own("frame pacer", std::move(pacer));
}

}  // namespace

// Destroys the objects newest first, so each one goes while everything made before it still
// exists. With level load, frame loop records and render thread owned in that order, the render
// thread goes first and the load last. A second call finds the list empty and does nothing.
void LevelObjects::release() {
    while (!entries_.empty()) {
        // The entry leaves the list before its object is destroyed, so the list never shows an
        // object that is half gone. The name stays in the local entry for the report that follows.
        Entry entry = std::move(entries_.back());
        entries_.pop_back();
        entry.object.reset();
        if (released_) released_(entry.name);
    }
}

// Lists the objects still held, oldest first, which is the reverse of the release order.
std::vector<std::string> LevelObjects::names() const {
    std::vector<std::string> names;
    for (const Entry& entry : entries_) names.push_back(entry.name);
    return names;
}

// The callback keeps a reference to the stream, so the stream must outlive the objects that report
// to it.
LevelObjects::Released report_released(std::ostream& out) {
    return [&out](const std::string& name) {
        out << "Level pass (port-only): " << name << " released\n";
    };
}

std::string frame_pacing_line(double step, bool vsync, const LoopPacing& pacer) {
    std::ostringstream line;
    line << "Frame pacing (port-only): step " << std::setprecision(6) << step * 1000.0 << " ms ("
         << std::setprecision(4) << 1.0 / step << " Hz), vsync " << (vsync ? "on" : "off")
         << ", display " << pacer.refresh_hz() << " Hz, " << pacer.describe();
    return line.str();
}

// Returns a loop owned by the level's objects, or null when the window was closed during the load.
// Missing prerequisites throw instead; what was already owned stays with the caller's objects.
FrameLoop* set_up_level(LevelPass& pass, LevelLoad& load, LevelObjects& objects,
                        LevelSetupServices& services, std::ostream& out) {
    const PlayOptions& options = pass.options;
    // Checked first because the mission step, the player's start and the loop itself all use the
    // actor world without testing it.
    if (!load.actors) level_setup_fail("The level setup needs the level's actor world");
    if (pass.network_level) {
        level_setup_fail(
            "A LAN level's setup ends with the LAN core's network level load "
            "(LanNetCore::run_level_network_setup), which is not built into this version yet.");
    }
    const MissionSetUp mission = set_up_mission(options, load, objects, services, out);
    activate_all(options, load);
    LevelCoop* coop = set_up_level_coop(options, load, objects, out);
    start_player_model(options, load);

    // Owned after the mission's objects and so released before them. The callbacks set below hold
    // plain pointers to those objects and rely on this order.
    auto made = std::make_unique<FrameLoop>(*load.actors->world, load.actors->player, out);
    FrameLoop& loop = objects.own("frame loop records", std::move(made));
    if (mission.scripts != nullptr) {
        attach_mission_scripts(*mission.scripts, loop);
        if (MissionScriptHost* host = mission.scripts->host.get()) {
            loop.scripts_pass_end = [host](std::ostream& o) { report_mission_scripts_pass_end(*host, o); };
        }
    }
    if (mission.world_pump != nullptr) attach_level_world_pump(*mission.world_pump, loop);
    if (coop != nullptr) {
        attach_level_coop(*coop, mission.scripts != nullptr ? mission.scripts->host.get() : nullptr,
                          loop);
    }
    if (mission.combat != nullptr) install_combat_frame(loop, *mission.combat, &load.npc_figures);
    if (LevelMissionEffects* effects = mission.effects) {
        // Steps by the world's own step when it has one and by the loop's fixed step otherwise.
        // The loop comes in as the argument, so only the effects are captured.
        loop.water_step = [effects](FrameLoop& l) {
            step_level_water(l.world, effects->water_requests, effects->water_total,
                             l.world.world_step().value_or(l.fixed_step), l.frame, l.out);
        };
    }
    // Needs both parts, and comes after the co-op and the combat frame were each attached to the
    // loop on their own.
    if (coop != nullptr && mission.combat != nullptr) {
        attach_level_coop_combat(*coop, mission.combat->session.get(), loop);
    }
    if (mission.hud != nullptr) {
        LevelHud* hud = mission.hud;
        loop.hud_step = [hud](FrameLoop& l, float dt) { step_level_hud(*hud, l, dt); };
        // The closing report is set only for a HUD with a host, though the HUD itself is stepped
        // either way.
        if (hud->host != nullptr) {
            loop.hud_pass_end = [hud](std::ostream& o) { report_hud_pass_end(hud_pass_state(*hud), o); };
        }
    }
    if (mission.sound != nullptr) attach_level_sound(*mission.sound, loop);
    if (mission.sound != nullptr) loop.sound_device = mission.sound->device.get();
    // A window closed during the load ends the run quietly (the loading
    // screen's end reports it).
    if (!set_up_loop_records(pass, services, loop, out)) return nullptr;
    // Must follow the loop records, because the window's live input and the pacing both depend on
    // whether a script is played.
    HostWindow* window = set_up_window(pass, objects, services, loop, mission.timers, out);
    set_up_scripted_run(pass, load, objects, loop);
    // The pilot finds the combat session's actors by their object IDs.
    if (loop.pilot != nullptr && mission.combat != nullptr) loop.pilot->world.object_ids = mission.combat->object_ids;
    // The frame's test entries call the event objects and the scripts.
    loop.test_entries.ni_world = mission.ni_world;
    if (mission.scripts != nullptr) loop.test_entries.scripts = mission.scripts->host.get();
    // Reads the script records, the scripted flag and the window state, so the three steps before
    // it have to be done.
    set_up_pacing(pass, load, objects, services, window, loop, out);
    // The camera comes before the combat links, the frame draw and the lighting step, which are
    // all given it.
    PlayerCameraStep& camera = set_up_player_camera(load, objects, loop, out);
    if (mission.combat != nullptr) {
        link_player_camera(*mission.combat, camera);
        link_level_tremors(*mission.combat, camera.tremors, loop.frame, loop.out);
    }
    FrameDraw* draw = set_up_frame_draw(options, load, objects, window, loop, &camera, out);
    // ResetLevel kills the decals of the frame draw's shadow pass, when it has
    // one. The frame draw goes before the combat session takes the handler
    // off, but no script runs once the frame loop is over.
    if (mission.combat != nullptr && mission.scripts != nullptr && mission.scripts->world &&
        mission.hud != nullptr) {
        // The HUD pointer is fixed now, but the decal lists are looked up on each reset through
        // the lambda, so a null draw or one without shadows yields null at that moment.
        install_level_reset_handler(
            *mission.scripts->world, *mission.combat->session,
            mission.hud->hud ? &*mission.hud->hud : nullptr,
            [draw]() -> DecalLists* {
                return draw != nullptr && draw->shadows ? &draw->shadows->decals() : nullptr;
            },
            out);
    }
    set_up_lighting_step(options, load, objects, loop, camera, draw, out);
    if (options.gui_overlay && services.disc != nullptr) {
        // Each member may be null or absent with its subsystem, as the overlay can be switched on
        // without mission scripts or combat.
        const LevelGuiServices gui{
            mission.hud, mission.sound_manager,
            mission.combat != nullptr ? mission.combat->session.get() : nullptr,
            combat_player_object_id(load.population.population)};
        set_up_level_gui_overlay(options, *services.disc, gui, draw, objects, loop, out);
    }
    return &loop;
}

}  // namespace tovik::play
