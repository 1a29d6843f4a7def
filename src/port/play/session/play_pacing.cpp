/*
 * Turns the play options into a configured LoopPacing for one level pass and reports from the same
 * object when the pass ends. Whether to pace at all is a separate answer, which make_play_pacing
 * does not ask for itself.
 */
#include "play_pacing.h"

#include <filesystem>
#include <iomanip>
#include <ios>

#include "frame_timer.h"

namespace tovik::play {

bool play_frame_pacing_on(const PlayOptions& options, bool live_stepping) {
    return options.frame_pacing.value_or(live_stepping || !options.hidden);
}

std::unique_ptr<LoopPacing> make_play_pacing(const PlayOptions& options, double step_seconds,
                                             bool vsync, SteadyTime now,
                                             const std::function<double()>& window_refresh,
                                             std::ostream& out) {
    // A measured step runs once per loop turn.
    auto pacer = std::make_unique<LoopPacing>(step_seconds, vsync,
                                              options.measured_dt ? 1 : options.max_steps);
    pacer->set_cadence(options.frame_cadence.value_or(true));
    pacer->set_window(now);
    double refresh = 0;
    // A given rate of 0 or less counts as not given, so a visible run then asks the window, while
    // a hidden run stays at 0.
    if (options.pacing_refresh && *options.pacing_refresh > 0) {
        refresh = *options.pacing_refresh;
    } else if (!options.hidden && window_refresh) {
        refresh = window_refresh();
    }
    pacer->lock_to_refresh(refresh);
    // The stream belongs to the caller and a precision outlasts the statement, so both are saved
    // and put back. With no float format set, precision counts significant digits: a step of 1/60
    // s prints as 16.6667 ms (60 Hz).
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out.unsetf(std::ios::floatfield);
    out << "Frame pacing (port-only): step " << std::setprecision(6) << step_seconds * 1000.0
        << " ms (" << std::setprecision(4) << 1.0 / step_seconds << " Hz), vsync "
        << (vsync ? "on" : "off") << ", display " << pacer->refresh_hz() << " Hz, "
        << pacer->describe() << "\n";
    out.flags(flags);
    out.precision(precision);
    return pacer;
}

void finish_play_pacing(const LoopPacing& pacer, const PlayOptions& options, std::uint32_t pass,
                        std::ostream& out) {
    out << "Frame pacing (port-only): " << pacer.report() << "\n";
    if (options.frame_times.empty()) return;
    const std::filesystem::path path = pass_file_path(std::filesystem::path(options.frame_times), pass);
    pacer.write_frame_times(path);
    out << "Frame pacing (port-only): frame intervals -> " << path.string() << "\n";
}

}  // namespace tovik::play
