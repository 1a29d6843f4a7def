/*
 * Runs a paced present loop on an off-screen window and works out how evenly its frames reached
 * the display. The loop in run_pacing_probe stamps each frame around its present call and samples
 * the vertical blanks as it goes. Afterwards the samples become one list of blank times, each
 * frame is matched to the blank that would have shown it, and the statistics come from those
 * matches. The vectors in PacingRun run parallel, one entry per frame, and the shown indices are
 * valid only for the blank list they were computed from.
 */
#include "pacing_probe.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "command_recording.h"
#include "device_lost.h"
#include "host_window.h"

namespace tovik {

namespace {

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Turns a steady_ns stamp back into a clock time point, the form in which the return times are
// recorded.
SteadyTime steady_time(std::int64_t ns) {
    return SteadyTime(
        std::chrono::duration_cast<SteadyTime::duration>(std::chrono::nanoseconds(ns)));
}

// Each pair brings its own leading space, so callers put none before it: counts of 5 at key 1 and
// 3 at key 2 give " 1:5 2:3".
std::string histogram_text(const std::map<std::int32_t, std::uint64_t>& histogram) {
    std::string text;
    for (const auto& [key, count] : histogram)
        text += " " + std::to_string(key) + ":" + std::to_string(count);
    return text;
}

}  // namespace

// Clamps to the 64-bit range instead of wrapping, and gives 0 for a frequency that is not
// positive. A count of 25 at frequency 10 has whole 2 and rest 5, so 2,000,000,000 + 500,000,000
// ns.
std::int64_t counter_to_nanoseconds(std::int64_t count, std::int64_t frequency) {
    if (frequency <= 0) return 0;
    // Whole seconds and the remainder apart, so no product loses a digit.
    const __int128 whole = count / frequency;
    const __int128 rest = count % frequency;
    const __int128 ns = whole * 1'000'000'000 + rest * 1'000'000'000 / frequency;
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    if (ns > top) return top;
    if (ns < bottom) return bottom;
    return static_cast<std::int64_t>(ns);
}

// Rebuilds the blanks between samples by stepping each sample forward by its own period. The
// results are compared directly with steady_ns stamps, so the counter and the steady clock must
// share an origin.
std::vector<std::int64_t> VblankLog::blank_times(std::int64_t limit_ns) const {
    std::vector<std::int64_t> out;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int64_t t = samples[i].blank;
        const std::int64_t period = samples[i].period;
        const bool last = i + 1 == samples.size();
        // Stops half a period short of the next sample, so that a blank is not listed twice when
        // the two disagree slightly. With blank 100, period 10 and the next sample at 131, this
        // gives 100, 110 and 120, and the next sample supplies 131. A sample that repeats its
        // successor's blank adds nothing. The last sample has no successor and runs on to
        // limit_ns.
        while (last || t + period / 2 < samples[i + 1].blank) {
            const std::int64_t ns = counter_to_nanoseconds(t, frequency);
            if (ns > limit_ns) return out;
            out.push_back(ns);
            if (period <= 0) break;  // no period: the sample's own blank only
            t += period;
        }
    }
    return out;
}

// Estimates, per frame, the index of the blank that first showed it. Submit times must ascend,
// because b only moves forward. With no blanks, every index is 0 and must not be used to look one
// up.
std::vector<std::size_t> shown_blanks(const PacingRun& run,
                                      const std::vector<std::int64_t>& blanks) {
    std::vector<std::size_t> shown(run.submit_ns.size(), 0);
    if (blanks.empty()) return shown;
    const std::size_t last = blanks.size() - 1;
    std::size_t b = 0;
    for (std::size_t j = 0; j < run.submit_ns.size(); ++j) {
        // A blank less than 250 µs after the submit counts as too early for that frame: submitted
        // at 16.0 ms with blanks at 16.1 and 32.8, it gets the one at 32.8.
        const std::int64_t earliest = run.submit_ns[j] + 250'000;
        while (b < last && blanks[b] < earliest) ++b;
        std::size_t index = b;
        // A nonzero sync interval holds the frame at least that many blanks after its predecessor:
        // if that one was shown at 7 and the interval is 2, this one cannot come before 9. With
        // interval 0, two frames may share a blank, and the earlier one counts as replaced.
        if (j > 0 && run.interval[j] != 0) index = std::max(index, shown[j - 1] + run.interval[j]);
        shown[j] = std::min(index, last);
    }
    return shown;
}

