#pragma once
// The frame loop of a level pass: a displayed frame is the frame head
// (window input and test hooks, the window's close, pads, the step count),
// zero to --max-steps step passes (the step's dt, scripted input, the
// player's controls, one world step and the end of the step) and the frame
// tail. The frame counter it keeps is the N of every " at frame " line.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "controller_tracker.h"
#include "frame_test_entries.h"
#include "gamepad_reports.h"
#include "host_slot.h"
#include "host_window.h"
#include "input_script.h"
#include "key_bindings.h"
#include "level_frame_stages.h"
#include "level_vision.h"
#include "mouse_look.h"
#include "play_display_recovery.h"
#include "play_window_focus.h"
#include "player_event_reports.h"
#include "named_npc_activity.h"
#include "sandbox_trace.h"
#include "simulated_pads.h"
#include "solo_actor_frame.h"

namespace tovik {
class ActorWorld;
class WeaponModelLibrary;
class ControllerDevice;
class LoopPacing;
class PadVibration;
class PlayGuiOverlay;
struct PopulationFireZone;
struct PlayerCamera;
namespace audio {
class Device;
}
namespace gfx {
class RenderThread;
}
}  // namespace tovik

namespace tovik::play {

struct PlayFramePumpContext;
struct FrameLoop;
struct PlaySenseEvent;
struct CoopTestMove;

class FrameDraw;
class SandboxTrace;
class ScriptRecorder;
struct PilotState;

using FrameTime = std::chrono::steady_clock::time_point;

// How many world steps a displayed frame runs: the pacer's count, or the
// real-time accumulator's (whose backlog above 0.25 s is dropped), one
// without live stepping, and at most one with --measured-dt.
struct FrameStepClock {
    double fixed_step = 1.0 / 60.0;
    int max_steps = 4;
    bool live = true;  // live world stepping
    bool measured_dt = false;
    LoopPacing* pacer = nullptr;

    double accumulator = 0.0;
    FrameTime point{};
    std::optional<FrameTime> measured_point;
    float measured = 1.0f / 60.0f;  // the measured dt: the fixed step until measured

