#pragma once
// Where a play frame's CPU time goes, in four stages (sim, script, render,
// present): half-second averages for the frame-time overlay, and with a
// profile path one sample a frame for the profile file and its summary.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovik {

inline constexpr int frame_stage_sim = 0;
inline constexpr int frame_stage_script = 1;
inline constexpr int frame_stage_render = 2;
inline constexpr int frame_stage_present = 3;

struct FrameSample {
    std::uint64_t frame = 0;
    std::int64_t qpc_begin = 0;
    std::int64_t qpc_end = 0;
    double sim_ms = 0;
    double script_ms = 0;
    double render_ms = 0;
    double present_ms = 0;
    // The game thread's processor time over the logic (sim and script): the
    // logic's own cost, where the wall clock also counts whatever other
    // thread ran on its processor meanwhile.
    double logic_cpu_ms = 0;

    double total_ms() const { return sim_ms + script_ms + render_ms + present_ms; }
};

struct FrameStats {
    double mean = 0, p50 = 0, p95 = 0, p99 = 0, max = 0;
};

// The performance counter: the steady clock's ticks and their rate.
std::int64_t performance_counter();
std::int64_t performance_frequency();

class FrameTimer {
public:
    explicit FrameTimer(bool record);

    void begin_frame();
    void end_frame(std::uint64_t frame_number);

    FrameSample current;
    std::vector<FrameSample> samples;
    bool record = false;
    std::int64_t qpc_frequency = 0;
    std::array<double, 4> window_sum_ms{};
    double window_max_total_ms = 0;
    std::uint32_t window_frames = 0;
    std::int64_t window_start_qpc = 0;
    std::array<double, 4> avg_ms{};
    double avg_total_ms = 0;
    double max_total_ms = 0;
    double frames_per_second = 0;
    std::uint32_t frames = 0;
    // The counter; empty: `performance_counter`. Tests drive a made-up one.
    std::function<std::int64_t()> counter;

private:
    std::int64_t read_counter() const;
};

// Adds `seconds` to one stage (0 sim .. 3 present) of the current frame.
void accumulate_phase_ms(FrameTimer& timer, int stage, double seconds);
// Nearest-rank statistics over a set of values (any order).
FrameStats frame_stats(std::vector<double> values);
// "N frames (ms mean / p50 / p95 / p99 / max): total a / b / c / d / e; sim ...;"
// over the samples from index `skip` on.
std::string print_frame_time_summary(const FrameTimer& timer, std::size_t skip);
// The profile file: a comment line, a header and one CSV row a sample.
// The processor-time column comes last so the stage columns keep their places.
void write_profile_csv(const FrameTimer& timer, const std::filesystem::path& path);
// The profile or frame-times path of a level pass: the path itself for pass 0, else the
// stem with "_passN" before the extension, in the same folder.
std::filesystem::path pass_file_path(const std::filesystem::path& path, std::uint32_t pass);

}  // namespace tovik
