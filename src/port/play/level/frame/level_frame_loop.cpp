#include "level_frame_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

#include "actor_world.h"
#include "controller_device.h"
#include "crash_report.h"
#include "key_bindings.h"
#include "frame_draw.h"
#include "frame_pacer.h"
#include "gui_runtime.h"
#include "level_after_step.h"
#include "pad_control.h"
#include "play_argument_rules.h"
#include "play_frame_message_pump.h"
#include "play_gui_overlay.h"
#include "player_camera.h"
#include "render_thread.h"
#include "scripted_run.h"

namespace tovik::play {
namespace {

[[noreturn]] void level_frame_loop_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr std::uint8_t kEscapeKey = 27;
constexpr std::uint8_t kPauseKey = 'P';
constexpr std::uint8_t kWireframeKey = kViewWireframeKey;
constexpr std::uint8_t kLightingKey = kViewLightingKey;
constexpr std::uint8_t kOrbitKey = kViewOrbitKey;
constexpr std::uint8_t kF4Key = 0x73;
// A backlog of real time above this is not caught up.
constexpr double kDroppedBacklog = 0.25;
// The digital controls a pad reset covers, in the order of their
// held-after-reset flags, each with its pad bit.
constexpr std::array<std::pair<float FrameControls::*, std::uint16_t>, 10> kDigitalControls = {{
    {&FrameControls::cross, kPadCross}, {&FrameControls::triangle, kPadTriangle},
    {&FrameControls::square, kPadSquare}, {&FrameControls::circle, kPadCircle},
    {&FrameControls::l1, kPadL1},       {&FrameControls::r1, kPadR1},
    {&FrameControls::up, kPadUp},       {&FrameControls::down, kPadDown},
    {&FrameControls::left, kPadLeft},   {&FrameControls::right, kPadRight},
}};

double seconds_between(FrameTime from, FrameTime to) {
    return std::chrono::duration<double>(to - from).count();
}

float clamp_unit(float value) {
    return std::clamp(value, -1.0f, 1.0f);
}

float pressure(const Sv2PadState& pad, std::size_t index) {
    return (pad.buttons & kPadPressureButtons[index]) ? static_cast<float>(pad.pressure[index]) / 255.0f
                                                      : 0.0f;
}

// The look of a step pass: the controls' look, or the pad's right stick when
// the controls do not look.
std::array<float, 2> frame_look_from_pad(const FrameControls& c, const std::optional<Sv2PadState>& pad) {
    if (!pad || c.look_x != 0.0f || c.look_y != 0.0f) return {c.look_x, c.look_y};
    return {(static_cast<float>(pad->right_x) - kPadStickHalfRange) / kPadStickHalfRange,
            (static_cast<float>(pad->right_y) - kPadStickHalfRange) / -kPadStickHalfRange};
}

std::string hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

// Moves the script on to the record after the current one, with 0 frames
// left; the record that becomes current brings its count.
void next_record(InputScriptState& script) {
    ++script.current;
    script.frames_left =
        script.current < script.records.size() ? script.records[script.current].count : 0;
}

// The one-time action of the current record, once per record.
void run_record_action(InputScriptState& script) {
    if (script.current >= script.records.size()) return;
    const InputScriptRecord& record = script.records[script.current];
    if (!record.has_action() || script.action_done == script.current) return;
    script.action_done = script.current;
    if (!script.act) {
        level_frame_loop_fail(
            "The input script's teleport, rise and tobackpack records need the record action step "
            "(tovik::play::InputScriptState::act), which this frame loop was not given.");
    }
    script.act(record);
}

// The LAN count a command reads; without it the level is no LAN level.
std::uint32_t script_lan_count(const std::function<std::uint32_t()>& count, const char* command) {
    if (!count) level_frame_loop_fail(std::string("Script ") + command + " needs a LAN game (--lan-host / --lan-join)");
    return count();
}

// Whether a command's wait is over; its report when it is.
bool command_done(InputScriptState& script, const InputScriptRecord& record, std::uint32_t frame,
                  std::ostream& out) {
    const char* const tail = " (port-only test convenience)\n";
    if (record.waitpeer) {
        if (script_lan_count(script.peer_count, "waitpeer") == 0) return false;
        out << "Script waitpeer at frame " << frame << ": the other console's human is in the level" << tail;
        return true;
    }
    if (record.waitpeers != 0) {
        const std::uint32_t humans = script_lan_count(script.remote_human_count, "waitpeers");
        if (humans < record.waitpeers) return false;
        out << "Script waitpeers " << record.waitpeers << " at frame " << frame << ": " << humans
            << " other consoles' humans are in the level" << tail;
        return true;
    }
    if (record.waitleft) {
        // A console whose one other console left has no peer left either:
        // the wait ends once the human it saw is gone, peers or not.
        const std::uint32_t peers = script_lan_count(script.peer_count, "waitleft");
        const std::uint32_t humans = script_lan_count(script.remote_human_count, "waitleft");
        if (humans != 0) script.remote_human_seen = true;
        if (humans != 0 || (peers == 0 && !script.remote_human_seen)) return false;
        out << "Script waitleft at frame " << frame << ": the other console's human has left" << tail;
        return true;
    }
    if (record.waitbackpack) {
        if (!script.backpack_near_remote_human)
            level_frame_loop_fail("Script waitbackpack needs a LAN game (--lan-host / --lan-join)");
        if (!script.backpack_near_remote_human()) return false;
        out << "Script waitbackpack at frame " << frame << ": a backpack lies at the other console's human"
            << tail;
        return true;
    }
    if (record.waitstart || record.waitready) {
        const bool pending = script.start_pending && script.start_pending();
        const char* command = record.waitstart ? "waitstart" : "waitready";
        if (!pending) {
            out << "Script " << command << " at frame " << frame << ": the level start is no longer pending" << tail;
            return true;
        }
        if (!record.waitready || !script.roster_ready) return false;
        const std::optional<RosterReadiness> roster = script.roster_ready();
        if (!roster) return false;
        if (record.waitready_count == 0) {
            if (roster->ready < roster->listed) return false;
            out << "Script waitready at frame " << frame << ": every other roster player is ready" << tail;
            return true;
        }
        // A console that readies only after another has, so that the host's
        // lobby shows them ready one after the other whatever each level's
        // start took.
        if (roster->ready < record.waitready_count) return false;
        out << "Script waitready " << record.waitready_count << " at frame " << frame << ": " << roster->ready
            << " other roster player" << (roster->ready == 1 ? " is" : "s are") << " ready" << tail;
        return true;
    }
    if (record.waittimer) {
        if (!script.global_timer_expired || !script.global_timer_expired()) return false;
        out << "Script waittimer at frame " << frame << ": the global HUD timer +6c4 expired" << tail;
        return true;
    }
    return false;
}

}  // namespace

void FrameStepClock::restart(FrameTime now) {
    accumulator = 0.0;
    point = now;
    measured_point.reset();
}

int FrameStepClock::steps(FrameTime now, bool paused) {
    int count = 1;
    if (pacer) {
        const int due = pacer->next_frame(now);
        if (live) count = paused ? 0 : due;
    } else if (live) {
        // The viewer pause's time is not caught up afterwards.
        if (!paused) accumulator += seconds_between(point, now);
        point = now;
        int due = 0;
        if (!paused) {
            due = static_cast<int>(std::min(std::trunc(accumulator / fixed_step),
                                            static_cast<double>(max_steps)));
            accumulator -= due * fixed_step;
        }
        if (accumulator > kDroppedBacklog) accumulator = 0.0;
        count = due;
    }
    if (measured_dt) {
        if (measured_point) {
            measured = static_cast<float>(
                std::clamp(seconds_between(*measured_point, now), 0.001, 0.05));
        }
        if (count > 0 || paused || !measured_point) measured_point = now;
        count = std::min(count, 1);
    }
    return count;
}

float pad_button_pressure(const Sv2PadState& pad, std::size_t index) {
    return pressure(pad, index);
}

void merge_bound_controls(FrameControls& c, const KeyPadState& keys) {
    c.move_x = keys.left_x;
    c.move_y = keys.left_y;
    c.look_x = keys.right_x;
    c.look_y = keys.right_y;
    static constexpr std::array<std::pair<float FrameControls::*, std::uint16_t>, 16> kBound = {{
        {&FrameControls::r2, kPadR2},         {&FrameControls::l2, kPadL2},
        {&FrameControls::cross, kPadCross},   {&FrameControls::triangle, kPadTriangle},
        {&FrameControls::square, kPadSquare}, {&FrameControls::circle, kPadCircle},
        {&FrameControls::r1, kPadR1},         {&FrameControls::l1, kPadL1},
        {&FrameControls::select, kPadSelect}, {&FrameControls::r3, kPadR3},
        {&FrameControls::right_extra, kPadRight}, {&FrameControls::up, kPadUp},
        {&FrameControls::down, kPadDown},     {&FrameControls::left, kPadLeft},
        {&FrameControls::right, kPadRight},   {&FrameControls::start, kPadStart},
    }};
    for (const auto& [control, bit] : kBound) c.*control = play_pad_button_value(keys.buttons, bit);
}

KeyPadState menu_key_pad_state(const KeyBindingSet& bindings, const KeyboardState& keys) {
    KeyPadState pad;
    pad.buttons = static_cast<std::uint16_t>(binding_buttons(bindings.menu, keys) |
                                             binding_buttons(bindings.play, keys));
    return pad;
}

void merge_pad_buttons(FrameControls& c, const Sv2PadState& pad) {
    // The buttons whose press sets their control to 1.
    static constexpr std::array<std::pair<float FrameControls::*, std::uint16_t>, 13> kButtons = {{
        {&FrameControls::cross, kPadCross},   {&FrameControls::triangle, kPadTriangle},
        {&FrameControls::square, kPadSquare}, {&FrameControls::r1, kPadR1},
        {&FrameControls::l1, kPadL1},         {&FrameControls::circle, kPadCircle},
        {&FrameControls::select, kPadSelect}, {&FrameControls::r3, kPadR3},
        {&FrameControls::up, kPadUp},         {&FrameControls::down, kPadDown},
        {&FrameControls::left, kPadLeft},     {&FrameControls::right, kPadRight},
        {&FrameControls::start, kPadStart},
    }};
    for (const auto& [control, bit] : kButtons) {
        if (pad.buttons & bit) c.*control = 1.0f;
    }
    if (pad.buttons & kPadRight) c.right_extra = std::max(c.right_extra, pressure(pad, 0));
}

void request_pad_reset(PadResetState& reset, std::uint32_t mask) {
    reset.pending = true;
    reset.mask = mask;
}

float dpad_left_pressure(const FrameControls& c, const std::optional<Sv2PadState>& pad) {
    if (pad && (pad->buttons & kPadLeft)) return pressure(*pad, 1);
    return c.left > 0.0f ? 1.0f : 0.0f;
}

void mark_held_after_reset(PadResetState& reset, const FrameControls& c, std::uint32_t mask) {
    for (std::size_t i = 0; i < kDigitalControls.size(); ++i) {
        const auto& [control, bit] = kDigitalControls[i];
        if (c.*control != 0.0f && (mask & bit) != 0) reset.held_after_reset[i] = true;
    }
}

void release_held_after_reset(PadResetState& reset, FrameControls& c, float& left_pressure) {
    if (reset.pending) {
        mark_held_after_reset(reset, c, reset.mask);
        reset.pending = false;
        reset.mask = 0xFFFFFFFFu;
    }
    for (std::size_t i = 0; i < kDigitalControls.size(); ++i) {
        if (!reset.held_after_reset[i]) continue;
        float& value = c.*kDigitalControls[i].first;
        if (value != 0.0f)
            value = 0.0f;
        else
            reset.held_after_reset[i] = false;
    }
    // The flags as they stand after this pass: a control let go this pass is
    // free again, and its dependants with it.
    if (reset.held_after_reset[9]) c.right_extra = 0.0f;
    if (reset.held_after_reset[8]) left_pressure = 0.0f;
}

bool select_tap_released(SelectTap& tap, bool down, std::int64_t clock_ms) {
    if (down) {
        if (!tap.down) tap.pressed_ms = clock_ms;
        tap.down = true;
        tap.last_down_ms = clock_ms;
        return false;
    }
    if (!tap.down) return false;
    tap.down = false;
    // The weapon switch opens its select on the first step 200 ms after the
    // press that finds Select still down; a release before any such step is
    // a tap.
    return tap.last_down_ms - tap.pressed_ms < 200;
}

SoloActorFrameInput player_frame_input(const FrameControls& c,
                                       const std::optional<Sv2PadState>& pad,
                                       const PlayerCamera* camera) {
    SoloActorFrameInput input;
    std::array<float, 2> move{};
    float r2 = c.r2;
    float l2 = c.l2;
    if (pad && c.move_x == 0.0f && c.move_y == 0.0f && c.r2 == 0.0f && c.l2 == 0.0f) {
        move = normalize_pad_stick(static_cast<float>(pad->left_x) - kPadStickHalfRange,
                                   static_cast<float>(pad->left_y) - kPadStickHalfRange,
                                   kPadStickDeadZone);
        r2 = pressure(*pad, 11);
        l2 = pressure(*pad, 10);
    } else {
        move = normalize_pad_stick(clamp_unit(c.move_x) * kPadStickHalfRange,
                                   clamp_unit(c.move_y) * -kPadStickHalfRange, kPadStickDeadZone);
    }
    const auto [look_x, look_y] = frame_look_from_pad(c, pad);

    input.pad_move.stick_x = move[0];
    input.pad_move.stick_y = move[1];
    input.pad_move.strafe_positive = r2;
    input.pad_move.strafe_negative = l2;
    input.has_pad = 1;
    input.use_value = c.cross;
    input.confirm_value = c.triangle;
    input.roll_value = c.circle;
    input.trigger_values = {c.l1, c.r1};
    if (camera != nullptr) {
        // The two camera words are read off the rig's boom, the one eased
        // quantity whose rest the player camera itself takes for "the camera
        // is still" (its lock expiry): the boom's time left is non-zero while
        // the camera moves, and its eased offset's y is minus how far the
        // camera hangs behind the followed point (the aim distance test calls
        // 4 units or more far).
        input.aim_motion = camera->rig.boom.remaining;
        input.has_aim_motion = 1;
        input.camera_rows = {camera->camera_matrix[0], camera->camera_matrix[1]};
        input.has_camera_rows = 1;
        input.aim_scale = camera->rig.half_fov;
        input.has_aim_scale = 1;
        input.aim_distance = camera->rig.boom.value[1];
        input.has_aim_distance = 1;
        input.field_of_view = camera->rig.fov;
        input.has_field_of_view = 1;
    }
    input.zoom_in = c.triangle;
    input.zoom_out = c.circle;
    input.pickup_buttons = {c.up, c.down, c.left, c.right};
    // The port's map button is Select: the player's pad logic hands it to
    // the interact prompt, which opens and closes the HUD map on its press.
    input.interact_value = c.select;
    input.second_stick = normalize_pad_stick(clamp_unit(look_x) * kPadStickHalfRange,
                                             clamp_unit(look_y) * -kPadStickHalfRange,
                                             kPadStickDeadZone);
    return input;
}

bool run_input_script_step(InputScriptState& script, FrameControls& controls, bool& running,
                           std::uint32_t frame, std::ostream& out) {
    run_record_action(script);
    const auto is_command = [&] {
        return script.current < script.records.size() &&
               is_script_control_step(script.records[script.current],
                                      script.start_pending && script.start_pending());
    };
    for (;;) {
        if (script.current >= script.records.size()) break;
        if (script.frames_left == 0 && !is_command()) {
            next_record(script);
            run_record_action(script);
            continue;
        }
        if (!is_command()) break;
        const InputScriptRecord& record = script.records[script.current];
        if (record.quit) {
            if (running) {
                out << "Script quit at frame " << frame
                    << ": the play ends (port-only test convenience)\n";
            }
            running = false;
            break;
        }
        if (record.loadout_screen_input || command_done(script, record, frame, out)) {
            next_record(script);
            run_record_action(script);
            continue;
        }
        break;
    }
    if (script.current >= script.records.size() || is_command()) return false;
    const InputScriptRecord& record = script.records[script.current];
    const std::array<float*, 16> targets = {
        &controls.move_x, &controls.move_y, &controls.r2,     &controls.l2,
        &controls.look_x, &controls.look_y, &controls.cross,  &controls.triangle,
        &controls.square, &controls.r1,     &controls.l1,     &controls.circle,
        &controls.up,     &controls.down,   &controls.left,   &controls.right};
    for (std::size_t i = 0; i < targets.size(); ++i) *targets[i] = record.values[i];
    if (record.pad_mask & kPadSelect) controls.select = 1.0f;
    if (record.pad_mask & kPadR3) controls.r3 = 1.0f;
    if (record.pad_mask & kPadStart) controls.start = 1.0f;
    --script.frames_left;
    return true;
}

FrameWindow frame_window(HostWindow& window, PlayWindowState* state) {
    FrameWindow hooks;
    hooks.take_input_events = [&window] { return window.take_input_events(); };
    hooks.post_alt_key = [&window](std::uint8_t key) { window.post_alt_key(key); };
    hooks.close_requested = [&window] { return window.close_requested.load(); };
    hooks.minimized = [&window] { return window.minimized.load(); };
    hooks.size_generation = [&window] { return window.placement_generation.load(); };
    hooks.client_size = [&window] { return window.client_size(); };
    hooks.host = &window;
    if (!state) return hooks;
    hooks.application_pause = [&window, state](const std::string& label) -> std::optional<bool> {
        if (!window.paused.load()) return std::nullopt;
        return handle_window_pause(*state, label);
    };
    hooks.follow_focus = [&window, state](std::uint32_t frame) {
        if (!state->hidden || window.focus_simulated.load()) state->focus_seen = window.active.load();
        if (state->focus_seen != state->focus_reported) report_focus_change(*state, frame);
    };
    return hooks;
}

FrameTime frame_loop_now(const FrameLoop& loop) {
    return loop.test_hooks.now ? loop.test_hooks.now() : std::chrono::steady_clock::now();
}

namespace {

// A view key's press, so that a player who pressed one by mistake finds
// in the log what changed the picture.
void report_view_key(FrameLoop& loop, const char* what, bool on, std::uint8_t key) {
    loop.out << "View key (port-only): " << what << " " << (on ? "on" : "off") << " ("
             << key_name(key) << ") at frame " << loop.frame << "\n";
}

// Window input: the orbit view's wheel and the viewer keys.
void take_window_input(FrameLoop& loop) {
    if (!loop.window.take_input_events) return;
    for (const WindowInputEvent& event : loop.window.take_input_events()) {
        if (event.kind == 1) {
            const double scale = std::pow(0.88, static_cast<double>(event.value) / 120.0);
            loop.orbit_distance =
                std::clamp(static_cast<float>(loop.orbit_distance * scale), 4.0f, 120.0f);
            // Only the orbit camera takes the wheel.
            if (loop.orbit) {
                loop.out << "View key (port-only): the orbit camera at " << loop.orbit_distance
                         << " units (the wheel) at frame " << loop.frame << "\n";
            }
            continue;
        }
        switch (event.value) {
            case kEscapeKey:
                loop.running = false;
                break;
            case kPauseKey:
                // With the in-level GUI, P is the keyboard's Start: it opens
                // the pause menu, and a viewer pause under it would hold the
                // world before the menu's step could open it.
                if (!loop.pause_locked && loop.gui_overlay == nullptr) loop.paused = !loop.paused;
                break;
            case kWireframeKey:
                loop.wireframe = !loop.wireframe;
                report_view_key(loop, "the wireframe view", loop.wireframe, kWireframeKey);
                break;
            case kLightingKey:
                loop.lighting = !loop.lighting;
                report_view_key(loop, "the full lighting", loop.lighting, kLightingKey);
                break;
            case kOrbitKey:
                loop.orbit = !loop.orbit;
                report_view_key(loop, "the orbit camera", loop.orbit, kOrbitKey);
                break;
            default:
                if (loop.frame_overlay_key && event.value == *loop.frame_overlay_key &&
                    loop.toggle_frame_overlay) {
                    const bool on = loop.toggle_frame_overlay();
                    loop.out << "Frame overlay (port-only): " << (on ? "on" : "off") << " ("
                             << key_name(*loop.frame_overlay_key) << ") at frame " << loop.frame << "\n";
                }
                break;
        }
    }
}

// --test-window-key, --test-minimize, --test-crash, --test-focus-loss and
// --test-alt-enter at their frames.
void window_test_hooks(FrameLoop& loop) {
    FrameWindowTests& tests = loop.test_hooks.window;
    HostWindow* window = loop.window.host;
    const std::int64_t n = loop.frame;
    const auto [first, last] = tests.window_keys.equal_range(loop.frame);
    for (auto it = first; it != last; ++it) {
        const std::uint8_t key = it->second;
        const char* hotkey = window ? hotkey_kind_name(is_window_hotkey_key(key, window->hotkeys()))
                                    : "none";
        loop.out << "Host window (port-only test): --test-window-key posts " << key_name(key)
                 << " at frame " << loop.frame << " (hotkey: " << hotkey << ")\n";
        if (window) window->post_key(key);
        // A pause the key brings is ended by the pause wait after 300 ms.
        if (loop.window_state) loop.window_state->window_keys_sent = true;
    }
    tests.window_keys.erase(first, last);
    // The overlay key goes through the window's queue as a real press would.
    if (window && loop.frame_overlay_key && tests.overlay_key.erase(loop.frame) != 0) {
        window->post_key(*loop.frame_overlay_key);
    }
    if (window && tests.minimize) {
        if (n == tests.minimize->first) window->simulate_minimized(true);
        if (n == tests.minimize->first + tests.minimize->second) window->simulate_minimized(false);
    }
    if (tests.crash && n == tests.crash->second) crash::force_test_crash(tests.crash->first, "the play loop");
    if (window && tests.focus_loss) {
        const bool lose = n == tests.focus_loss->first;
        if (lose || n == tests.focus_loss->first + tests.focus_loss->second) {
            window->focus_simulated.store(true);
            window->active.store(!lose);
        }
    }
    // Once each: frames that step nothing keep their counter.
    if (window && tests.alt_enter.erase(n) != 0) window->simulate_alt_enter();
}

// --test-level-end at its frame: the game's level-end request of the player,
// once. The line names the gameplay frame, as the frame counter. An input
// script still waiting (a host's waitpeer for a joiner a fast machine has
// not brought in yet) holds it until its waits are over.
void level_end_test_hook(FrameLoop& loop) {
    FrameWindowTests& tests = loop.test_hooks.window;
    if (!tests.level_end || static_cast<std::int64_t>(loop.frame) < tests.level_end->second) return;
    const std::vector<InputScriptRecord>& records = loop.script.records;
    if (std::any_of(records.begin() + static_cast<std::ptrdiff_t>(std::min(loop.script.current, records.size())),
                    records.end(), [](const InputScriptRecord& r) { return r.waits(); }))
        return;
    if (!tests.lan_end_results) level_frame_loop_fail("--test-level-end needs --lan-end-results");
    const std::uint8_t kind = tests.level_end->first;
    tests.level_end.reset();
    loop.out << "PORT-ONLY --test-level-end: 0012fa60(G, " << static_cast<unsigned>(kind)
             << ") at gameplay frame " << loop.frame << "\n";
    // A world without its player (a loop of its own) has no one to end it.
    if (loop.player < loop.world.size() && !loop.world.deleted(loop.player)) {
        loop.world.actor(loop.player).request_level_end(kind);
    }
}

void test_hooks_and_close(FrameLoop& loop) {
    window_test_hooks(loop);
    level_end_test_hook(loop);
    if (loop.test_hooks.close_frame >= 0 && static_cast<std::int64_t>(loop.frame) == loop.test_hooks.close_frame) {
        loop.out << "Host window (port-only): --test-close posts Alt+F4 to the game window at frame "
                 << loop.frame << "\n";
        loop.test_hooks.close_frame = -1;
        if (loop.window.post_alt_key) loop.window.post_alt_key(kF4Key);
    }
    if (loop.running && loop.window.close_requested && loop.window.close_requested()) {
        loop.running = false;
        loop.out << "Host window (port-only): the game window's close (Alt+F4 / the close button) "
                    "at frame "
                 << loop.frame << ": the session ends\n";
    }
}

bool focused(const FrameLoop& loop) {
    return !loop.window_state || loop.window_state->focus_seen;
}

// With simulated pad devices, where each device event finds the player's
// root: a test sees a stick move the player and its release stop it. A world
// without the player (a loop of its own) has no root to show.
void print_player_root(FrameLoop& loop) {
    if (loop.player >= loop.world.size() || loop.world.deleted(loop.player)) return;
    const Float4 at = loop.world.actor(loop.player).root_matrix().position;
    char text[96];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, %.3f)", at[0], at[1], at[2]);
    loop.out << "Player root (port-only test) at frame " << loop.frame << ": " << text << "\n";
}

// The pad record of the frame from the simulated devices and the controller
// device, the controller in use, and the pad's Start as the viewer pause.
void read_pads(FrameLoop& loop) {
    loop.pad.reset();
    loop.keys = {};
    const bool devices = loop.simulated_pads != nullptr && !loop.test_hooks.pad_devices.empty();
    if (loop.scripted && !devices && !loop.test_hooks.pads) return;
    while (devices && loop.next_pad_device < loop.test_hooks.pad_devices.size() &&
           loop.test_hooks.pad_devices[loop.next_pad_device].frame <= static_cast<std::int64_t>(loop.frame)) {
        const std::string text = loop.simulated_pads->apply(loop.test_hooks.pad_devices[loop.next_pad_device++]);
        loop.out << "Simulated pad devices (port-only test) at frame " << loop.frame << ": " << text
                 << "\n";
        print_player_root(loop);
    }
    std::optional<PadReport> report;
    if (loop.controller && (!loop.scripted || devices)) report = loop.controller->poll();
    if (report) loop.pad = report->state;
    std::string in_use = report ? report->name : std::string();
    if (devices) {
        std::string text =
            report ? report->name + " held 0x" + hex4(report->state.buttons) : "no controller";
        if (report && !focused(loop)) text += " (the window unfocused: not passed on)";
        if (text != loop.controller_text) {
            loop.controller_text = text;
            loop.out << "Controller device (port-only test) at frame " << loop.frame << ": reads "
                     << text << "\n";
        }
    }
    bool take_over = false;
    if (!loop.scripted && loop.keyboard) {
        loop.keys = loop.keyboard();
        for (std::size_t k = 0; k < loop.keys.size(); ++k) loop.keys[k] |= loop.unread_keys[k];
        // A bound key going down makes the keyboard the active controller.
        const bool down = loop.bindings != nullptr && binding_pressed(loop.bindings->play, loop.keys);
        take_over = down && !loop.bound_key_down;
        loop.bound_key_down = down;
    }
    if (loop.test_hooks.pads) {
        SimulatedControllerFrame simulated = loop.test_hooks.pads->advance(loop.frame);
        for (const std::string& line : simulated.messages) {
            loop.out << "Simulated controllers (port-only test) at frame " << loop.frame << ": "
                     << line << "\n";
        }
        in_use = simulated.pad;
        take_over = take_over || simulated.key_pressed;
    }
    bool removed = false;
    if (loop.tracker) {
        if (const std::optional<std::string> line = loop.tracker->update(in_use, take_over)) {
            loop.out << *line << " at frame " << loop.frame << "\n";
        }
        removed = loop.tracker->waiting();
        if (loop.tracker->pad_state() != loop.pad0_state) {
            loop.pad0_state = loop.tracker->pad_state();
            loop.out << "Pad 0 state (0055a4ec) " << loop.pad0_state << " from frame " << loop.frame
                     << " (no GUI overlay: no controller check; the input reads released while "
                        "removed)\n";
        }
    }
    if (loop.scripted) return;
    // An unfocused window passes no pad input on; without the in-game GUI's
    // controller check, a removed controller's input reads released.
    if (removed || !focused(loop)) {
        loop.pad.reset();
        loop.keys = {};
    }
    // With the in-level GUI, Start is its pause menu's instead of the
    // viewer's pause.
    const bool start = loop.pad && (loop.pad->buttons & kPadStart) != 0 && loop.gui_overlay == nullptr;
    if (start && !loop.previous_start && !loop.pause_locked) loop.paused = !loop.paused;
    loop.previous_start = start;
}

// The frame head's mouse look: wanted with mouse look on in the settings, no
// input script, a shown, focused and restored window, the viewer pause off
// and the controller present; the window is told, and the motion it gathered
// is the frame's (none when not wanted).
void take_mouse_motion(FrameLoop& loop) {
    loop.mouse_motion = {0, 0};
    if (loop.window_state) loop.mouse = loop.window_state->mouse;
    HostWindow* window = loop.window.host;
    if (window == nullptr) return;
    const bool removed = loop.tracker != nullptr && loop.tracker->waiting();
    const bool wanted = loop.mouse.look && loop.script.records.empty() && !loop.hidden &&
                        focused(loop) && !loop.minimised && !loop.paused && !removed;
    window->set_mouse_look(wanted);
    const std::pair<std::int32_t, std::int32_t> motion = window->take_mouse_delta();
    if (wanted) loop.mouse_motion = motion;
}

// The dt of a step pass.
float step_dt(const FrameLoop& loop) {
    if (!loop.dt_trace.empty()) {
        if (loop.frame >= loop.dt_trace.size()) {
            level_frame_loop_fail("dt trace ends at frame " + std::to_string(loop.frame));
        }
        return loop.dt_trace[loop.frame];
    }
    if (loop.clock.measured_dt && loop.clock.live) return loop.clock.measured;
    return loop.fixed_step;
}

void world_step(FrameLoop& loop, const SoloActorFrameInput& player_input) {
    loop.inputs.resize(loop.world.size());
    loop.inputs[loop.player] = player_input;
    // The pump is built afresh for every step from the level's objects.
    PlayFramePumpContext context;
    context.frame = loop.frame;
    context.frame_time = loop.step_dt;
    context.out = &loop.out;
    context.world = &loop.world;
    context.inputs = &loop.inputs;
    context.frame_pairs = &loop.bump_pairs;
    if (loop.begin_step_combat) context.combat_frame_start = [&loop] { loop.begin_step_combat(loop); };
    if (loop.fill_pump) loop.fill_pump(loop, context);
    const ActorWorld::MessagePumpDriver pump = [&context](ActorMessagePump& messages,
                                                          const std::function<void()>& advance) {
        play_frame_message_pump(context, messages, advance);
    };
    const ActorWorld::InputRefresh refresh = [&loop] {
        return std::span<const SoloActorFrameInput>(loop.inputs);
    };
    // The frames go into the loop's own list, kept from frame to frame.
    loop.world.step_staged(loop.inputs, pump, refresh, loop.results);
}

// The `--frames` limit after a pass has counted its frame; true when the
// run ends there.
bool frame_limit_ends_run(FrameLoop& loop) {
    if (loop.frame_limit == 0 || loop.frame < loop.frame_limit || !frame_limit_reached(loop.hold, loop.frame))
        return false;
    loop.running = false;
    return true;
}

// The end of a pass the GUI holds: the frame counter and the overlay's time
// go on, the gameplay frames and the game time stay, and the frame limit
// may end the run; false when it did.
bool end_held_pass(FrameLoop& loop, float dt) {
    loop.play_clock += dt;
    ++loop.frame;
    return !frame_limit_ends_run(loop);
}

// Where a displayed frame stands while the loop walks the frame order.
struct FrameWalk {
    FrameWalk(FrameLoop& loop_, float last_dt_) : loop(loop_), last_dt(last_dt_) {}
    FrameLoop& loop;
    float last_dt;
    FrameTime frame_start{};
    double frame_start_cpu = 0.0;  // the game thread's processor seconds then
    int steps = 0;  // the frame's world steps
    int k = 0;      // the step pass under way
    float dt = 0.0f;
    FrameControls controls;
    SoloActorFrameInput player;
    bool more = true;      // false: the frame's remaining passes are left out
    bool leave = false;    // the phase under way ends here
    bool end_loop = false;  // the loop ends at once
};

using BuiltInStage = void (*)(FrameWalk&);

void stage_step_dt(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    w.dt = step_dt(loop);
    loop.step_dt = w.dt;
    if (w.dt != w.last_dt) {
        loop.world.set_step(w.dt);
        w.last_dt = w.dt;
    }
}

void stage_god(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    if (loop.god && loop.frame >= *loop.god) loop.world.actor(loop.player).set_invulnerable(1);
}

void stage_input_script(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    w.controls = FrameControls{};
    if (loop.scripted) run_input_script_step(loop.script, w.controls, loop.running, loop.frame, loop.out);
}

void stage_pilot(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    if (!loop.pilot) return;
    const bool piloted = loop.script.current >= loop.script.records.size();
    if (!run_pilot_stage(loop, w.controls)) {
        loop.running = false;
        w.more = false;
        w.leave = true;
        return;
    }
    if (piloted) {
        // A pilot's move keeps the two decimals a recording prints, so that
        // the recorded play replays exactly.
        w.controls.move_x = round_to_hundredths(w.controls.move_x);
        w.controls.move_y = round_to_hundredths(w.controls.move_y);
    }
}

void stage_control_merge(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    FrameControls& controls = w.controls;
    if (!loop.scripted && loop.bindings != nullptr) {
        // While an in-level GUI page takes the pad (the loadout screens, the
        // pause and port menus) the keys are the menus' as well as the play
        // buttons: the arrows move, Enter chooses, Backspace goes back, and
        // no stick walks or looks.
        const bool menu_keys = loop.gui_overlay != nullptr && loop.gui_overlay->takes_menu_keys();
        merge_bound_controls(controls, menu_keys ? menu_key_pad_state(*loop.bindings, loop.keys)
                                                 : binding_pad_state(loop.bindings->play, loop.keys));
    }
    if (loop.pad) merge_pad_buttons(controls, *loop.pad);
    if (loop.flashlight_frames.count(loop.frame) != 0) controls.right_extra = 1.0f;
    if (loop.recorder) record_controls(*loop.recorder, controls, loop.pad);
    loop.dpad_left_pressure = dpad_left_pressure(controls, loop.pad);
    release_held_after_reset(loop.pad_reset, controls, loop.dpad_left_pressure);
}

void stage_mouse_look(FrameWalk& w) { apply_step_mouse_look(w.loop, w.controls, w.k, w.steps); }

void stage_input_record(FrameWalk& w) {
    w.player = player_frame_input(w.controls, w.loop.pad, w.loop.player_camera);
    // The map button is pressed for the one step that lets go of a Select
    // tap; a hold leaves it up (the weapon select takes it).
    const bool select = w.player.interact_value != 0.0f;
    const std::int64_t clock_ms = play_session_clock_ms(w.loop.play_clock);
    const bool tap = select_tap_released(w.loop.select_tap, select, clock_ms);
    w.player.interact_value = tap ? 1.0f : 0.0f;
    w.loop.select_tap_to_map = tap && w.loop.select_opens_map;
    // While the scripts' chooser is up the player's logic hands it the
    // player's position, and it closes when the player walks away.
    const gui::GuiRuntime* runtime =
        w.loop.gui_overlay != nullptr ? w.loop.gui_overlay->runtime : nullptr;
    w.player.choose_menu = runtime != nullptr && runtime->chooser_shown() ? 1 : 0;
}

void stage_test_entries(FrameWalk& w) { run_frame_test_entries(w.loop.test_entries, w.loop.frame, w.loop.out); }

void stage_world_step(FrameWalk& w) {
    w.loop.gui_holds_world = false;
    if (w.loop.test_hooks.step_world) {
        w.loop.test_hooks.step_world(w.loop, w.player);
    } else {
        world_step(w.loop, w.player);
    }
}

void stage_after_step(FrameWalk& w) { run_after_step(w.loop); }

void stage_team_relations(FrameWalk& w) { report_team_relations(w.loop); }

void stage_trace_record(FrameWalk& w) { report_world_step(w.loop, w.dt); }

void stage_step_counters(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    const float dt = w.dt;
    loop.play_clock += dt;
    ++loop.frame;
    ++loop.gameplay_frames;
    loop.game_time += dt;
    if (loop.pass != 0 && loop.gameplay_frames == 1) {
        loop.out << "Next level " << loop.mission << ": first gameplay frame stepped (frame 0, level pass "
                 << loop.pass << ")";
        if (loop.frame >= 2) loop.out << " after " << loop.frame - 1 << " loadout / paused frames";
        loop.out << "\n";
    }
    w.more = !frame_limit_ends_run(loop);
}

void stage_trace_write(FrameWalk& w) { write_step_trace(w.loop); }

// The application pause held by the window thread; false when the window
// was closed during it. The time it took is not caught up.
bool hold_application_pause(FrameLoop& loop) {
    if (!loop.window.application_pause) return true;
    // The player sees the pause: the held picture under its notice, drawn
    // before the wait (a pause asked for after this frame's draw).
    if (loop.show_pause_notice && loop.window.host != nullptr && loop.window.host->paused.load())
        loop.show_pause_notice(loop);
    const std::optional<bool> open =
        loop.window.application_pause("at frame " + std::to_string(loop.frame));
    if (!open) return true;
    if (!*open) {
        loop.running = false;
        loop.out << "Host window (port-only): the game window closed while the application was "
                    "paused at frame "
                 << loop.frame << ": the session ends\n";
        return false;
    }
    const FrameTime now = frame_loop_now(loop);
    loop.clock.restart(now);
    if (loop.clock.pacer) loop.clock.pacer->set_window(now);
    return true;
}

// The scene's viewport follows the window's client area: a resized window
// (or one switched to or from full screen) draws at its new size, and the
// display's refresh is looked up again at once.
void follow_window_size(FrameLoop& loop) {
    if (!loop.window.size_generation || !loop.window.client_size) return;
    const std::uint64_t generation = loop.window.size_generation();
    if (loop.size_generation_seen == generation) return;
    loop.size_generation_seen = generation;
    const auto [width, height] = loop.window.client_size();
    if (loop.frame_draw != nullptr && width != 0 && height != 0) {
        SceneRenderer& renderer = loop.frame_draw->renderer();
        if (renderer.width() != width || renderer.height() != height) {
            renderer.resize_viewport(width, height);
            loop.out << "Host window (port-only): the level's view follows the window's client area at frame "
                     << loop.frame << ": " << renderer.width() << "x" << renderer.height() << "\n";
        }
    }
    loop.next_refresh_check = FrameTime{};
}

// At most every 2 seconds the display's refresh is looked up again, and the
// pacer locked to a refresh that changed (a window moved to another
// monitor, a display mode changed). The loop's clock is read only here, for
// a paced level that can look the refresh up.
void follow_display_refresh(FrameLoop& loop) {
    LoopPacing* pacer = loop.clock.pacer;
    if (pacer == nullptr || (!loop.display_refresh && loop.pacing_refresh <= 0.0)) return;
    const FrameTime now = frame_loop_now(loop);
    if (now < loop.next_refresh_check) return;
    loop.next_refresh_check = now + std::chrono::seconds(2);
    const double refresh = loop.pacing_refresh > 0.0 ? loop.pacing_refresh : loop.display_refresh();
    if (refresh == pacer->refresh_hz()) return;
    const bool was_locked = pacer->locked();
    pacer->lock_to_refresh(refresh);
    if (pacer->locked() == was_locked && loop.frame == 0) return;
    loop.out << "Frame pacing (port-only): display " << pacer->refresh_hz() << " Hz at frame " << loop.frame
             << ", " << pacer->describe() << "\n";
}

// Minimised or restored, the window's size and the display's refresh, and
// the focus.
void follow_window_state(FrameLoop& loop) {
    if (loop.window.minimized) {
        const bool minimised = loop.window.minimized();
        if (minimised != loop.minimised) {
            loop.minimised = minimised;
            // A minimised window is timer-paced; the refresh is looked up
            // again once it is restored.
            if (minimised && loop.clock.pacer) loop.clock.pacer->lock_to_refresh(0.0);
            loop.next_refresh_check = FrameTime{};
            loop.out << "Host window (port-only): " << (minimised ? "minimised" : "restored")
                     << " at frame " << loop.frame << " (the game keeps running"
                     << (minimised ? ", presents skipped" : "") << ")\n";
        }
    }
    if (!loop.hidden && !loop.minimised) {
        follow_window_size(loop);
        follow_display_refresh(loop);
    }
    if (loop.window.follow_focus) loop.window.follow_focus(loop.frame);
}

void stage_window_input(FrameWalk& w) {
    w.frame_start = std::chrono::steady_clock::now();
    w.frame_start_cpu = thread_cpu_seconds();
    take_window_input(w.loop);
}

void stage_test_hooks_and_close(FrameWalk& w) { test_hooks_and_close(w.loop); }

void stage_running_check(FrameWalk& w) {
    if (!w.loop.running) w.end_loop = true;
}

void stage_application_pause(FrameWalk& w) {
    if (!hold_application_pause(w.loop)) w.end_loop = true;
}

void stage_window_state(FrameWalk& w) { follow_window_state(w.loop); }

void stage_pads(FrameWalk& w) { read_pads(w.loop); }

void stage_mouse_capture(FrameWalk& w) {
    take_mouse_motion(w.loop);
    w.steps = w.loop.clock.steps(frame_loop_now(w.loop), w.loop.paused);
    // A frame too short for a step (or a pacer's skipped one) reads none of
    // its sample: a tap in it would be lost. Under the viewer pause the
    // keys are nobody's.
    w.loop.unread_keys = w.steps == 0 && !w.loop.paused ? w.loop.keys : KeyboardState{};
}

void stage_simulation_time(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    loop.frame_sim_seconds = seconds_between(w.frame_start, std::chrono::steady_clock::now());
    loop.frame_sim_cpu_seconds = std::max(thread_cpu_seconds() - w.frame_start_cpu, 0.0);
    loop.simulation_seconds += loop.frame_sim_seconds;
}

void stage_render_thread_end(FrameWalk& w) {
    FrameLoop& loop = w.loop;
    if (loop.render_thread) loop.render_thread->end_frame(loop.displayed_frames);
    ++loop.displayed_frames;
}

struct BuiltIn {
    std::string_view name;
    BuiltInStage run;
};

constexpr std::array kBuiltIns{
    BuiltIn{"window_input", stage_window_input},
    BuiltIn{"test_hooks_and_close", stage_test_hooks_and_close},
    BuiltIn{"running_check", stage_running_check},
    BuiltIn{"application_pause", stage_application_pause},
    BuiltIn{"window_state", stage_window_state},
    BuiltIn{"pads", stage_pads},
    BuiltIn{"mouse_capture", stage_mouse_capture},
    BuiltIn{"step_dt", stage_step_dt},
    BuiltIn{"god", stage_god},
    BuiltIn{"input_script", stage_input_script},
    BuiltIn{"pilot", stage_pilot},
    BuiltIn{"control_merge", stage_control_merge},
    BuiltIn{"mouse_look", stage_mouse_look},
    BuiltIn{"input_record", stage_input_record},
    BuiltIn{"test_entries", stage_test_entries},
    BuiltIn{"world_step", stage_world_step},
    BuiltIn{"after_step", stage_after_step},
    BuiltIn{"team_relations", stage_team_relations},
    BuiltIn{"trace_record", stage_trace_record},
    BuiltIn{"step_counters", stage_step_counters},
    BuiltIn{"trace_write", stage_trace_write},
    BuiltIn{"simulation_time", stage_simulation_time},
    BuiltIn{"render_thread_end", stage_render_thread_end},
};

// The loop's own stages by their place in the frame order; every built-in
// place has one.
const std::array<BuiltInStage, kFrameOrderSize>& built_in_stages() {
    static const std::array<BuiltInStage, kFrameOrderSize> table = [] {
        std::array<BuiltInStage, kFrameOrderSize> made{};
        for (const BuiltIn& b : kBuiltIns) {
            const std::optional<std::size_t> index = frame_order_index(b.name);
            if (!index || !level_frame_order[*index].built_in) {
                level_frame_loop_fail("Frame loop: stage " + std::string(b.name) +
                                      " has no place in the frame order");
            }
            made[*index] = b.run;
        }
        for (std::size_t i = 0; i < kFrameOrderSize; ++i) {
            if (level_frame_order[i].built_in && made[i] == nullptr) {
                level_frame_loop_fail("Frame loop: stage " + std::string(level_frame_order[i].name) +
                                      " is run by nothing");
            }
        }
        return made;
    }();
    return table;
}

// A frame-head stage placed among the step's stages (the LAN game's frame)
// runs in a pass held by the network lobby too: the lobby waits for what
// the other consoles send.
void run_held_frame_head_stages(FrameLoop& loop, std::size_t held_at, FrameStageCall& call) {
    if (!call.network_goes_on) return;
    for (std::size_t i = held_at + 1; i < kFrameOrderSize; ++i) {
        const FrameOrderEntry& entry = level_frame_order[i];
        if (entry.phase != FramePhase::step || entry.built_in || entry.id.front() != 'H') continue;
        loop.stages.run(i, call);
    }
}

// Walks the stages of one phase in frame order until one ends the phase.
void walk_phase(FrameWalk& w, FramePhase phase, bool last_step = false) {
    const auto& built_in = built_in_stages();
    FrameStageCall call{w.loop};
    call.dt = w.dt;
    call.last_step = last_step;
    call.steps = w.steps;
    call.controls = &w.controls;
    w.leave = false;
    for (std::size_t i = 0; i < kFrameOrderSize; ++i) {
        const FrameOrderEntry& entry = level_frame_order[i];
        if (entry.phase != phase) continue;
        if (entry.built_in) {
            built_in[i](w);
            call.dt = w.dt;
        } else {
            // The GUI hold and what follows read the step's final controls.
            if (entry.name == "loadout_pad") w.loop.controls = w.controls;
            w.loop.stages.run(i, call);
            if (call.held) {
                // The GUI holds the world: the pass ends as a held one.
                w.loop.gui_holds_world = true;
                run_held_frame_head_stages(w.loop, i, call);
                w.more = end_held_pass(w.loop, w.dt);
                w.leave = true;
            } else if (call.stop) {
                w.more = false;
                w.leave = true;
            }
        }
        if (w.leave || w.end_loop) return;
    }
}

}  // namespace