    // The clocks start over at `now` (the level start, a resumed pause).
    void restart(FrameTime now);
    int steps(FrameTime now, bool paused);
};

// The frame's control values, 0 at the start of every step pass.
struct FrameControls {
    float move_x = 0.0f, move_y = 0.0f, r2 = 0.0f, l2 = 0.0f, look_x = 0.0f, look_y = 0.0f;
    float cross = 0.0f, triangle = 0.0f, square = 0.0f, r1 = 0.0f, l1 = 0.0f, circle = 0.0f;
    float up = 0.0f, down = 0.0f, left = 0.0f, right = 0.0f;
    float right_extra = 0.0f, select = 0.0f, r3 = 0.0f;
    // Start reaches the in-level GUI (its pause menu), not the world.
    float start = 0.0f;
};

// The control merge of the live key bindings (the play profile over the
// frame's keyboard sample): the bound move and look pairs as they are, and
// each bound button sets its control to 1 or 0 (D-pad Right also the
// flashlight's D-pad Right extra).
void merge_bound_controls(FrameControls& controls, const KeyPadState& keys);
// The keys as the in-level GUI's pages read them: the buttons of the menu
// profile and of the play profile (with its menu D-pad keys), no stick.
KeyPadState menu_key_pad_state(const KeyBindingSet& bindings, const KeyboardState& keys);

// The control merge of a raw pad record: its pressed buttons set their
// controls (the D-pad Right extra takes the larger of itself and the
// pressure of D-pad Right).
void merge_pad_buttons(FrameControls& controls, const Sv2PadState& pad);

// The pressure (0 to 1) of pressure button `index` of a raw pad record; 0
// when the button is not pressed.
float pad_button_pressure(const Sv2PadState& pad, std::size_t index);

// A pad reset the host asked for (the GUI overlay's pad-record reset), and
// the digital controls it left reading released: a button still down when
// the reset came must be let go before it counts again, so a press that
// closed a screen does not also act in the world.
struct PadResetState {
    bool pending = false;
    std::uint32_t mask = 0xFFFFFFFFu;  // all bits when none was named
    // Cross, Triangle, Square, Circle, L1, R1, D-pad Up, Down, Left, Right.
    std::array<bool, 10> held_after_reset{};
};

// Records the host's pad reset for the next control merge, with the bits it
// covers.
void request_pad_reset(PadResetState& reset, std::uint32_t mask);

// Marks each digital control of `controls` that is down and whose pad bit is
// in `mask` as held after a reset.
void mark_held_after_reset(PadResetState& reset, const FrameControls& controls, std::uint32_t mask);

// The D-pad Left pressure the message pump reads: 1 while D-pad Left is down,
// or the raw pad's pressure of it when the pad holds it.
float dpad_left_pressure(const FrameControls& controls, const std::optional<Sv2PadState>& pad);

// The end of the control merge: a pending reset marks each held digital
// control in its mask, then every marked control reads 0 until it is let
// go (D-pad Right also zeroes the flashlight's extra, D-pad Left its
// pressure).
void release_held_after_reset(PadResetState& reset, FrameControls& controls, float& left_pressure);

// The share of a displayed frame's mouse motion that step pass `k` of `n`
// takes: trunc(m (k + 1) / n) - trunc(m k / n), so the steps add up to the
// frame's motion.
std::pair<std::int32_t, std::int32_t> mouse_motion_share(std::pair<std::int32_t, std::int32_t> motion,
                                                         int k, int n);

// Mouse look of a step pass (`k` of the frame's `n`): the frame's motion
// share and the --test-mouse motion of the frame counter push the right stick
// bytes of the controls' look (the pad's right stick when the controls do
// not look), and the look is read back from them. The first 12 steps with
// motion print "Mouse look (port-only) at frame N: ...".
void apply_step_mouse_look(FrameLoop& loop, FrameControls& controls, int k, int n);

// The player's input record of a step pass: the move vector from the pad's
// left stick when no control moves the player (the controls' move otherwise),
// through the 56.0 dead zone, the pressures, the buttons and the look vector;
// with the level's player camera, its values as the previous step's camera
// step left them: the first two rows of the camera's view matrix, the half
// field of view and the current field of view, each marked present. The
// camera's two words of the aim view's motion and distance are not in its
// record, so they stay absent and the aim view's tests that read them stop.
SoloActorFrameInput player_frame_input(const FrameControls& controls,
                                       const std::optional<Sv2PadState>& pad,
                                       const PlayerCamera* camera = nullptr);

// Select is the port's map button and the console's weapon switch at once.
// A tap, let go before the 200 ms hold that opens the weapon select, is the
// map's: it opens or closes the map as it is let go, and the weapon switch
// does not cycle the item in hand on that release. A hold is the weapon
// select's alone: the map does not open under it.
struct SelectTap {
    bool down = false;
    std::int64_t pressed_ms = 0;    // the play clock's milliseconds at the press
    std::int64_t last_down_ms = 0;  // and at the last step Select was down
};
// One step of Select at the play clock's milliseconds (as the weapon switch
// reads them): true on the step that lets go of a tap.
bool select_tap_released(SelectTap& tap, bool down, std::int64_t clock_ms);

// The other players a LAN lobby's roster lists, and how many are ready.
struct RosterReadiness {
    std::uint32_t listed = 0;
    std::uint32_t ready = 0;
};

// The input script of the level pass and where it stands.
struct InputScriptState {
    std::vector<InputScriptRecord> records;
    std::size_t current = 0;
    std::uint32_t frames_left = 0;
    std::optional<std::size_t> action_done;
    // The record action step: a teleport, rise or tobackpack record's move,
    // run once when the record becomes current.
    std::function<void(const InputScriptRecord&)> act;
    // Whether a network level's start is still pending on the HUD overlay;
    // empty without the in-game GUI, where it never is.
    std::function<bool()> start_pending;
    // A LAN level's counts that waitpeer, waitpeers and waitleft read: the
    // core's connected peers and the other consoles' humans it has in the
    // level (LanNetCore::peer_count, remote_human_count). Empty outside a
    // LAN level, where those commands fail.
    std::function<std::uint32_t()> peer_count;
    std::function<std::uint32_t()> remote_human_count;
    // Where a backpack lies at the other console's human (waitbackpack,
    // tobackpack); none while none does. Empty outside a LAN level.
    std::function<std::optional<std::array<float, 3>>()> backpack_near_remote_human;
    // Whether the global HUD timer +6c4 has expired; empty where the level
    // has no HUD timers (waittimer then waits on).
    std::function<bool()> global_timer_expired;
    // On a LAN overlay while the level start is pending: how many other
    // players its network player map lists and how many of them are ready
    // (status 2); none while it lists no other player. Empty without a LAN
    // overlay.
    std::function<std::optional<RosterReadiness>()> roster_ready;
    // Set once waitleft saw another console's human in the level: its wait
    // ends when none is left.
    bool remote_human_seen = false;
};

// The scripted input of one step pass: passes over spent records, runs the
// commands whose wait is over (quit clears `running`) and copies the current
// record's input into `controls`. False when the pass has no scripted input.
bool run_input_script_step(InputScriptState& script, FrameControls& controls, bool& running,
                           std::uint32_t frame, std::ostream& out);

// The game window as the frame head reaches it; empty members stand for a
// run without a window.
struct FrameWindow {
    std::function<std::vector<WindowInputEvent>()> take_input_events;
    std::function<void(std::uint8_t key)> post_alt_key;
    std::function<bool()> close_requested;
    // Holds the game thread while the window thread holds the application
    // paused (labelled "at frame N"): none when it was not paused, false when
    // the window was closed meanwhile.
    std::function<std::optional<bool>(const std::string& label)> application_pause;
    std::function<bool()> minimized;
    // The count of the window's size and placement changes, and its client
    // area as the back buffer takes it (the render scale applied).
    std::function<std::uint64_t()> size_generation;
    std::function<std::pair<std::uint32_t, std::uint32_t>()> client_size;
    // Reads the focus and reports a change with the frame (sound, input).
    std::function<void(std::uint32_t frame)> follow_focus;
    // The window the test hooks act on (keys, minimise, focus, Alt+Enter).
    HostWindow* host = nullptr;
};

// The window and crash tests of the command line, keyed to the frame counter.
struct FrameWindowTests {
    std::multimap<std::uint64_t, std::uint8_t> window_keys;  // --test-window-key
    std::optional<std::pair<std::int64_t, std::int64_t>> minimize;    // frame, count
    std::optional<std::pair<std::int64_t, std::int64_t>> focus_loss;  // frame, count
    std::set<std::int64_t> alt_enter;
    std::optional<std::pair<std::string, std::int64_t>> crash;  // kind, frame
    // --test-level-end: the level-end kind the player requests at the frame,
    // once; it needs the LAN end results (--lan-end-results) to end into.
    std::optional<std::pair<std::uint8_t, std::int64_t>> level_end;  // kind, frame
    bool lan_end_results = false;
    std::set<std::uint64_t> overlay_key;  // --test-overlay-key: frames posting the overlay key
};
// The window's hooks; the pause and the focus go through `state` (which
// outlives them) when given.
FrameWindow frame_window(HostWindow& window, PlayWindowState* state = nullptr);

// What tests and the trace bring to a frame loop, in one record: a made-up
// clock, a world step of their own, the test pads, the window tests of the
// command line, and the hooks of the trace and the end-of-pass reports.
// None of it is a stage of the frame order; a level played by a person
// leaves the hooks empty but the reports'.
struct FrameTestHooks {
#define TOVIK_FRAME_TEST_HOOK(name, serves, ...) __VA_ARGS__ name;
#define TOVIK_FRAME_LOOP_SERVICE(name, serves, ...)
#include "frame_loop_hooks.inl"
#undef TOVIK_FRAME_LOOP_SERVICE
#undef TOVIK_FRAME_TEST_HOOK
    std::vector<SimPadEvent> pad_devices;      // --test-pad-devices
    std::optional<SimulatedControllers> pads;  // --test-pads
    FrameWindowTests window;                   // the window and crash tests
    std::int64_t close_frame = -1;             // --test-close; -1: none
    // --test-mouse: the motion script and its cursor.
    std::vector<TestMouseMotion> mouse;
    std::size_t mouse_cursor = 0;
};

// The clock of the loop: its test clock, or the steady clock.
FrameTime frame_loop_now(const FrameLoop& loop);

// What one level's frame loop works with and keeps from frame to frame.
struct FrameLoop {
    FrameLoop(ActorWorld& world_, std::uint64_t player_, std::ostream& out_)
        : world(world_), player(player_), out(out_) {}

