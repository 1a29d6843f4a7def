/*
 * Splits a frame's time into stage totals between a begin and an end call, and keeps two views of
 * them. The begin call clears the current sample, stage times are then added to it, and the end
 * call closes it. The closed sample goes into a running window that publishes its averages once it
 * spans half a second and, if recording is on, into a list that grows by one entry a frame. The
 * summary and the CSV rows come from that list.
 */
#include "frame_timer.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace tovik {

std::int64_t performance_counter() {
    return static_cast<std::int64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

std::int64_t performance_frequency() {
    using period = std::chrono::steady_clock::period;
    // Ticks per second: a tick of 1/1000000000 s gives 1000000000. The integer division is exact
    // where the numerator divides the denominator.
    return static_cast<std::int64_t>(period::den / period::num);
}

FrameTimer::FrameTimer(bool record_samples)
    : record(record_samples), qpc_frequency(performance_frequency()) {}

std::int64_t FrameTimer::read_counter() const { return counter ? counter() : performance_counter(); }

void FrameTimer::begin_frame() {
    // Stage times added before this call are lost, so a stage must be accumulated between begin
    // and end.
    current = FrameSample{};
    current.qpc_begin = read_counter();
}

void FrameTimer::end_frame(std::uint64_t frame_number) {
    current.frame = frame_number;
    current.qpc_end = read_counter();
    // The sim stage is timed across the whole world step, script work included.
    current.sim_ms = std::max(current.sim_ms - current.script_ms, 0.0);
    // Stored after the script share has left sim: 5 ms of sim with 2 ms of script is kept as 3 and
    // 2, so the total stays 5. A second end without a new begin would take the script time off
    // again.
    if (record) samples.push_back(current);
    // The window starts at its first frame's begin, so the gap between the last window's end and
    // this begin counts in neither.
    if (window_frames == 0) window_start_qpc = current.qpc_begin;
    const std::array<double, 4> stages{current.sim_ms, current.script_ms, current.render_ms,
                                       current.present_ms};
    for (std::size_t i = 0; i < 4; ++i) window_sum_ms[i] += stages[i];
    window_max_total_ms = std::max(window_max_total_ms, current.total_ms());
    ++window_frames;
    const double frequency = qpc_frequency == 0 ? 1.0 : static_cast<double>(qpc_frequency);
    const double elapsed = static_cast<double>(current.qpc_end - window_start_qpc) / frequency;
    // Until half a second has passed, the published figures keep their former values; 30 frames
    // over 0.5 s then give 60 a second.
    if (elapsed < 0.5) return;
    avg_total_ms = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        avg_ms[i] = window_sum_ms[i] / window_frames;
        avg_total_ms += avg_ms[i];
    }
    max_total_ms = window_max_total_ms;
    frames_per_second = elapsed > 0 ? window_frames / elapsed : 0;
    frames = window_frames;
    window_sum_ms = {};
    window_max_total_ms = 0;
    window_frames = 0;
    window_start_qpc = 0;
}

void accumulate_phase_ms(FrameTimer& timer, int stage, double seconds) {
    const double ms = seconds * 1000.0;
    switch (stage) {
        case frame_stage_sim: timer.current.sim_ms += ms; break;
        case frame_stage_script: timer.current.script_ms += ms; break;
        case frame_stage_render: timer.current.render_ms += ms; break;
        case frame_stage_present: timer.current.present_ms += ms; break;
        default: throw std::out_of_range("Frame stage " + std::to_string(stage) + " is not 0..3.");
    }
}

FrameStats frame_stats(std::vector<double> values) {
    // No values give all zeros; n - 1 and back() below need at least one.
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    double sum = 0;
    for (double v : values) sum += v;
    const auto rank = [&](double p) {
        // Adding 0.5 rounds to the nearest index: for 4 values p50 is 3 * 0.5 + 0.5 = 2, the upper
        // of the two middle ones.
        const auto index = static_cast<std::size_t>(static_cast<double>(n - 1) * p + 0.5);
        return values[std::min(index, n - 1)];
    };
    return {sum / static_cast<double>(n), rank(0.5), rank(0.95), rank(0.99), values.back()};
}

std::string print_frame_time_summary(const FrameTimer& timer, std::size_t skip) {
    // A skip past the end is cut to the sample count, which prints 0 frames and zero statistics.
    const std::size_t first = std::min(skip, timer.samples.size());
    const auto stage_values = [&](auto field) {
        std::vector<double> values;
        for (std::size_t i = first; i < timer.samples.size(); ++i) {
            values.push_back(field(timer.samples[i]));
        }
        return frame_stats(std::move(values));
    };
    const std::pair<const char*, FrameStats> rows[] = {
        {"total", stage_values([](const FrameSample& s) { return s.total_ms(); })},
        {"sim", stage_values([](const FrameSample& s) { return s.sim_ms; })},
        {"script", stage_values([](const FrameSample& s) { return s.script_ms; })},
        {"render", stage_values([](const FrameSample& s) { return s.render_ms; })},
        {"present", stage_values([](const FrameSample& s) { return s.present_ms; })},
    };
    std::ostringstream out;
    out << std::fixed << std::setprecision(3) << (timer.samples.size() - first)
        << " frames (ms mean / p50 / p95 / p99 / max):";
    for (const auto& [label, s] : rows) {
        out << ' ' << label << ' ' << s.mean << " / " << s.p50 << " / " << s.p95 << " / " << s.p99
            << " / " << s.max << ';';
    }
    return out.str();
}

void write_profile_csv(const FrameTimer& timer, const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("--profile: cannot write " + path.string());
    out << "# tovik_play --profile (port-only, checkpoint 132win9); qpc_frequency "
        << performance_frequency() << '\n'
        << "frame,qpc_begin,qpc_end,sim_ms,script_ms,render_ms,present_ms,logic_cpu_ms\n"
        << std::fixed << std::setprecision(4);
    for (const FrameSample& s : timer.samples) {
        out << s.frame << ',' << s.qpc_begin << ',' << s.qpc_end << ',' << s.sim_ms << ','
            << s.script_ms << ',' << s.render_ms << ',' << s.present_ms << ',' << s.logic_cpu_ms
            << '\n';
    }
    // Buffered rows may fail only when they are written out, so the flush comes before the last
    // check.
    out.flush();
    if (!out) throw std::runtime_error("--profile: cannot write " + path.string());
}

std::filesystem::path pass_file_path(const std::filesystem::path& path, std::uint32_t pass) {
    if (pass == 0) return path;
    std::filesystem::path named = path;
    // Pass 2 of run.csv gives run_pass2.csv; only the last extension is split off, so a.b.csv
    // gives a.b_pass2.csv.
    named.replace_filename(path.stem().string() + "_pass" + std::to_string(pass) +
                           path.extension().string());
    return named;
}

}  // namespace tovik