std::pair<std::int32_t, std::int32_t> mouse_motion_share(std::pair<std::int32_t, std::int32_t> motion,
                                                         int k, int n) {
    if (n <= 0) return {0, 0};
    const auto share = [k, n](std::int32_t m) {
        const std::int64_t total = m;
        return static_cast<std::int32_t>(total * (k + 1) / n - total * k / n);
    };
    return {share(motion.first), share(motion.second)};
}

void apply_step_mouse_look(FrameLoop& loop, FrameControls& controls, int k, int n) {
    auto [dx, dy] = mouse_motion_share(loop.mouse_motion, k, n);
    // --test-mouse: entries whose last frame has passed are skipped; the
    // current one adds its motion from its first frame on.
    std::vector<TestMouseMotion>& script = loop.test_hooks.mouse;
    std::size_t& cursor = loop.test_hooks.mouse_cursor;
    while (cursor < script.size() && script[cursor].last_frame < loop.frame) ++cursor;
    if (cursor < script.size() && script[cursor].first_frame <= loop.frame) {
        dx += script[cursor].dx;
        dy += script[cursor].dy;
    }
    if (dx == 0 && dy == 0) return;
    const auto [look_x, look_y] = frame_look_from_pad(controls, loop.pad);
    const StickBytes before = stick_to_bytes({look_x, look_y});
    const StickBytes after = apply_mouse_motion(before, dx, dy, loop.mouse);
    const StickVector look = bytes_to_stick(after);
    controls.look_x = look.x;
    controls.look_y = look.y;
    if (after != before) ++loop.mouse_changes;
    if (loop.mouse_reports < 12) {
        ++loop.mouse_reports;
        loop.out << "Mouse look (port-only) at frame " << loop.frame << ": motion " << dx << "/" << dy
                 << ", right stick bytes " << (before & 0xFFu) << "," << (before >> 8) << " -> "
                 << (after & 0xFFu) << "," << (after >> 8) << "\n";
    }
}