    ActorWorld& world;
    std::uint64_t player = 0;
    std::ostream& out;

    // Borrowed services; null for what the run does not have.
    FrameWindow window;
    PlayWindowState* window_state = nullptr;  // the window's pause and focus state
    ControllerDevice* controller = nullptr;
    SimulatedPads* simulated_pads = nullptr;
    // The controller selector.
    ControllerTracker* tracker = nullptr;
    gfx::RenderThread* render_thread = nullptr;
    // The level's stages, each in its place of the frame order.
    FrameStages stages;
    // What tests and the trace bring to the loop.
    FrameTestHooks test_hooks;
    // The services the stages call on (frame_loop_hooks.inl).
#define TOVIK_FRAME_TEST_HOOK(name, serves, ...)
#define TOVIK_FRAME_LOOP_SERVICE(name, serves, ...) __VA_ARGS__ name;
#include "frame_loop_hooks.inl"
#undef TOVIK_FRAME_LOOP_SERVICE
#undef TOVIK_FRAME_TEST_HOOK
    // The in-level GUI's overlay, which the level end's debrief runs over;
    // null: none.
    PlayGuiOverlay* gui_overlay = nullptr;
    // The keyboard: the bindings whose play profile reads its sample (null:
    // none), the frame's sample (released while the window is unfocused or
    // the controller removed) and whether a bound key was down a frame
    // before.
    const KeyBindingSet* bindings = nullptr;
    KeyboardState keys{};
    bool bound_key_down = false;
    // The sample of a frame that ran no step: its keys join the next
    // sample's, since the window's latch let go of a tap once it was
    // sampled and no step read it.
    KeyboardState unread_keys{};
    // Mouse look: the settings (the window state's when the run has one,
    // which the Port Settings page changes), the host frame's motion, the
    // steps whose stick bytes the mouse changed and the mouse-look lines
    // printed.
    MouseSettings mouse;
    std::pair<std::int32_t, std::int32_t> mouse_motion{};
    std::uint32_t mouse_changes = 0;
    std::uint32_t mouse_reports = 0;
    bool hidden = false;  // --hidden: no mouse look
    // What the end-of-pass reports read: the level's frame draw and its
    // audio output device; null: none.
    FrameDraw* frame_draw = nullptr;
    audio::Device* sound_device = nullptr;
    const WeaponModelLibrary* weapon_models = nullptr;  // --weapon-models
    // The level's player camera, whose values the player's input record
    // carries; null: the level has none.
    const PlayerCamera* player_camera = nullptr;
    // What the results of each world step reach (level_after_step.h): with
    // --combat the sense events the NPCs hear in the next step and the
    // object-ID table that names their sources (null without); the level's
    // pad vibration manager (null: a vibration request fails naming it);
    // the --move-to-node entries whose actors' deliveries are listed (null:
    // none).
    std::vector<PlaySenseEvent>* sense_events = nullptr;
    const std::vector<std::int32_t>* object_ids = nullptr;
    // The level's vision modes, which its steps and its draw share.
    LevelVision vision;
    PadVibration* pad_vibration = nullptr;
    const std::vector<CoopTestMove>* node_moves = nullptr;
    // With --mission-scripts: the scripts' team relation table (16 x 16,
    // bit 0 of a cell set when its row treats its column as an enemy) and
    // the copy of it as last reported; null: no scripts.
    const std::array<std::uint8_t, 256>* team_table = nullptr;
    std::array<std::uint8_t, 256> team_relations{};

