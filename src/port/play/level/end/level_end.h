#pragma once
// The level end: after a frame's world step, once the player's game-end
// record reaches the teardown state 0x14 (and "--native-flow" is off), the
// record is stepped to its next state, the console's level teardown runs
// natively through the teardown host, the renderer's balance is checked and
// the frame loop stops, leaving the next state for the front end to resume
// from. Also the play session's final shutdown steps.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "agent_statistics.h"
#include "play_debrief.h"
#include "play_teardown.h"

namespace tovik {
class ControllerDevice;
class PadVibration;
class SoloActorSimulation;
class SoundTrmHost;
struct Tremor;
struct VisionState;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

struct PlayOptions;

// What the teardown's port services kept for the World_Teardown line, and
// which of them ran on a service of the level: the line says what was done
// and what the level had nothing for.
struct LevelEndRecords {
    std::array<std::array<std::uint8_t, 2>, 2> pad_ports{};  // bytes 4 and 5 of each port record
    std::uint32_t tremors_freed = 0;
    std::uint32_t vision_mode = 0;
    std::uint8_t vision_flair = 0;
    float vision_24 = 0.0f;
    float vision_28 = 0.0f;
    bool vibration_stopped = false;
    std::optional<std::uint32_t> vibration_enabled;  // the switch 0026be70 set
    bool tremors_counted = false;
    bool vision_reset = false;
};

// The level's objects the teardown's port services act on; null for what
// the level does not have.
struct LevelTeardownServices {
    PadVibration* vibration = nullptr;
    ControllerDevice* controller = nullptr;
    std::vector<Tremor>* tremors = nullptr;
    VisionState* vision = nullptr;
    // The level's sound host, whose volumes go back to the front end at a
    // level end; null in a level without the sound layer.
    SoundTrmHost* sound_host = nullptr;
    // The combat's count of the agent's statistics, which the agent's level
    // start and end hand over with the front end's record; null without the
    // combat.
    std::optional<AgentStatistics>* agent_statistics = nullptr;
};

struct LevelDebrief;

// The level pass's share of a level end.
struct LevelEndContext {
    bool native_flow = false;
    bool front_end = false;     // a front end resumes after the level
    bool network_game = false;  // a LAN level: its teardown is the LAN core's
    lan::LanNetCore* lan_core = nullptr;  // the LAN game's core; null outside one
    // The teardown's port services; they fill `records` as they act.
    PlayTeardownActions actions;
    // Runs an offline level's teardown; empty: run_play_level_teardown. A
    // LAN level's teardown is the LAN core's.
    std::function<PlayTeardownReport(const ActorLevelEndState&, const PlayTeardownActions&)>
        teardown;
    LevelEndRecords records;
    // Set by the debrief when the window closed during it: no next state is
    // handed to the front end.
    bool session_ended = false;
    // The debrief the teardown's action runs; shared with that action.
    std::shared_ptr<LevelDebrief> debrief;
    // With a front end: its agent records the level before the teardown, so
    // the debrief's pages show the recorded time and result. Given whether
    // the level was completed (the record's byte 6).
    std::function<void(bool completed)> agent_level_end;
    // With a front end in a network level: its report that the level ended,
    // given the record's completed byte, after a teardown that did not keep
    // the room.
    std::function<void(bool completed)> network_level_ended;
};

// What the front end resumes with.
struct LevelEndOutputs {
    std::optional<std::uint8_t> next_state;
    bool ended = false;
    bool retained = false;
};

// The level end's debrief: what `run_debrief` works with, filled by the
// level pass (the in-level GUI, the window and the renderer, when it has
// them), and whether the window was closed during it.
struct LevelDebrief {
    DebriefContext context;
    bool session_ended = false;
};

// The level end of a play pass: its switches and a debrief action that runs
// `run_debrief` at the play frame `play_frame` refers to. The pass hands the
// debrief its in-level GUI (`LevelEndContext::debrief`) when it has one.
struct LevelEndSwitches {
    bool native_flow = false;
    bool front_end = false;
    bool network_game = false;
    // A LAN level's core: its end is torn down with the core's network
    // services, and the core leaves the level or keeps its room for the next.
    lan::LanNetCore* lan_core = nullptr;
};
LevelEndContext level_end_context(const LevelEndSwitches& switches, const std::uint32_t& play_frame,
                                  std::ostream& out);

// Fills the six port services of the context's teardown actions (all but
// the debrief) over the level's objects; each keeps what the World_Teardown
// line reports in the context's records. The objects must outlive the level
// end.
void install_teardown_services(LevelEndContext& context, const LevelTeardownServices& services);

// The debrief's switches of the command line.
DebriefOptions debrief_options(const PlayOptions& options);

// The level-end fade of a step pass, right after the player's input record:
// with --native-flow the native blocks step a copy of the player's level-end
// record and its two state bytes are taken back; otherwise the player's fade
// moves a finished fade-out (state 0x13) on to 0x14, printing "Level end fade
// complete at frame N: state 0x14". True in the step in which it completes.
bool step_level_end_fade(const LevelEndContext& context, SoloActorSimulation& player,
                         std::uint32_t frame, std::ostream& out);

// One level-end check after a world step, in level-end state 0x14 only (the
// fade step above leads there). True when the level ended and
// was torn down: the frame counter is advanced and `running` cleared. The
// two checks raise "001690f0: the native teardown's next state differs from
// the play's" and "0037e320: the level's renderer allocations are not all
// freed".
bool end_level(LevelEndContext& context, SoloActorSimulation& player, std::uint32_t& frame,
               bool& running, LevelEndOutputs& outputs, std::ostream& out);

// One timed step of the final shutdown: arms the shutdown watchdog with
// "the session's teardown: " + text, `exit_code` and 20 seconds, runs the
// step and prints "Shutdown (port-only, 132ws8): <text> in <ms> ms".
using ShutdownArm =
    std::function<void(const std::string& phase, std::int32_t code, double seconds)>;
void timed_shutdown_step(const std::string& text, std::int32_t exit_code,
                         const std::function<void()>& step, std::ostream& out,
                         const ShutdownArm& arm = {});

// The play session's final shutdown, run when the session leaves its body,
// normally or while an exception passes through: the window placement, the
// idle threads raised, the front end and the loading screen released as
// timed steps, standard output flushed, and the watchdog armed for the rest
// ("the session's teardown: the host window, the threads and the rest"),
// with exit code 1 while an exception is in flight, else 0.
struct PlayShutdownSteps {
    std::function<void()> save_window_placement;
    std::function<std::uint32_t()> raise_idle_threads;
    std::function<void()> release_front_end;
    std::function<void()> release_loading_screen;
    // The watchdog; empty: tovik::crash::arm_shutdown.
    ShutdownArm arm;
};

class PlayShutdownGuard {
public:
    PlayShutdownGuard(PlayShutdownSteps steps, std::ostream& out);
    ~PlayShutdownGuard();
    PlayShutdownGuard(const PlayShutdownGuard&) = delete;
    PlayShutdownGuard& operator=(const PlayShutdownGuard&) = delete;

private:
    PlayShutdownSteps steps_;
    std::ostream& out_;
    int exceptions_at_start_;
};

}  // namespace tovik::play
