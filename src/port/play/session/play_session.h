#pragma once
// The play session's phases in their order, with the commands that run and
// exit: parse, run-and-exit commands, first option checks, the front-end-only
// run, required inputs and second option checks, then the disc image and the
// level passes.

#include <functional>
#include <ostream>

#include "pacing_probe.h"
#include "play_frontend.h"
#include "play_level_pass.h"
#include "play_options.h"
#include "play_services.h"

namespace tovik::play {

// What the phases reach outside the session, which tests replace: the two
// streams, the pacing probe, the process-wide services of the start-up, the
// front end, the loading screens and the level of each pass.
struct PlaySessionServices {
    std::ostream* out = nullptr;                                 // standard output when null
    std::ostream* err = nullptr;                                 // standard error when null
    std::function<int(const PacingProbeOptions&)> pacing_probe;  // run_pacing_probe when empty
    ServiceHooks hooks;
    FrontendFactory frontend;             // empty: the front end is missing
    LoadingScreenFactory loading_screen;  // empty: build_pass_loading_screen
    LevelPassRunner play_level;           // empty: the level is missing
    // The shutdown watchdog of the session's final shutdown (level_end.h);
    // empty: the session runs no final shutdown (a session inside a test).
    std::function<void(const std::string& phase, std::int32_t code, double seconds)> shutdown_arm;
};

// One play session over the command line; its result is the exit code.
// Errors leave it for play_main's outermost handler.
int run_play_session(int argc, wchar_t** argv, const PlaySessionServices& services);

// The probe's record: the rate and frame count of --pacing-probe, vsync and
// the cadence lock (on unless switched off), the simulated work and the
// --frame-times file, which must lie under local.
PacingProbeOptions pacing_probe_options(const PlayOptions& options);

}  // namespace tovik::play