void run_frame_loop(FrameLoop& loop) {
    loop.started = std::chrono::steady_clock::now();
    FrameWalk w{loop, loop.fixed_step};
    while (loop.running) {
        w.end_loop = false;
        w.steps = 0;
        walk_phase(w, FramePhase::head);
        if (w.end_loop) break;
        for (int k = 0; k < w.steps; ++k) {
            w.k = k;
            w.more = true;
            // The step's stages know whether it is the frame's last planned
            // step (the lighting relights the terrain once a frame, on it).
            walk_phase(w, FramePhase::step, k + 1 == w.steps);
            walk_phase(w, FramePhase::after_step, !w.more || k + 1 == w.steps);
            if (!w.more) break;
        }
        walk_phase(w, FramePhase::tail);
    }
}

void list_empty_frame_loop_hooks(const FrameLoop& loop, EmptyHostSlots& empty) {
    // The stages a level may add and did not, in frame order.
    for (const FrameOrderEntry& entry : level_frame_order) {
        if (entry.built_in || loop.stages.has(entry.name)) continue;
        empty.push_back({"FrameStages", std::string(entry.name), std::string(entry.what)});
    }
#define TOVIK_FRAME_TEST_HOOK(name, serves, ...) \
    list_if_empty(empty, loop.test_hooks.name, "FrameTestHooks", #name, serves);
#define TOVIK_FRAME_LOOP_SERVICE(name, serves, ...) list_if_empty(empty, loop.name, "FrameLoop", #name, serves);
#include "frame_loop_hooks.inl"
#undef TOVIK_FRAME_LOOP_SERVICE
#undef TOVIK_FRAME_TEST_HOOK
}

}  // namespace tovik::play