    // Settings of the level.
    std::string mission;
    std::uint32_t pass = 0;  // the level pass's number, 0 for the first
    FrameStepClock clock;
    float fixed_step = 1.0f / 60.0f;
    std::vector<float> dt_trace;  // --dt-trace
    std::uint32_t frame_limit = 0;  // --frames; 0: none
    FrameLimitHold hold;
    // The port settings' frame-overlay key (none: not bound).
    std::optional<std::uint8_t> frame_overlay_key;
    std::optional<std::uint32_t> god;
    // Frames whose pad input holds the flashlight button (--flashlight-tap
    // and --flashlight-hold).
    std::set<std::uint32_t> flashlight_frames;
    bool scripted = false;  // an input script or a pilot is loaded
    InputScriptState script;
    PilotState* pilot = nullptr;        // --pilot
    ScriptRecorder* recorder = nullptr;  // --record
    SandboxTrace* trace = nullptr;      // --output's trace.json
    bool trace_dt = false;              // --dt or --dt-trace: records carry the dt
    bool trace_feet = false;            // --foot-trace: records carry the feet
    // The named script NPCs whose activity the step reports; with
    // --activate-all or --npc-trace the records list the active ones, with
    // --npc-trace with their AI state.
    std::vector<NamedScriptNpc> named_npcs;
    bool report_npc_activity = false;  // the script NPCs' lines
    bool trace_npcs = false;
    bool trace_npc_state = false;
    // The step's record as the world step left the player, written once the
    // step's camera has moved.
    std::optional<SandboxTraceRecord> pending_trace;
    FrameTestEntries test_entries;
    std::uint32_t quick_turns = 0;  // the player's quick turns of the pass
    CheckpointLabelMemory checkpoint_label;
    FoundLedgeMemory found_ledge;  // the player's found-ledge word last reported
    // --hotbox-list: the level's fire zones, listed at frame 1 after the
    // player's hotboxes; null without the option.
    const std::vector<PopulationFireZone>* hotbox_list = nullptr;