// Needs a non-empty blank list, since each kept frame looks up its shown blank. The startup frames
// are left out of the statistics, except that the last of them serves as the predecessor of the
// first kept frame.
PacingAnalysis analyse_pacing(const PacingRun& run, const std::vector<std::int64_t>& blanks) {
    PacingAnalysis a;
    const std::size_t frames = run.submit_ns.size();
    const double m = 1.0 / run.rate;
    const double l = run.refresh_period;
    a.shown = shown_blanks(run, blanks);
    // Blanks a one-step frame may stay up. The 0.02 absorbs small clock differences: 30 Hz on a
    // 60.1 Hz display is 2.003 refreshes, which would otherwise round up to 3 rather than 2. 25 Hz
    // on 60 Hz is 2.4 and gives 3.
    a.expected = static_cast<std::uint32_t>(std::ceil(m / l - 0.02));
    std::vector<std::int64_t> d;
    std::vector<double> phase;
    for (std::size_t i = pacing_startup_frames; i < frames; ++i) {
        // Records the previous frame's return; the last frame's own is added after the loop, so
        // each stamp goes in once and in order.
        a.returns.record(steady_time(run.return_ns[i - 1]));
        const double returned_ms =
            static_cast<double>(run.return_ns[i] - run.return_ns[i - 1]) / 1e6;
        ++a.return_histogram[static_cast<std::int32_t>(std::lround(returned_ms / (l * 1000)))];
        const std::int64_t step_count = run.steps[i] - run.steps[i - 1];
        ++a.steps_histogram[static_cast<std::int32_t>(step_count)];
        const auto blanks_shown =
            static_cast<std::int64_t>(a.shown[i]) - static_cast<std::int64_t>(a.shown[i - 1]);
        ++a.shown_histogram[static_cast<std::int32_t>(blanks_shown)];
        d.push_back(blanks_shown);
        // How far the frame's step time lies ahead of its blank, in refreshes. A steady offset is
        // harmless; only its spread within a run counts as judder.
        phase.push_back((static_cast<double>(run.steps[i]) * m -
                         static_cast<double>(blanks[a.shown[i]] - run.start_ns) / 1e9) /
                        l);
        a.misses.push_back(blanks_shown > static_cast<std::int64_t>(a.expected) || step_count > 2);
    }
    if (frames > pacing_startup_frames) a.returns.record(steady_time(run.return_ns.back()));

    // Runs between misses, the frames right after a miss left out.
    std::vector<double> judder;
    const std::size_t kept = d.size();
    std::size_t index = 0;
    while (index < kept) {
        if (a.misses[index]) {
            ++index;
            continue;
        }
        std::size_t j = index;
        while (j < kept && !a.misses[j]) ++j;
        // Skips the first 8 frames of a run, unless it starts at the first kept frame and so
        // follows no miss.
        const std::size_t begin = index == 0 ? 0 : index + 8;
        // Compared by addition because j - begin would wrap around when the run is shorter than
        // the 8 skipped frames.
        if (j >= begin + 30) {
            const auto [low, high] = std::minmax_element(phase.begin() + begin, phase.begin() + j);
            judder.push_back(*high - *low);
            for (std::size_t w = begin; w + 10 <= j; ++w) {
                std::int64_t sum = 0;
                for (std::size_t k = w; k < w + 10; ++k) sum += d[k];
                // Entry w of d is the change from frame first - 1 to frame first, so the ten
                // entries and the step difference below span the same frames. At 30 Hz on 60 Hz,
                // ten steps expect 20 blanks; a sum of 21 gives a balance of 1.
                const std::size_t first = pacing_startup_frames + w;
                const double expected_blanks =
                    static_cast<double>(run.steps[first + 9] - run.steps[first - 1]) * m / l;
                a.balance =
                    std::max(a.balance, std::fabs(static_cast<double>(sum) - expected_blanks));
            }
            a.frames_in_runs += j - begin;
            ++a.runs;
        }
        index = j;
    }
    std::sort(judder.begin(), judder.end());
    if (!judder.empty()) {
        // With an even number of runs this takes the upper of the two middle values.
        a.judder_median = judder[judder.size() / 2];
        a.judder_max = judder.back();
    }

    const std::uint64_t misses =
        static_cast<std::uint64_t>(std::count(a.misses.begin(), a.misses.end(), true));
    // The last startup frame, or the last frame of a shorter run; there the span is 0 and the step
    // rate is reported as 0.
    const std::size_t base = std::min(pacing_startup_frames - 1, frames ? frames - 1 : 0);
    const double span_s =
        frames ? static_cast<double>(run.return_ns.back() - run.return_ns[base]) / 1e9 : 0.0;
    const double steps_per_second =
        span_s > 0 ? static_cast<double>(run.steps.back() - run.steps[base]) / span_s : 0.0;
    const double wall_s =
        frames ? static_cast<double>(run.return_ns.back() - run.start_ns) / 1e9 : 0.0;
    a.report = "Pacing probe (port-only): " + std::to_string(blanks.size()) +
               " blanks; frames shown for" + histogram_text(a.shown_histogram) +
               " (blanks: count; 0 = replaced); present returns every" +
               histogram_text(a.return_histogram) + " (refreshes: count); steps per present" +
               histogram_text(a.steps_histogram) + "; steps " + fixed(steps_per_second, 3) +
               " per second (rate " + fixed(run.rate, 3) + "); " + std::to_string(misses) +
               " misses (a frame over " + std::to_string(a.expected) +
               " blanks or a catch-up); between them (" + std::to_string(a.runs) + " runs, " +
               std::to_string(a.frames_in_runs) + " frames in runs) judder " +
               fixed(a.judder_median, 3) + " refreshes median, " + fixed(a.judder_max, 3) +
               " largest; 10-frame balance " + fixed(a.balance, 3) +
               " refreshes; present returns " +
               format_interval_stats(a.returns.summary(m * 1000), m * 1000) + "; " +
               std::to_string(run.lost_presents) + " device lost, " +
               std::to_string(run.occluded_presents) + " occluded; process CPU " +
               fixed(run.cpu_seconds, 2) + " s in " + fixed(wall_s, 2) + " s (" +
               fixed(wall_s > 0 ? run.cpu_seconds * 100 / wall_s : 0.0, 2) + " % of one core)\n";
    a.sync_intervals = "Pacing probe (port-only): sync intervals from frame " +
                       std::to_string(pacing_startup_frames) + ":";
    // The 35 is a frame index, not a count, so the list ends at frame 34 at the latest.
    for (std::size_t i = pacing_startup_frames; i < std::min<std::size_t>(35, frames); ++i)
        a.sync_intervals += " " + std::to_string(run.interval[i]);
    return a;
}

