/*
 * Carries a level from its finished fade-out through its teardown, and a session through its last
 * steps. level_end_context and install_teardown_services first build a context whose actions write
 * into shared records and a shared debrief. Then step_level_end_fade reports the end of the fade,
 * and end_level takes the player's result, runs one of the teardowns with those actions, checks
 * and logs its report and stops the frame loop. PlayShutdownGuard does its work in its destructor,
 * arming a watchdog around each release.
 */
#include "level_end.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "actor_level_end.h"
#include "controller_device.h"
#include "pad_vibration.h"
#include "play_flow_host.h"
#include "play_options.h"
#include "crash_report.h"
#include "lan_net_core.h"
#include "solo_actor_simulation.h"
#include "tremors.h"
#include "vision_modes.h"
#include "lan_net_session.h"

namespace tovik::play {

namespace {

// Formats the low byte only: 0x114 gives "14". The buffer holds two digits and the terminator.
std::string level_end_hex2(std::uint32_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", value & 0xFFu);
    return text;
}

// An empty arm falls back to the process's own watchdog, with the same 20 seconds.
void arm_watchdog(const ShutdownArm& arm, const std::string& phase, std::int32_t code) {
    if (arm) {
        arm(phase, code, 20.0);
    } else {
        crash::arm_shutdown(phase, code, 20.0);
    }
}

}  // namespace

// The context keeps the address of play_frame and a reference to out, so both must outlive it and
// its debrief action.
LevelEndContext level_end_context(const LevelEndSwitches& switches, const std::uint32_t& play_frame,
                                  std::ostream& out) {
    LevelEndContext context;
    context.native_flow = switches.native_flow;
    context.front_end = switches.front_end;
    context.network_game = switches.network_game;
    if (switches.network_game) context.lan_core = switches.lan_core;
    // Shared between the context and its action: what the pass later stores in the debrief's
    // context is what the action runs with, and a closed window is seen by end_level through the
    // same object, even if the context was copied.
    auto debrief = std::make_shared<LevelDebrief>();
    debrief->context.front_end = switches.front_end;
    debrief->context.agent_record = switches.front_end;
    debrief->context.network_game = switches.network_game;
    debrief->context.play_frame = &play_frame;
    context.debrief = debrief;
    context.actions.debrief = [debrief, &out](std::uint32_t a0, std::uint32_t a1) {
        if (run_debrief(debrief->context, a0, a1, out)) debrief->session_ended = true;
    };
    return context;
}

// The actions refer to the records inside this very context, so it must stay in place while they
// can still be called; a copy's actions would go on filling the first context's records. A null
// service leaves its actions unset and its record flags clear, which end_level reports as nothing
// done.
void install_teardown_services(LevelEndContext& context, const LevelTeardownServices& services) {
    LevelEndRecords& records = context.records;
    PlayTeardownActions& actions = context.actions;
    if (PadVibration* vibration = services.vibration) {
        actions.stop_pad_vibration = [vibration, &records] {
            std::array<VibrationOutput, PadVibration::kPorts> ports{};
            // The low byte of each port's word is recorded first: a word of 0x0301 becomes 1, 3.
            vibration->stop(&ports);
            // Bytes 4 and 5 of a port's 8-byte record: its motor word.
            for (std::size_t port = 0; port < ports.size(); ++port)
                records.pad_ports[port] = {static_cast<std::uint8_t>(ports[port].word & 0xFFu),
                                           static_cast<std::uint8_t>(ports[port].word >> 8)};
            records.vibration_stopped = true;
        };
        // The controller's vibration is set to zero whether the switch goes on or off.
        actions.set_pad_vibration = [vibration, controller = services.controller,
                                     &records](std::uint32_t enabled) {
            vibration->set_enabled(static_cast<std::int32_t>(enabled));
            if (controller != nullptr) controller->set_vibration(0, 0);
            records.vibration_enabled = enabled;
        };
    }
    if (std::vector<Tremor>* tremors = services.tremors) {
        // The count has to be taken before the list is cleared, or it would read 0.
        actions.free_tremors = [tremors, &records] {
            records.tremors_freed = static_cast<std::uint32_t>(tremors->size());
            tremors->clear();
            records.tremors_counted = true;
        };
    }
    if (VisionState* vision = services.vision) {
        // Copies the vision state after each of the three actions below, so the records end up
        // with the values left by the last one that ran.
        const auto keep = [vision, &records] {
            records.vision_mode = static_cast<std::uint32_t>(vision->mode);
            records.vision_flair = vision->flair_on;
            records.vision_24 = vision->overlay_strength;
            records.vision_28 = vision->flair_value;
            records.vision_reset = true;
        };
        actions.set_vision_mode = [vision, keep](std::uint32_t mode, std::uint32_t immediate) {
            request_vision_mode(*vision, static_cast<std::int32_t>(mode), immediate != 0);
            keep();
        };
        // The last two floats are handed on as raw bits, not converted: 1.0f arrives as
        // 0x3F800000, not as 1.
        actions.set_vision_flair = [vision, keep](const std::array<float, 4>& flair) {
            start_vision_flair(*vision, 0, flair[0], flair[1], std::bit_cast<std::uint32_t>(flair[2]),
                               std::bit_cast<std::uint32_t>(flair[3]));
            keep();
        };
        actions.reset_vision = [vision, keep] {
            reset_vision_lights(*vision);
            keep();
        };
    }
}

// The script itself is not passed on, just whether there is one; frame pacing that was not given
// counts as off.
DebriefOptions debrief_options(const PlayOptions& options) {
    DebriefOptions debrief;
    debrief.hidden = options.hidden;
    debrief.input_script = !options.script.empty();
    debrief.advance = options.debrief_advance;
    debrief.test_hz = options.debrief_test_hz;
    debrief.test_close = options.debrief_test_close;
    debrief.test_decline = options.debrief_test_decline;
    debrief.test_press = options.debrief_test_press;
    if (options.debrief_test_minimize)
        debrief.test_minimize = std::make_pair(options.debrief_test_minimize->frame,
                                               options.debrief_test_minimize->count);
    debrief.capture = options.debrief_capture;
    debrief.output_folder = std::filesystem::path(options.output);
    debrief.frame_pacing = options.frame_pacing.value_or(false);
    debrief.pacing_refresh = options.pacing_refresh;
    return debrief;
}

bool step_level_end_fade(const LevelEndContext& context, SoloActorSimulation& player,
                         std::uint32_t frame, std::ostream& out) {
    ActorLevelEndState& record = player.level_end_state();
    if (context.native_flow) {
        // The native blocks work on a copy; only the two state bytes come back.
        ActorLevelEndState copy = record;
        // The fader is the player's own, not a copy, so what the blocks do to it stays.
        run_native_flow_frame(copy, player.fader(), static_cast<int>(frame));
        record.state = copy.state;
        record.previous_state = copy.previous_state;
        // Native flow never reports a completed fade here, and end_level returns at once for it
        // too.
        return false;
    }
    // The gameplay block's check in state 0x13: once the fade-out has run
    // out (and, in a LAN game, the remote players agree) the level moves on
    // to its teardown.
    if (record.state != kLevelEnding || !player.finish_level_end_fade(0)) return false;
    // finish_level_end_fade is asked only in the ending state, since the state test comes first
    // and cuts the condition short.
    out << "Level end fade complete at frame " << frame << ": state 0x14\n";
    return true;
}

bool end_level(LevelEndContext& context, SoloActorSimulation& player, std::uint32_t& frame,
               bool& running, LevelEndOutputs& outputs, std::ostream& out) {
    if (context.native_flow) return false;
    ActorLevelEndState& record = player.level_end_state();
    if (record.state != kLevelEnded) return false;
    // Copied before the result is taken, so the teardown and the callbacks work from the record as
    // it stood at the end of the level, while the live record is used further down for the
    // previous state.
    const ActorLevelEndState snapshot = record;
    // Byte 0 is the next state and byte 1 tells whether the level ended; a zero there leaves the
    // frame counter, the running flag and the outputs untouched.
    const std::array<std::uint8_t, 2> step = player.take_level_end_result();
    if (step[1] == 0) return false;
    out << "Level end at frame " << frame << ": next state 0x" << level_end_hex2(step[0])
        << (context.front_end ? " (the teardown runs natively; the front end resumes)\n"
                              : " (the teardown runs natively; the front end is not hosted)\n");
    if (context.agent_level_end) context.agent_level_end(snapshot.local_request != 0);
    // A network game keeps its room for the next level when the record asks
    // for it (byte 5, G+1c7).
    const bool network = context.network_game && context.lan_core != nullptr;
    // Both the core and the record's flag are needed; the result picks the teardown's session
    // mode, decides whether network_level_ended is called and is passed to the front end.
    const bool retained = network && snapshot.flag_d != 0;
    // The notice of a host that left or of a kick, which the debrief's quit
    // page shows.
    if (network && context.debrief && context.lan_core->session().take_quit_notice_pending())
        context.debrief->context.network.quit_notice = context.lan_core->session().take_quit_notice().message;
    // A network game uses the LAN core even if the context has its own teardown; offline, that one
    // comes before the default. The debrief is among the actions handed over, so the quit notice
    // has to be stored before this call.
    const PlayTeardownReport report =
        network ? run_lan_play_level_teardown(
                      *context.lan_core, snapshot, context.actions,
                      retained ? LanTeardownSession::retain : LanTeardownSession::exit)
                : context.teardown ? context.teardown(snapshot, context.actions)
                                   : run_play_level_teardown(snapshot, context.actions);
    // Only calls of the network kind are listed. The stream is set back to decimal after each
    // address, or later numbers would print in hex; the braces around unsigned make byte values
    // print as numbers rather than characters.
    if (network) {
        out << "LAN native teardown: live services";
        for (const TeardownCall& call : report.calls)
            if (call.kind == "network") out << " " << std::hex << call.address << std::dec;
        out << "; MP " << unsigned{report.multiplayer} << ", quit latch "
            << unsigned{report.quit_latch} << "\n";
    }
    // The report must agree with the state taken above and with the live record's previous state;
    // a mismatch throws before any output is set or the loop is stopped.
    if (report.next_state != step[0] || report.previous_state != record.previous_state)
        throw std::runtime_error(
            "001690f0: the native teardown's next state differs from the play's");
    const LevelEndRecords& r = context.records;
    out << "World_Teardown at frame " << frame << ": ";
    if (r.vibration_stopped) {
        out << "pad vibration stopped (0026bd60; port 0 bytes " << unsigned{r.pad_ports[0][0]}
            << " " << unsigned{r.pad_ports[0][1]} << ", port 1 bytes "
            << unsigned{r.pad_ports[1][0]} << " " << unsigned{r.pad_ports[1][1]} << ")";
    } else {
        out << "pad vibration not stopped (0026bd60: no pad vibration manager in this level)";
    }
    // The optional separates a switch that was never called from one called with 0, which prints
    // "disabled".
    if (r.vibration_enabled) {
        out << " and " << (*r.vibration_enabled != 0 ? "enabled" : "disabled") << " (0026be70("
            << *r.vibration_enabled << "))";
    } else {
        out << " nor disabled (0026be70)";
    }
    // A flag of its own is needed because an empty list is still a list: it prints 0 records
    // freed, not that there was none.
    if (r.tremors_counted) {
        out << ", " << r.tremors_freed << " tremor records freed (00272920)";
    } else {
        out << ", no tremor records freed (00272920: no tremor list in this level)";
    }
    if (r.vision_reset) {
        out << ", vision mode " << r.vision_mode << " flair " << unsigned{r.vision_flair} << " +24 "
            << r.vision_24 << " +28 " << r.vision_28 << " (002609e0 / 00260990 / 0025fbb0)\n";
    } else {
        out << ", vision not reset (002609e0 / 00260990 / 0025fbb0: no vision-mode state in this "
               "level)\n";
    }
    out << "Level teardown (001690f0) at frame " << frame << ": " << report.calls.size()
        << " calls (" << count_teardown_calls(report, "native") << " native, "
        << count_teardown_calls(report, "port") << " port, " << count_teardown_calls(report, "pass")
        << " level pass, " << count_teardown_calls(report, "renderer") << " renderer, "
        << count_teardown_calls(report, "vq3") << " VQ3, " << count_teardown_calls(report, "mirror")
        << " mirror), renderer allocations freed " << report.renderer_frees << "/"
        << report.renderer_allocations << (report.renderer_balanced ? " balanced" : " UNBALANCED")
        << ", World_Teardown frees " << report.other_frees << ", next state 0x"
        << level_end_hex2(report.next_state) << " (previous 0x"
        << level_end_hex2(report.previous_state) << ")\n";
    // Checked after the line above is written, so the log already holds the allocation counts when
    // this throws.
    if (!report.renderer_balanced)
        throw std::runtime_error("0037e320: the level's renderer allocations are not all freed");
    if (context.front_end && network && !retained && context.network_level_ended)
        context.network_level_ended(snapshot.local_request != 0);
    // The end can be flagged on the context itself or by the debrief action; either one counts.
    const bool session_ended =
        context.session_ended || (context.debrief && context.debrief->session_ended);
    // When the session ended, the outputs keep what the caller put in them, so no next state is
    // handed on; the level still counts as torn down and the frame loop still stops.
    if (!session_ended) {
        outputs.retained = retained;
        outputs.next_state = step[0];
        outputs.ended = step[1] != 0;
    }
    ++frame;
    running = false;
    return true;
}

void timed_shutdown_step(const std::string& text, std::int32_t exit_code,
                         const std::function<void()>& step, std::ostream& out,
                         const ShutdownArm& arm) {
    // Armed before the step starts, so the step's own time counts against the limit. If the step
    // throws, the line below is not printed and the watchdog is left armed.
    arm_watchdog(arm, "the session's teardown: " + text, exit_code);
    const auto start = std::chrono::steady_clock::now();
    // An empty step is still armed for and logged.
    if (step) step();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    out << "Shutdown (port-only, 132ws8): " << text << " in " << elapsed.count() << " ms\n";
}

// Keeps the number of exceptions in flight at construction, since a guard may itself be built
// during unwinding.
PlayShutdownGuard::PlayShutdownGuard(PlayShutdownSteps steps, std::ostream& out)
    : steps_(std::move(steps)), out_(out), exceptions_at_start_(std::uncaught_exceptions()) {}

PlayShutdownGuard::~PlayShutdownGuard() {
    // Compares counts instead of testing for nonzero: 1 at the start and 1 now gives code 0, while
    // 0 then and 1 now gives code 1.
    const std::int32_t code = std::uncaught_exceptions() > exceptions_at_start_ ? 1 : 0;
    try {
        if (steps_.save_window_placement) steps_.save_window_placement();
        // The threads are raised before the timed releases start; an empty callback falls back to
        // the crash module's function.
        const std::uint32_t raised =
            steps_.raise_idle_threads ? steps_.raise_idle_threads() : crash::raise_idle_threads();
        out_ << "Shutdown (port-only, 132ws8): " << raised
             << " idle-priority threads raised to normal\n";
        timed_shutdown_step("the front end released", code, steps_.release_front_end, out_,
                            steps_.arm);
        timed_shutdown_step("the loading screen released", code, steps_.release_loading_screen,
                            out_, steps_.arm);
        // Flushed before the last arming, so lines still buffered are not lost if the process is
        // then ended abruptly.
        out_.flush();
        // Nothing here disarms it: this last arming covers what is torn down after the guard.
        arm_watchdog(steps_.arm,
                     "the session's teardown: the host window, the threads and the rest", code);
    } catch (const std::exception& error) {
        // A release that fails while the session ends leaves the rest to the
        // watchdog; it must not end the process from a destructor.
        out_ << "Shutdown (port-only, 132ws8): " << error.what() << "\n";
    }
}

}  // namespace tovik::play
