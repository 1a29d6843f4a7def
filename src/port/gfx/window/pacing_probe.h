#pragma once
// The pacing probe: a small off-screen game window stepped at a given rate
// through the frame pacer and the window's present, with the compositor's
// vertical blanks recorded, then a report of present intervals, blanks per
// frame, steps per present, misses and motion judder.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frame_pacer.h"

namespace tovik {

struct PacingProbeOptions {
    double rate = 60;            // steps per second, 10..240
    std::uint32_t frames = 300;  // at least 60
    bool vsync = true;
    bool cadence = true;
    double work_ms = 0;                 // simulated work per frame (a timer wait)
    std::filesystem::path frames_file;  // empty: no files
};

struct VblankSample {
    std::int64_t blank = 0;   // performance-counter time of a vertical blank
    std::int64_t period = 0;  // the refresh period in counter units
};

// The compositor's vertical blanks as the performance counter saw them.
class VblankLog {
public:
    VblankLog();  // reads the counter's frequency
    // Takes the compositor's timing; adds a sample for a new blank.
    void sample();
    // Every blank from the samples (each sample's blank and its successors a
    // period apart, up to the next sample) in nanoseconds, up to `limit_ns`.
    std::vector<std::int64_t> blank_times(std::int64_t limit_ns) const;

    std::int64_t frequency = 0;  // counts a second
    std::vector<VblankSample> samples;
};

// Counter units to nanoseconds without losing precision (128-bit products);
// the result saturates at the largest 64-bit value.
std::int64_t counter_to_nanoseconds(std::int64_t count, std::int64_t frequency);

// The compositor's refresh period in seconds; 0 when it reports none.
double compositor_refresh_period();

// What a probe run recorded, frame by frame.
struct PacingRun {
    double rate = 60;
    double refresh_period = 0;  // seconds
    std::int64_t start_ns = 0;  // t0
    std::vector<std::int64_t> submit_ns, return_ns;
    std::vector<std::int64_t> steps;  // running step count after each frame's wait
    std::vector<std::uint32_t> interval;
    std::uint64_t lost_presents = 0;
    std::uint64_t occluded_presents = 0;
    double cpu_seconds = 0;  // process CPU time over the run
};

struct PacingAnalysis {
    std::vector<std::size_t> shown;  // blank index per frame
    std::uint32_t expected = 0;      // E: blanks a step is expected to take
    std::map<std::int32_t, std::uint64_t> shown_histogram, return_histogram, steps_histogram;
    std::vector<bool> misses;  // from frame 20
    std::uint64_t runs = 0, frames_in_runs = 0;
    double judder_median = 0, judder_max = 0, balance = 0;
    FrameIntervalLog returns;
    std::string report;          // the first report line
    std::string sync_intervals;  // the second line up to the pacer's report: "...: 1 1 1"
};

// The frames the analysis leaves out as the start-up.
inline constexpr std::size_t pacing_startup_frames = 20;

// Shown blanks per frame: the first blank at or after submit + 0.25 ms, never
// earlier than the previous frame's plus its sync interval.
std::vector<std::size_t> shown_blanks(const PacingRun& run,
                                      const std::vector<std::int64_t>& blanks);

// The whole analysis of a run against the blank times (at least two).
PacingAnalysis analyse_pacing(const PacingRun& run, const std::vector<std::int64_t>& blanks);

// The interval file and its ".frames.csv" companion.
void write_pacing_files(const std::filesystem::path& frames_file, const PacingRun& run,
                        const PacingAnalysis& analysis, const std::vector<std::int64_t>& blanks);

// Runs the probe; 0 on success. Raises for bad options, an unknown refresh
// and a display without vertical blanks.
int run_pacing_probe(const PacingProbeOptions& options);

}  // namespace tovik
