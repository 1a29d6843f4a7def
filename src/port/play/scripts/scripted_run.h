#pragma once
// What a scripted run adds to a level pass: the pilot file, the --record
// script, the input script's record moves and trace.json, made at the end of
// the level setup; the frame loop's stages that use them; and the reports
// and the trace's close at the end of the pass.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gamepad_reports.h"
#include "port_cheats.h"

namespace tovik::gui {
struct OptionsRecord;
}

namespace tovik::play {

struct FrameControls;
class ScriptRecorder;
struct FrameLoop;
struct LevelLoad;
struct LevelPass;
class LevelObjects;

// After the window: the game options at the level start (the front end's
// record when the level came from one, and whether the in-level overlay
// keeps a copy), then --pilot, --record and --output's trace.json (the
// level's description as its head), and the script's record moves; the
// objects go into `objects`.
void set_up_scripted_run(const LevelPass& pass, const LevelLoad& load, LevelObjects& objects,
                         FrameLoop& loop, const gui::OptionsRecord* front_end_options = nullptr,
                         bool overlay = false);

// The Cheats page's listener while the pass's frames run: a switch acts on
// the pass's player, NPCs Ignore You on the NPC perception's ignore set, and
// the unlocks on the front end's agent through `front_end_unlock` (which
// answers the front end's lines), when the pass has a front end.
class PassCheatListener {
public:
    explicit PassCheatListener(FrameLoop& loop,
                               std::function<std::vector<std::string>(PortCheat)> front_end_unlock = {});
    ~PassCheatListener();
    PassCheatListener(const PassCheatListener&) = delete;
    PassCheatListener& operator=(const PassCheatListener&) = delete;
};

// The pilot's stage of a step pass, once the input script is used up;
// false when its commands are finished.
bool run_pilot_stage(FrameLoop& loop, FrameControls& controls);
// The frame's final pad values into the --record script: the controls, and
// where the controls leave the sticks and the strafe pressures to the live
// pad, the pad's values as the player's input takes them.
void record_controls(ScriptRecorder& recorder, const FrameControls& controls, const std::optional<Sv2PadState>& pad);
// What the world step just run did to the player ("Quick turn at frame
// ..."), and the player's part of its trace.json record, kept for
// write_step_trace.
void report_world_step(FrameLoop& loop, float dt);
// The step's trace.json record, once the camera and lighting steps of the
// step have run: the kept player part with the camera they settled and the
// newest shadow counts. Nothing when the step kept no record.
void write_step_trace(FrameLoop& loop);

// The end-of-pass reports of the frame loop (the render thread, the quick
// turns, the frame pacing, the window run); the trace's stream, still open, for the pass end
// to close (none without a trace).
std::unique_ptr<std::ostream> finish_level_pass(const LevelPass& pass, FrameLoop& loop, std::ostream& out);

}  // namespace tovik::play
