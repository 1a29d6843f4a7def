/*
 * Prints the closing lines of a play pass to the caller's stream, from totals that other code has
 * gathered. Each function stands alone and keeps no state, so they can be called in whatever order
 * the caller wants. Reports of rare conditions print nothing when their counter is zero, and
 * averages are guarded against empty runs. The frame profile is the one report that also writes a
 * file.
 */
#include "pass_end_reports.h"

#include <cstdio>
#include <ostream>

#include "audio_device.h"
#include "frame_timer.h"

namespace tovik::play {

// The division is on whole numbers and rounds down: 4800 silent frames give 100 ms, and 47 frames
// give 0 ms.
void report_sound_output(const audio::DeviceStats& stats, double latency_seconds, std::ostream& out) {
    // The silence is counted in 48 kHz frames; whole milliseconds of it.
    out << "Sound output: " << stats.frames_queued << " frames queued to XAudio2 (" << latency_seconds * 1000.0
        << " ms latency), " << stats.underruns << " underruns (" << stats.silence_frames * 1000 / 48000
        << " ms of silence while the simulation was behind real time), " << stats.frames_dropped
        << " frames dropped\n";
    // The second line is about lost devices, so a pass without a loss ends here and its output
    // keeps to one line.
    if (stats.losses == 0) return;
    out << "Sound output (port-only): " << stats.losses << " device losses, " << stats.reopens << " re-opens ("
        << stats.failed_reopens << " failed), " << stats.frames_dropped_without_output
        << " frames dropped while lost" << (stats.output_lost ? "; lost at exit" : "") << "\n";
}

void report_minimised_presents(std::uint64_t skipped, std::ostream& out) {
    if (skipped == 0) return;
    out << "Host window (port-only): " << skipped
        << " presents skipped while the window was minimised (the frames were stepped and drawn)\n";
}

void report_present_probe(const PresentProbeTotals& probe, const std::string& presentation, std::ostream& out) {
    // The probe's sums and maxima are printed unscaled as milliseconds, unlike the second-based
    // totals of the window run. With no frames the means are 0 instead of a division by zero; a
    // present_sum of 50 over 20 frames prints 2.500 ms.
    const double frames = static_cast<double>(probe.frames);
    const double mean_present = probe.frames != 0 ? probe.present_sum / frames : 0.0;
    const double mean_wait = probe.frames != 0 ? probe.wait_sum / frames : 0.0;
    char times[200];
    // Formatting into a buffer fixes three decimals without changing the precision of the caller's
    // stream.
    std::snprintf(times, sizeof times,
                  "; mean present %.3f ms, mean GPU wait %.3f ms; max present %.3f ms, max GPU wait %.3f ms\n",
                  mean_present, mean_wait, probe.present_max, probe.wait_max);
    out << "Present probe (port-only diagnostic): " << probe.frames << " frames (" << presentation
        << "): presents over 100 ms " << probe.slow_presents << ", GPU idle waits over 100 ms "
        << probe.slow_waits << times;
}

void report_frame_profile(const FrameTimer& timer, const std::filesystem::path& profile, std::uint32_t pass,
                          std::ostream& out) {
    // The path is worked out once, so the file written and the file named in the report are the
    // same.
    const std::filesystem::path path = pass_file_path(profile, pass);
    write_profile_csv(timer, path);
    out << "Frame profile (port-only): " << print_frame_time_summary(timer, 0) << "\n"
        << "Frame profile (port-only): per-frame CPU split -> " << path.string() << "\n";
}

void report_window_run_timing(const WindowRunTotals& t, std::ostream& out) {
    // Both counts are divisors below, so a run that lacks either prints nothing.
    if (t.frames == 0 || t.renders == 0) return;
    const double renders = static_cast<double>(t.renders);
    char text[200];
    // Game steps and render passes are averaged over different counts: 2 s of simulation over 1000
    // steps prints 2.00 ms, whatever the number of renders.
    std::snprintf(text, sizeof text,
                  "Window run timing: %.2f ms per game step, %.2f ms per render pass, %.2f ms per present (%llu "
                  "renders)\n",
                  t.simulation_seconds * 1000.0 / t.frames, t.render_seconds * 1000.0 / renders,
                  t.present_seconds * 1000.0 / renders, static_cast<unsigned long long>(t.renders));
    out << text;
}

void report_shadow_frames(std::uint64_t frames, std::uint64_t slots, std::ostream& out) {
    out << "Shadow frames: " << frames << ", slots drawn: " << slots << "\n";
}

void report_draw_lod(std::uint64_t lod1, std::uint64_t drawn, bool draw_lod0, std::ostream& out) {
    out << "Draw LOD (003870c0): " << lod1 << " of " << drawn << " drawn actor frames at LOD 1"
        << (draw_lod0 ? " (--draw-lod0)" : "") << "\n";
}

}  // namespace tovik::play