    // State of the loop.
    bool running = true;
    std::uint32_t frame = 0;
    std::uint32_t gameplay_frames = 0;
    bool paused = false;
    bool pause_locked = false;
    bool wireframe = false;
    bool lighting = false;
    bool textured = false;  // the scene draws its bound textures (--textured)
    bool orbit = false;
    float orbit_distance = 16.0f;
    bool minimised = false;
    // The window's size generation the scene's viewport was last sized to,
    // the next time the display's refresh is looked up again, the refresh
    // lookup (none: the pacer is not re-locked) and --pacing-refresh.
    std::optional<std::uint64_t> size_generation_seen;
    FrameTime next_refresh_check{};
    std::function<double()> display_refresh;
    double pacing_refresh = 0.0;
    // Whether the in-game GUI held the world in the last step pass (its
    // pause byte): the script clock gives the scripts no time while it did.
    bool gui_holds_world = false;
    double play_clock = 0.0;  // the sum of the step dts
    float step_dt = 0.0f;     // the dt of the step pass under way
    double game_time = 0.0;   // seconds of the stepped game, the play clock's counterpart
    // Wall seconds from the displayed frame's start to the end of its world
    // steps: the last frame's, and their total over the pass.
    double frame_sim_seconds = 0.0;
    // The game thread's processor seconds over the same span.
    double frame_sim_cpu_seconds = 0.0;
    double simulation_seconds = 0.0;
    std::optional<Sv2PadState> pad;
    std::uint32_t pad0_state = kPadStatePresent;
    bool previous_start = false;
    SelectTap select_tap;
    // The step's Select tap went to the map: its release cycles nothing.
    bool select_tap_to_map = false;
    // The level has a map screen (the in-game GUI's), which a tap opens.
    bool select_opens_map = false;
    std::size_t next_pad_device = 0;
    std::string controller_text;
    std::vector<SoloActorFrameInput> inputs;
    // The bumps of a world step (actor slot, target slot): the step's pump
    // empties the list before the actors move, the step after it.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bump_pairs;
    // Bumps into an actor without an object ID (one added after the combat
    // session was made), each said once: nobody hears them.
    std::set<std::pair<std::uint64_t, std::uint64_t>> unheard_bumps;
    // The step's final controls, which the combat frame reads its buttons from.
    FrameControls controls;
    PadResetState pad_reset;
    float dpad_left_pressure = 0.0f;
    std::vector<SoloActorFrame> results;
    std::uint32_t displayed_frames = 0;
    FrameTime started{};  // when the loop began, by the steady clock
    // When the level's own frames ended (the frame that ended the level, at
    // its start): its teardown and debrief run after it and are no part of
    // the level's frame rate. None while the level runs.
    std::optional<FrameTime> level_ended;
};

// Runs displayed frames until an end condition clears `running`.
void run_frame_loop(FrameLoop& loop);

// Adds to `empty` each stage of the frame order a level may add and did
// not (owner "FrameStages"), then each of the loop's other optional
// members the level left empty.
void list_empty_frame_loop_hooks(const FrameLoop& loop, EmptyHostSlots& empty);

}  // namespace tovik::play
