/*
 * Runs a play session as a chain of level passes in one process. The front end, when there is one,
 * hands off a level; the pass settles its options, partner and vsync, plays the level and closes
 * it, and a level end leads back to the front end for the next hand-off. Without a front end a
 * single pass plays the mission of the command line. The session's options are shared by the
 * passes and edited between them: one-level switches are cleared when a pass closes, and
 * next-level ones are applied after the following hand-off.
 */
#include "play_level_pass.h"

#include "freed_memory.h"

#include <filesystem>
#include <optional>
#include <string>
#include <stdexcept>

#include "gui_arith.h"
#include "host_window.h"
#include "hud_screen_draw.h"
#include "lan_net_core.h"
#include "launcher_report.h"
#include "loading_port_host.h"
#include "play_command_line.h"
#include "play_services.h"
#include "port_settings.h"
#include "lan_net_level_network.h"

namespace tovik::play {
namespace {

void log_window(HostWindow* window, const std::string& what) {
    if (window) window->log_state(what.c_str());
}

// The front end's network level: its core starts the level's network load
// before the level loads (refused while the previous level's network state
// is left); the play session's network binding lends the core its
// level-start callbacks at the network setup.
bool begin_network_level_load(PlayFrontend& frontend) {
    // The result becomes the pass's network flag, so a level outside the network leaves here
    // before any core is asked for.
    if (!frontend.network_level()) return false;
    lan::LanNetCore* core = frontend.network_core();
    if (core == nullptr)
        throw std::runtime_error("Front end: a network level was handed off without its LAN game core");
    core->level_network().begin_level_network_load(nullptr);
    return true;
}

std::unique_ptr<PassLoadingScreen> make_loading_screen(LevelPassLoop& loop,
                                                       const std::string& level,
                                                       HostWindow* window) {
    LoadingScreenRequest request;
    request.hidden = loop.options.frontend_hidden;
    request.capture_folder = std::filesystem::path(loop.options.frontend_capture);
    request.window = window;
    request.sweep_frame = loop.options.test_device_lost_loading_sweep;
    request.capture_frame = loop.options.loading_capture_frame;
    // A factory set in the loop replaces the real screen; both get the same request.
    return loop.loading_screen ? loop.loading_screen(loop.disc, level, request)
                               : build_pass_loading_screen(loop.disc, level, request);
}

// The run's end: the front end releases its network game.
int end_run(LevelPassLoop& loop) {
    // Reached when the front end ends without a level as well as after the last pass, but not when
    // a pass throws.
    if (loop.frontend) {
        for (const std::string& message : loop.frontend->release_network_game()) {
            loop.out << "Front end: " << message << "\n";
        }
    }
    return 0;
}

LevelPassEnd play_one_level(LevelPassLoop& loop, LevelPass& pass) {
    if (!loop.play_level) {
        throw std::runtime_error(
            "The level load, level setup and frame loop of a level pass are not built into this "
            "version yet.");
    }
    return loop.play_level(pass);
}

// Closing a pass: the trace file, a stored failure, then the front end's
// share. Whether the front end resumes for another pass.
bool close_level_pass(LevelPassLoop& loop, const LevelPassEnd& end) {
    // The closing brackets are written before a stored failure is thrown, so the trace of a failed
    // level is still complete. The stream is tested after the flush because buffered writes may
    // fail only then.
    if (end.trace) {
        *end.trace << "]}\n";
        end.trace->flush();
        if (!*end.trace) throw std::runtime_error("Cannot finish sandbox trace");
    }
    if (!end.deferred_error.empty()) throw std::runtime_error(end.deferred_error);
    // Without a front end nothing can hand off another level, so the pass loop ends here.
    if (!loop.frontend) return false;
    // The level stopped without a level end, for example at a frame limit. The online game is
    // settled as not completed, with no preview, and the session ends.
    if (!end.level_end) {
        loop.frontend->tick_lobby_in_play({}, false);
        return false;
    }
    // Input left over from the level must not act on the front end's pages.
    if (loop.window) loop.window->clear_input_events();
    give_back_freed_memory();
    log_window(loop.window, "level end (" + loop.options.mission + "), front end resume");
    if (end.level_sound) loop.frontend->adopt_level_sound_state(*end.level_sound);
    // Carries the NPC numbering into the next level; the clearing below leaves this option alone.
    if (end.next_npc_serial) loop.options.npc_serial = *end.next_npc_serial;
    clear_one_level_options(loop.options);
    return true;
}

// Returns false with both out parameters untouched when the front end ends without choosing a
// level. Otherwise the order matters: the boundary mods are applied and the network load is begun
// before the loading screen is built for the level.
bool hand_off_first_level(LevelPassLoop& loop, std::unique_ptr<PassLoadingScreen>& loading,
                          bool& network_level) {
    PlayFrontend& frontend = *loop.frontend;
    const FrontendResult result = frontend.run();
    if (!result.level) {
        loop.out << "Front end: ended without a level load (" << result.frames << " frames)\n";
        return false;
    }
    const std::string& level = *result.level;
    if (level != loop.options.mission) {
        loop.out << "Front end: --mission " << loop.options.mission
                 << " replaced by the front end's " << level << "\n";
    }
    loop.options.mission = level;
    loop.out << "Front end: hand-off to the " << level << " play setup\n";
    apply_level_boundary_mods(loop.boundary_mods, frontend.opened_network_session(), level,
                              loop.out, loop.err);
    log_window(loop.window, "front end hand-off to " + level + " (loading screen)");
    network_level = begin_network_level_load(frontend);
    loading = make_loading_screen(loop, level, loop.window);
    return true;
}

}  // namespace

void apply_next_level_options(PlayOptions& options, const std::string& level) {
    // The folder is checked before anything changes: a refused pass leaves
    // the options as the last pass had them.
    std::filesystem::path output;
    // The new folder sits beside the last one with the level's name appended: "out/run" and level
    // "A" give "out/run_A". Since the result is stored back, a following level "B" gives
    // "out/run_A_B".
    if (!options.output.empty()) {
        const std::filesystem::path current(options.output);
        output = current.parent_path() /
                 std::filesystem::path(current.filename().wstring() +
                                       std::wstring(level.begin(), level.end()).insert(0, L"_"));
        if (std::filesystem::exists(output)) {
            throw std::runtime_error("The next level's output folder " + launcher::to_utf8(output) +
                                     " must be new");
        }
    }
    options.mission = level;
    // The capture is replaced even when no next-level one was given, so the last level's request
    // does not repeat. The script, by contrast, stays in force unless a next-level one replaces
    // it.
    options.capture = options.next_level_capture;
    if (!options.next_level_script.empty()) options.script = options.next_level_script;
    // Used for one level only: the source is emptied here and the pilot itself when that level
    // closes, so a third level has none. The record below works the same way.
    if (!options.next_level_pilot.empty()) {
        options.pilot = options.next_level_pilot;
        options.next_level_pilot.clear();
    }
    if (!options.next_level_record.empty()) {
        options.record = options.next_level_record;
        options.next_level_record.clear();
    }
    // Zero means not given and keeps the last level's limit. The god switch below can only be
    // turned on here, never off, and then stays on for later levels.
    if (options.next_level_frames != 0) options.frames = options.next_level_frames;
    if (options.next_level_god) options.god = options.next_level_god;
    if (!output.empty()) options.output = output.wstring();
}

// Runs when a pass closes with a level end, before the next hand-off, so apply_next_level_options
// can fill the pilot and record again. Options not listed here, such as the script, frames and
// god, carry over to the next level.
void clear_one_level_options(PlayOptions& options) {
    options.start.reset();
    options.debug_ni_play.clear();
    options.debug_script_calls.clear();
    options.debug_objective_state.clear();
    options.reset_npc.clear();
    options.flashlight_frames.clear();
    options.goggles_item.reset();
    options.pda_quips.clear();
    options.test_lan_effects.reset();
    options.node_moves.clear();
    options.pilot.clear();
    options.record.clear();
    options.collision_dump.clear();
    options.dt_trace.clear();
    options.audio_wav.clear();
    options.ledge_survey = 0.0f;
    options.hotbox_survey = false;
    options.shadow_capture = 0;
    options.waypoint.reset();
    options.map_marker.reset();
}

std::unique_ptr<PassLoadingScreen> build_pass_loading_screen(DiscImage& disc,
                                                             const std::string& level,
                                                             const LoadingScreenRequest& request) {
    auto screen = std::make_unique<PassLoadingScreen>();
    if (request.window) screen->window = loading_window_host(*request.window);
    LoadingHostOptions options;
    options.hidden = request.hidden;
    options.capture_folder = request.capture_folder;
    // Points into the screen object made above, whose heap address stays the same when the
    // unique_ptr is returned. Null when the request has no window.
    options.window = request.window ? &screen->window : nullptr;
    options.sweep_frame = request.sweep_frame;
    options.capture_frame = request.capture_frame;
    options.port = &session_loading_port_host();
    // The loading screen's IE screen is drawn as the HUD's is, at scale 1.
    options.screen_draw = [](GuiDrawList& list, IeDrawState& state, IeScreen& ie_screen) {
        return hud_screen_draw_003e7670(list, state, ie_screen, HudScreenDrawGlobals{});
    };
    screen->host = std::make_unique<LoadingScreenHost>(build_loading_screen(disc, level), level,
                                                       std::move(options));
    return screen;
}

// Decides the partner in two steps: the command line or the settings ask for one, then the level
// and the network may refuse it. The loadout and the other values are filled in even when the
// partner ends up off.
PassPartner settle_pass_partner(LevelPassLoop& loop, bool command_line_partner,
                                std::uint32_t pass, bool network_level, bool& vsync) {
    PlayOptions& options = loop.options;
    PlayFrontend* frontend = loop.frontend;
    std::optional<PortSettings> settings;
    std::string source;
    // A running front end's settings take the place of the settings file, which is read only
    // without a front end.
    if (frontend) {
        settings = frontend->current_settings();
        source = frontend->settings_source();
    } else if (!options.port_settings.empty()) {
        settings = load_port_settings(std::filesystem::path(options.port_settings));
        source = launcher::to_utf8(options.port_settings);
    }

    PassPartner partner;
    // A partner asked for on the command line skips the settings branches, so from_settings stays
    // false and the network rule further down does not remove it.
    if (command_line_partner) {
        partner.on = true;
    } else if (settings) {
        if (settings->coop_partner && options.no_coop_partner) {
            loop.out << "Port settings (port-only): CPU Partner on (" << source
                     << "), overridden off by --no-coop-partner\n";
        } else if (settings->coop_partner && ai_ready(options)) {
            partner.on = true;
            partner.from_settings = true;
            loop.out << "Port settings (port-only): CPU Partner on (" << source << ")\n";
        } else if (settings->coop_partner) {
            loop.out << "Port settings (port-only): CPU Partner on, skipped: the partner needs "
                        "--mission-scripts and --navigation-tuning\n";
        } else if (pass > 0 && frontend) {
            // The off state is reported only from the second pass on, where the front end's page
            // may have changed it.
            loop.out << "Port settings (port-only): CPU Partner off (" << source << ")\n";
        }
    }
    if (partner.on && !gui::level_online_playable(options.mission)) {
        loop.out << "CPU partner (port-only): none in " << options.mission
                 << ": the original does not offer it for online co-op (the command centre's "
                    "online level table 004acc70, 00297020; TRAINING only offline)\n";
        partner.on = false;
    }
    // Only the partner of the settings is dropped in a network level; one from the command line
    // stays.
    if (partner.on && partner.from_settings && network_level) {
        loop.out << "CPU partner (port-only): off in this network level (the setting's partner "
                    "stands in for an online agent; the other consoles' humans take agent slots "
                    "1..3)\n";
        partner.on = false;
    }
    // This overwrites the command line's own switch, which is why the caller saves it before the
    // first pass.
    options.coop_partner = partner.on;

    const PortSettings defaults;
    const PortSettings& values = settings ? *settings : defaults;
    // For each value the command line wins, then the settings, then the defaults of PortSettings.
    // Presence decides, so a command-line value of false still overrides a setting of true.
    partner.friendly_fire = options.partner_friendly_fire.value_or(values.partner_friendly_fire());
    // The settings file refuses a word other than the three, so its text
    // always parses.
    partner.loadout = options.partner_loadout.value_or(
        parse_partner_loadout(values.partner_loadout()).value_or(PartnerLoadoutMode::automatic));
    partner.pickups = options.partner_pickups.value_or(values.partner_pickups());
    partner.partners = options.coop_partners ? static_cast<std::int32_t>(*options.coop_partners)
                                             : values.coop_partners();

    if (frontend) {
        const bool from_front_end = frontend->vsync();
        // The first pass reports vsync only if the front end's value differs from the session's;
        // later passes report it every time.
        if (from_front_end != vsync || pass > 0) {
            loop.out << "Port settings (port-only): vsync " << (from_front_end ? "on" : "off")
                     << " from the front end (" << source << ") for the " << options.mission
                     << " pass\n";
        }
        vsync = from_front_end;
    }
    return partner;
}

namespace {

int run_level_passes(LevelPassLoop& loop, std::unique_ptr<PassLoadingScreen> loading,
                     bool network_level) {
    PlayOptions& options = loop.options;
    // Saved before the loop because settle_pass_partner writes its result into the same option.
    // Read later, a partner that the settings turned on in pass 0 would count as the command
    // line's in pass 1.
    const bool command_line_partner = options.coop_partner;
    std::optional<std::uint8_t> level_end_state;
    bool keep_network_transport = false;
    std::uint32_t pass = 0;
    for (;;) {
        // Empty on the first pass, whose level is already chosen. It is set only after
        // close_level_pass has returned true, which requires a front end, so the pointer can be
        // used below without a test.
        if (level_end_state) {
            log_window(loop.window, "level end (" + options.mission + ") released, front end resume");
            // The last level's flag must not leak into this one; the new hand-off decides it
            // again.
            network_level = false;
            const FrontendResult result = loop.frontend->resume_after_level(
                *level_end_state, level_teardown_block, keep_network_transport);
            level_end_state.reset();
            keep_network_transport = false;
            if (!result.level) {
                loop.out << "Front end: ended (" << result.frames << " frames, "
                         << result.captures.size() << " captures)\n";
                break;
            }
            const std::string& level = *result.level;
            loop.out << "Front end: hand-off to the " << level
                     << " play setup (the next level, in this process; " << result.frames
                     << " frames, " << result.captures.size() << " captures)\n";
            apply_level_boundary_mods(loop.boundary_mods,
                                      loop.frontend->opened_network_session(), level, loop.out,
                                      loop.err);
            network_level = begin_network_level_load(*loop.frontend);
            // Comes before the loading screen, and may throw if the level's output folder already
            // exists.
            apply_next_level_options(options, level);
            log_window(loop.window, "front end hand-off to " + level + " (loading screen)");
            loading = make_loading_screen(loop, level,
                                          options.frontend_hidden ? nullptr : loop.window);
            ++pass;
        }

        // A network level plays its own copy of the options where they
        // differ for it; the session's options stay for the levels after.
        std::string network_note;
        // Made anew in each pass, so changes for a network level end with it and never reach the
        // session's options.
        std::optional<PlayOptions> network_options;
        if (network_level) {
            network_options = network_level_options(options, network_note);
            if (!network_note.empty()) loop.out << network_note << "\n";
        }
        LevelPass level{network_options ? *network_options : options, pass, {}, loop.session_vsync, network_level,
                        loading.get()};
        level.partner =
            settle_pass_partner(loop, command_line_partner, pass, network_level, loop.session_vsync);
        // Set again because settling the partner may have changed the session's vsync after the
        // pass was filled in.
        level.vsync = loop.session_vsync;
        LevelPassEnd end = play_one_level(loop, level);
        // The level's setup has stopped the screen; what is left goes with
        // the rest of the pass.
        loading.reset();
        if (!close_level_pass(loop, end)) break;
        // Holds a value here, since a pass without a level end has already left the loop. It makes
        // the next round start by resuming the front end.
        level_end_state = end.level_end;
        keep_network_transport = end.keep_network_transport;
    }
    return end_run(loop);
}

}  // namespace

int run_play_passes(LevelPassLoop& loop) {
    std::unique_ptr<PassLoadingScreen> loading;
    bool network_level = false;
    // Without a front end there is no loading screen from a hand-off, and the first pass starts
    // with a null one.
    if (loop.frontend && !hand_off_first_level(loop, loading, network_level)) return end_run(loop);
    return run_level_passes(loop, std::move(loading), network_level);
}

}  // namespace tovik::play
