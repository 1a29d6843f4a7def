#pragma once
// The play loop's frame pacer: whether a level pass paces its frames, the
// pacer made from the pacing options and its start-up line, and its end-of-
// pass report with the frame-times file.

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "frame_pacer.h"
#include "play_options.h"

namespace tovik::play {

// --frame-pacing when given; else on for live world stepping or a visible
// window.
bool play_frame_pacing_on(const PlayOptions& options, bool live_stepping);

// The pacer of a level pass: the fixed step, vsync and --max-steps (1 with
// --measured-dt), the
// --frame-cadence switch, bound to the window at `now` and locked to
// --pacing-refresh, else 0 for a hidden run, else `window_refresh()`. Prints
// the "Frame pacing (port-only): step ..." line.
std::unique_ptr<LoopPacing> make_play_pacing(const PlayOptions& options, double step_seconds,
                                             bool vsync, SteadyTime now,
                                             const std::function<double()>& window_refresh,
                                             std::ostream& out);

// The end of a level pass: the pacer's report and, with --frame-times, the
// pass's frame-times file and its line.
void finish_play_pacing(const LoopPacing& pacer, const PlayOptions& options, std::uint32_t pass,
                        std::ostream& out);

}  // namespace tovik::play
