#include "play_session.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "animated_character.h"
#include "card_command.h"
#include "command_recording.h"
#include "fp_control.h"
#include "frontend_disc.h"
#include "frontend_session.h"
#include "level_end.h"
#include "level_runner.h"
#include "play_argument_rules.h"
#include "play_command_line.h"
#include "play_disc.h"
#include "play_script_bindings.h"
#include "port_cheats.h"
#include "port_settings.h"
#include "save_icon_files.h"

namespace tovik::play {
namespace {

// The switches that other areas read process-wide: off until the command
// line turns them on.
void apply_process_switches(const PlayOptions& options) {
    set_deferred_skinning(options.deferred_skinning.value_or(false));
    gfx::set_draw_merge(options.merge_draws.value_or(false));
    // The start menu's Cheats entry: shown unless --no-cheat-menu.
    set_port_cheat_menu_enabled(!options.no_cheat_menu);
}

// The memory card commands: the card folder must lie under local. The
// command is completed from the command line and the settings file and run
// by the memory card's own work; its one-line summary ends the session's
// output (a failure's on the error stream), and its result is the exit code.
int run_card_command_phase(const PlayOptions& options, std::ostream& out, std::ostream& err) {
    require_under_local(options.frontend_card);
    tovik::CardCommand command;
    command.kind = static_cast<int>(options.card_command->kind);
    command.file = std::filesystem::path(options.card_command->path);
    command.card_folder = std::filesystem::path(options.frontend_card);
    command.replace = options.card_replace;
    const std::filesystem::path settings =
        options.port_settings.empty() ? std::filesystem::path("local") / "port_settings.txt"
                                      : std::filesystem::path(options.port_settings);
    command.card_backups = load_port_settings(settings).card_backups();
    if (!options.iso.empty()) {
        command.icon_files = [image = std::filesystem::path(options.iso)] {
            return launcher::save_icon_files_from_iso(image);
        };
    } else {
        command.icon_note = "no --iso";
    }
    std::string summary;
    const int result = run_card_command(command, out, summary);
    (result == 0 ? out : err) << summary << "\n";
    return result;
}

}  // namespace

PacingProbeOptions pacing_probe_options(const PlayOptions& options) {
    PacingProbeOptions probe;
    probe.rate = options.pacing_probe->rate;
    probe.frames = options.pacing_probe->frames;
    probe.vsync = options.vsync.value_or(true);
    probe.cadence = options.frame_cadence.value_or(true);
    probe.work_ms = options.pacing_probe_work;
    if (!options.frame_times.empty()) {
        require_under_local(options.frame_times);
        probe.frames_file = options.frame_times;
    }
    return probe;
}

int run_play_session(int argc, wchar_t** argv, const PlaySessionServices& services) {
    // Every translated routine that runs later on this thread relies on it.
    enable_flush_to_zero();
    set_deferred_skinning(false);
    gfx::set_draw_merge(false);
    std::ostream& out = services.out ? *services.out : std::cout;
    std::ostream& err = services.err ? *services.err : std::cerr;

    std::optional<PlayOptions> parsed = parse_command_line(argc, argv, out);
    if (!parsed) {
        return 0;  // --help
    }
    PlayOptions& options = *parsed;
    apply_process_switches(options);

    if (options.pacing_probe) {
        const PacingProbeOptions probe = pacing_probe_options(options);
        return services.pacing_probe ? services.pacing_probe(probe) : run_pacing_probe(probe);
    }
    check_card_replace(options);
    if (options.card_command) {
        return run_card_command_phase(options, out, err);
    }

    check_options_first(options);

    // The start-up: its settings are settled between its first two steps.
    // What it makes lives to the session's end and goes in reverse order.
    std::unique_ptr<StartupSettings> startup;
    const std::unique_ptr<SessionServices> session = start_session_services(
        options,
        [&]() -> StartupSettings& {
            startup = settle_startup_settings(options, out, err);
            return *startup;
        },
        services.hooks, out);

    if (options.frontend_only) {
        const std::unique_ptr<PlayDisc> disc =
            open_play_disc(options, false, disc_image_check(), out);
        FrontendResult result;
        {
            const std::unique_ptr<PlayFrontend> frontend =
                make_play_frontend(services.frontend, *disc->image, session->frontend);
            result = frontend->run();
        }
        out << "Front end: "
            << (result.level ? "hand-off to " + *result.level : "ended without a level load")
            << " (" << result.frames << " frames, " << result.captures.size() << " captures)\n";
        return 0;
    }

    check_options_second(options);
    const DiscImageCheck check = disc_image_check();
    const std::unique_ptr<PlayDisc> disc = open_play_disc(options, true, check, out);
    std::unique_ptr<PlayFrontend> frontend;
    if (options.frontend) {
        frontend = make_play_frontend(services.frontend, *disc->image, session->frontend);
    }
    // The final shutdown runs when the session leaves, normally or with an
    // error on its way out; it releases the front end as a timed step.
    std::optional<PlayShutdownGuard> shutdown;
    if (services.shutdown_arm) {
        PlayShutdownSteps steps;
        steps.release_front_end = [&frontend] { frontend.reset(); };
        steps.arm = services.shutdown_arm;
        shutdown.emplace(std::move(steps), out);
    }
    // game::IsObjectiveComplete asks the front end's agent while a front end
    // plays, else a new game's; the awards tables are read from the disc the
    // first time a script asks.
    ObjectiveAgentRecord objectives(
        [&disc](ProfileAwards& awards) {
            load_boot_resources(awards, *disc->image, awards_script_recorder());
        },
        [&frontend]() -> const AgentData* { return frontend ? frontend->agent_record() : nullptr; },
        out);
    // The program's own level: the load, the setup and the frame loop over
    // the session's window, pads and settings.
    LevelRunnerContext level{*disc->image,
                             check.digest,
                             disc->tuning,
                             startup->display.gameplay_fps,
                             {},
                             out,
                             [&frontend]() -> const AgentData* {
                                 return frontend ? frontend->agent_record() : nullptr;
                             }};
    level.services = [&]() {
        LevelSetupServices setup;
        setup.window = [&](const HostWindowOptions& settings, bool visible) {
            if (!session->window) {
                open_play_window(*session, *startup, options, services.hooks, settings, visible);
            }
            return session->window.get();
        };
        setup.window_holder = &session->window;
        setup.settings_store = session->settings_store.get();
        setup.settings_page = session->settings_page.get();
        setup.bindings = &startup->bindings;
        if (startup->display.frame_overlay_key_set)
            setup.frame_overlay_key = startup->display.frame_overlay_key;
        setup.controller = &session->controller_device;
        setup.make_controller = [&] { return controller_device(services.hooks, nullptr); };
        setup.simulated_pads = session->simulated_pads.get();
        setup.pad_devices = session->play_pad_devices;
        setup.tracker = session->controller.get();
        setup.test_pads = session->test_pads;
        setup.render_thread = startup->display.render_thread;
        setup.vsync = session->vsync;
        setup.worker_pool = startup->worker_pool.get();
        setup.worker_count = startup->worker_count;
        setup.objective_query = [&objectives](const std::string& name) {
            return objectives.is_objective_complete(name);
        };
        setup.frontend = frontend ? frontend->session() : nullptr;
        setup.front_end = frontend.get();
        // A network level plays on the core the front end built for it, with
        // the front end's agent record moved to the core's client slot.
        setup.network_core = frontend ? frontend->network_core() : nullptr;
        if (setup.network_core != nullptr && setup.frontend != nullptr)
            setup.move_local_agent_data = [session = setup.frontend](std::uint32_t client) {
                session->set_local_client(static_cast<std::uint8_t>(client));
            };
        // The port has no pickup-menu preview to hand with the report.
        if (setup.network_core != nullptr && frontend)
            setup.network_level_ended = [front = frontend.get()](bool completed) {
                front->tick_lobby_in_play({}, completed);
            };
        return setup;
    };
    LevelPassLoop loop{options,
                       *disc->image,
                       frontend.get(),
                       session->window.get(),
                       startup->boundary_mods,
                       session->vsync,
                       services.play_level ? services.play_level : level_runner(level),
                       services.loading_screen,
                       out,
                       err};
    return run_play_passes(loop);
}

}  // namespace tovik::play