// Takes the same blank list that analyse_pacing was given, because analysis.shown indexes into it.
void write_pacing_files(const std::filesystem::path& frames_file, const PacingRun& run,
                        const PacingAnalysis& analysis, const std::vector<std::int64_t>& blanks) {
    analysis.returns.write_file(frames_file, 1000.0 / run.rate);
    std::filesystem::path csv = frames_file;
    // Appends to the whole name, extension included: run.txt becomes run.txt.frames.csv.
    csv += ".frames.csv";
    std::ofstream out(csv, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot write the pacing probe's frames " + csv.string());
    out << "frame,submit_ms,return_ms,blank_ms,blanks_shown,steps,sync_interval\n";
    auto ms = [&](std::int64_t ns) {
        return fixed(static_cast<double>(ns - run.start_ns) / 1e6, 3);
    };
    for (std::size_t j = 0; j < run.submit_ns.size(); ++j) {
        const std::int64_t blanks_shown =
            j == 0 ? 0
                   : static_cast<std::int64_t>(analysis.shown[j]) -
                         static_cast<std::int64_t>(analysis.shown[j - 1]);
        // The first frame has no predecessor, so its row carries its own step total.
        const std::int64_t steps = j == 0 ? run.steps[0] : run.steps[j] - run.steps[j - 1];
        out << j << ',' << ms(run.submit_ns[j]) << ',' << ms(run.return_ns[j]) << ','
            << ms(blanks[analysis.shown[j]]) << ',' << blanks_shown << ',' << steps << ','
            << run.interval[j] << '\n';
    }
    // Flushed before the check, so that a failure to write buffered rows is noticed too.
    out.flush();
    if (!out) throw std::runtime_error("Cannot write the pacing probe's frames " + csv.string());
    std::printf("Pacing probe (port-only): present intervals written to %s, the frames to %s\n",
                frames_file.string().c_str(), csv.string().c_str());
    std::fflush(stdout);
}

int run_pacing_probe(const PacingProbeOptions& options) {
    // The range test is negated so that a NaN rate is refused as well.
    if (!(options.rate >= 10 && options.rate <= 240) || options.frames < 60)
        throw std::runtime_error(
            "--pacing-probe needs a rate of 10..240 Hz and at least 60 frames");
    HostWindowOptions window_options = default_window_settings();
    window_options.title += L" (pacing probe)";
    window_options.client_width = 320;
    window_options.client_height = 240;
    HostWindow window(window_options);
    window.hotkeys_enabled.store(false);
    window.set_windowed_rect({-7000, -7000, -6680, -6760});  // off every screen
    window.show(false);

    const double h = display_refresh_hz(window.native_handle());
    double l = compositor_refresh_period();
    // The compositor's period comes first; the display's rate stands in only when that is not
    // positive.
    if (!(l > 0)) l = h > 0 ? 1.0 / h : 0.0;
    if (!(l > 0)) throw std::runtime_error("Pacing probe: the display's refresh is unknown");

    const double m = 1.0 / options.rate;
    LoopPacing pacer(m, options.vsync, 4);
    pacer.cadence_enabled = options.cadence;
    pacer.lock_to_refresh(pacer.refresh_hz());
    pacer.set_window(std::chrono::steady_clock::now());
    pacer.lock_to_refresh(h);
    std::printf(
        "Pacing probe (port-only): rate %.3f Hz (%.3f refreshes per step), display %.3f Hz (DWM "
        "refresh period %.3f ms), %u frames, simulated work %.3f ms, vsync %s, %s; swap chain %s, "
        "%s\n",
        options.rate, m * h, h, l * 1000, options.frames, options.work_ms,
        options.vsync ? "on" : "off", pacer.describe().c_str(),
        window.swap_chain_description.c_str(), window.device_description.c_str());
    std::fflush(stdout);

    WaitableTimer timer;
    VblankLog vblanks;
    vblanks.sample();
    PacingRun run;
    run.rate = options.rate;
    run.refresh_period = l;
    run.start_ns = steady_ns();
    const double cpu_start = process_cpu_seconds();
    // The fixed seed gives each run the same sequence of simulated work times.
    std::uint32_t generator = 12345;
    std::int64_t steps = 0;
    for (std::uint32_t j = 0; j < options.frames; ++j) {
        const int s = pacer.next_frame();
        // The total never falls; a frame without a new step repeats the previous value.
        if (s > 0) steps += s;
        if (options.work_ms > 0) {
            generator = generator * 1664525u + 1013904223u;
            // The upper 24 bits give a fraction from 0 to just under 1, so the sleep lasts between
            // half of work_ms and just under all of it: 4 to 8 ms for a setting of 8. Being a
            // sleep, it adds hardly any process CPU time.
            const double fraction = static_cast<double>(generator >> 8) * 0x1p-24;
            timer.sleep((fraction * 0.5 + 0.5) * options.work_ms / 1000);
        }
        // A loss while drawing does not skip the frame: it still goes on to the present and gets
        // its entry in every vector, which keeps them the same length.
        try {
            std::shared_ptr<gfx::Texture> target = window.back_buffer();
            gfx::CommandList list;
            const std::array<gfx::Texture*, 1> targets{target.get()};
            const std::array<std::uint32_t, 1> layers{0};
            gfx::record_set_targets(list, targets, layers, nullptr);
            const float n = static_cast<float>(steps % 60);
            gfx::record_clear_color(list, *target, 0, {n / 60, 0.2f, 1 - n / 60, 1.0f});
            window.device->execute(list);
        } catch (const DeviceLost&) {
            // The present below re-creates the device.
        }
        const auto interval = static_cast<std::uint32_t>(pacer.present_interval());
        // Only the present call lies between the two stamps; the interval is chosen before them
        // and the blanks are sampled after.
        run.submit_ns.push_back(steady_ns());
        const int presented = window.present(interval);
        run.return_ns.push_back(steady_ns());
        if (presented == 2) ++run.lost_presents;
        if (presented == 1) ++run.occluded_presents;
        vblanks.sample();
        run.steps.push_back(steps);
        run.interval.push_back(interval);
    }
    run.cpu_seconds = process_cpu_seconds() - cpu_start;

    // Reaches 200 ms past the last return, about 12 blanks at 60 Hz, so frames still queued then
    // have later blanks to be matched to.
    const std::vector<std::int64_t> blanks =
        vblanks.blank_times(run.return_ns.back() + 200'000'000);
    if (blanks.size() < 2)
        throw std::runtime_error("Pacing probe: no vertical blanks from the DWM's timing");
    const PacingAnalysis analysis = analyse_pacing(run, blanks);
    std::printf("%s%s; %s\n", analysis.report.c_str(), analysis.sync_intervals.c_str(),
                pacer.report().c_str());
    std::fflush(stdout);
    if (!options.frames_file.empty())
        write_pacing_files(options.frames_file, run, analysis, blanks);
    return 0;
}

}  // namespace tovik
