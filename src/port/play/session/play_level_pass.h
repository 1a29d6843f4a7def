#pragma once
// The level passes of a play session: the front end's first hand-off, the
// head of every pass (the front end resumed after a level end, the next-level
// options, the loading screen, the pass's CPU partner, partner settings and
// vsync), the level itself, the close of the pass and the run's end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "level_boundary_mods.h"
#include "loading_screen_host.h"
#include "pass_partner.h"
#include "play_frontend.h"
#include "play_options.h"

namespace tovik {
struct DiscImage;
class HostWindow;
}  // namespace tovik

namespace tovik::play {

// Turns the next-level options into the options of the pass that plays
// `level`: --mission, the captures, and --script, --pilot, --record, --frames
// and --god when their next-level forms were given (--next-level-pilot and
// --next-level-record serve one pass). A given --output becomes its own name
// + "_" + level in the same folder, which must not exist yet ("The next
// level's output folder <folder> must be new").
void apply_next_level_options(PlayOptions& options, const std::string& level);

// Clears the options that apply to one level only, after a level end that
// the front end resumes from.
void clear_one_level_options(PlayOptions& options);

// The loading screen of a pass: what it is made with, and the screen, which
// draws on its own thread while the level loads. The level's setup stops it.
struct LoadingScreenRequest {
    bool hidden = false;
    std::filesystem::path capture_folder;
    HostWindow* window = nullptr;
    std::int64_t sweep_frame = -1;
    std::int64_t capture_frame = -1;
};
struct PassLoadingScreen {
    LoadingWindowHost window;  // outlives the host that draws through it
    std::unique_ptr<LoadingScreenHost> host;
};
using LoadingScreenFactory = std::function<std::unique_ptr<PassLoadingScreen>(
    DiscImage&, const std::string& level, const LoadingScreenRequest&)>;

// The level's loading-screen assets from the disc and its host, on the
// process's "loading screen" thread.
std::unique_ptr<PassLoadingScreen> build_pass_loading_screen(DiscImage& disc,
                                                             const std::string& level,
                                                             const LoadingScreenRequest& request);


// One level pass as the level's load, setup and frame loop receive it.
struct LevelPass {
    PlayOptions& options;
    std::uint32_t number = 0;  // 0 for the first pass
    PassPartner partner;
    bool vsync = true;
    bool network_level = false;
    PassLoadingScreen* loading_screen = nullptr;  // null: none
};

// How a level pass ended, as its frame loop leaves it.
struct LevelPassEnd {
    // The game's level end: the state the front end resumes with.
    std::optional<std::uint8_t> level_end;
    bool keep_network_transport = false;
    // The next free NPC serial after the level's NPCs.
    std::optional<std::int32_t> next_npc_serial;
    // The level's sound volumes at its end, for the front end.
    std::optional<snd743::VolumeState> level_sound;
    // trace.json in the --output folder, while open; finished and closed
    // by the pass end.
    std::unique_ptr<std::ostream> trace;
    // A failure a callback of the level stored; raised here.
    std::string deferred_error;
};

// Loads, sets up and plays one level. After a level end with a front end it
// drops the level's audio device and level textures, hands its sound state
// and the GUI's option values to the front end, and destroys its objects in
// reverse order before it returns; the loop then closes the pass.
using LevelPassRunner = std::function<LevelPassEnd(LevelPass&)>;

// What the level-pass loop works with; everything outlives the loop.
struct LevelPassLoop {
    PlayOptions& options;
    DiscImage& disc;
    PlayFrontend* frontend = nullptr;  // null without --frontend
    HostWindow* window = nullptr;
    const LevelBoundaryMods& boundary_mods;
    bool session_vsync = true;
    LevelPassRunner play_level;          // empty: the level is not part of this program yet
    LoadingScreenFactory loading_screen;  // empty: build_pass_loading_screen
    std::ostream& out;
    std::ostream& err;
};

// The level passes of a session: with a front end its first run, which
// ends the run when it hands no level off, else the level becomes --mission,
// the mods are applied and the first loading screen is made; then pass after
// pass until a level ends without a level end, or the front end resumed
// after one ends; then the run's end. The exit code.
int run_play_passes(LevelPassLoop& loop);

// The pass's CPU partner, partner settings and vsync (steps B to D of the
// head), printing their lines. `command_line_partner` is --coop-partner as
// given.
PassPartner settle_pass_partner(LevelPassLoop& loop, bool command_line_partner,
                                std::uint32_t pass, bool network_level, bool& vsync);

}  // namespace tovik::play
