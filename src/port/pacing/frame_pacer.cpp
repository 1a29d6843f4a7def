/*
 * Decides, for each pass of the main loop, how long to sleep, how many fixed steps of dt seconds
 * to run and how many refreshes the next present should span. lock_to_refresh picks one of three
 * modes from the refresh rate: a whole-multiple lock, a cadence of mixed intervals, or plain timer
 * pacing. next_frame then measures the time since the previous pass and keeps what the steps did
 * not cover in carry, whose meaning depends on the mode. restart sets the time the first pass is
 * measured from. Passes that ran a step feed the interval log behind the report.
 */
#include "frame_pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace tovik {

namespace {

double seconds_between(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The present interval of a cadence step from `phase`: whole refreshes of
// (phase + numerator) / denominator, clamped to 1..4.
int cadence_interval(std::int64_t phase, std::int64_t numerator, std::int64_t denominator) {
    return static_cast<int>(std::clamp<std::int64_t>((phase + numerator) / denominator, 1, 4));
}

}  // namespace

// A time that is already past returns at once without sleeping.
void WaitableTimer::sleep_until(SteadyTime when) {
    const double seconds = seconds_between(std::chrono::steady_clock::now(), when);
    if (seconds > 0) sleep(seconds);
}

// ---- interval log

void FrameIntervalLog::record(SteadyTime now) {
    // The first record after a clear only sets the starting point, so n calls give n - 1
    // intervals. Because has_last guards it, clear can leave the old time in last.
    if (has_last)
        intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    has_last = true;
}

void FrameIntervalLog::clear() {
    has_last = false;
    intervals.clear();
}

IntervalStats FrameIntervalLog::summary(double target_ms) const {
    IntervalStats s;
    if (intervals.empty()) return s;
    s.count = intervals.size();
    s.min = *std::min_element(intervals.begin(), intervals.end());
    s.max = *std::max_element(intervals.begin(), intervals.end());
    s.mean =
        std::accumulate(intervals.begin(), intervals.end(), 0.0) / static_cast<double>(s.count);
    double squares = 0;
    for (double v : intervals) {
        squares += (v - s.mean) * (v - s.mean);
        // Jitter is measured from the target, while the deviation above is measured from the mean:
        // a steady but wrong rate shows a small stddev and a large jitter.
        s.max_jitter = std::max(s.max_jitter, std::fabs(v - target_ms));
        if (v > 1.5 * target_ms) ++s.over;
    }
    s.stddev = std::sqrt(squares / static_cast<double>(s.count));
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    // Nearest-rank percentile: 150 intervals give ceil(148.5) = 149, so index 148, the second
    // largest. With 100 or fewer it is close to or equal to the maximum.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(s.count)));
    s.p99 = sorted[std::min(rank == 0 ? 0 : rank - 1, sorted.size() - 1)];
    return s;
}

std::string format_interval_stats(const IntervalStats& s, double target_ms) {
    return std::to_string(s.count) + " intervals, target " + fixed(target_ms, 3) + " ms, mean " +
           fixed(s.mean, 3) + " ms, stddev " + fixed(s.stddev, 3) + " ms, min " + fixed(s.min, 3) +
           " ms, max " + fixed(s.max, 3) + " ms, p99 " + fixed(s.p99, 3) + " ms, max jitter " +
           fixed(s.max_jitter, 3) + " ms, " + std::to_string(s.over) + " over 1.5 x target";
}

void FrameIntervalLog::write_file(const std::filesystem::path& path, double target_ms) const {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot write frame times " + path.string());
    out << "# frame interval ms (port-only frame pacing, frame_pacer); "
        << format_interval_stats(summary(target_ms), target_ms) << '\n';
    for (double v : intervals) out << fixed(v, 4) << '\n';
    out.flush();
    // Checked again after the flush, because a write can fail, on a full disk for instance, after
    // the file has opened well.
    if (!out) throw std::runtime_error("Cannot write frame times " + path.string());
}

// ---- pacer

bool is_whole_refresh_multiple(double refresh, double rate) {
    if (!(refresh > 0) || !(rate > 0)) return false;
    const double k = std::round(refresh / rate);
    if (k < 1 || k > 4) return false;
    return std::fabs(refresh / k - rate) <= 0.02 * rate;
}

// At least one step per pass is allowed, whatever is asked for. The histogram has one slot more
// than max_steps, as a pass may also run 0 steps.
LoopPacing::LoopPacing(double step, bool vsync_on, int steps_at_most)
    : dt(step),
      max_steps(std::max(1, steps_at_most)),
      vsync(vsync_on),
      steps_histogram(static_cast<std::size_t>(std::max(1, steps_at_most)) + 1, 0) {}

// Runs the mode choice again with the last known refresh rate, so the switch takes effect at once.
void LoopPacing::set_cadence(bool enabled) {
    cadence_enabled = enabled;
    lock_to_refresh(display_hz);
}

// Clearing the log also forgets its last time, so the gap before the restart is not counted as an
// interval.
void LoopPacing::restart(SteadyTime now) {
    last = now;
    carry = 0;
    log.clear();
    start = now;
    start_cpu_seconds = process_cpu_seconds();
}

void LoopPacing::lock_to_refresh(double refresh) {
    const double rate = 1.0 / dt;
    const bool whole = vsync && is_whole_refresh_multiple(refresh, rate);
    // A cadence needs vsync and a ratio strictly between 1 and 4 that is no whole multiple: 144 Hz
    // at 60 steps is 2.4 and qualifies. 50 Hz at 60 steps is below 1 and falls through to timer
    // pacing.
    const bool fractional = vsync && cadence_enabled && refresh > 0 && rate > 0 && !whole &&
                            refresh / rate > 1 && refresh / rate < 4;
    std::int64_t num = 1, den = 1;
    if (fractional) {
        num = std::max<std::int64_t>(std::llround(refresh * 1000), 1);
        den = std::max<std::int64_t>(std::llround(rate * 1000), 1);
        // Asking again for the ratio already in use keeps the phase; without this return, repeated
        // calls would start the pattern over each time.
        if (cadence && cadence_numerator == num && cadence_denominator == den) {
            display_hz = refresh;
            return;
        }
    }
    display_hz = refresh;
    const bool was_cadence = cadence;
    cadence = fractional;
    if (fractional) {
        lock_active = true;
        // Starts one step into the pattern, because the interval for phase 0 is handed out
        // directly below.
        cadence_phase = num % den;
        cadence_numerator = num;
        cadence_denominator = den;
        next_present_interval = cadence_interval(0, num, den);
    } else if (whole) {
        lock_active = true;
        next_present_interval = static_cast<int>(std::lround(refresh / rate));
    } else {
        lock_active = false;
        next_present_interval = 1;
    }
    snap = whole;
    // In a cadence carry is a signed drift around zero, otherwise it is time not yet turned into
    // steps. A value from one mode would be misread by the other.
    if (cadence != was_cadence) carry = 0;
}

SteadyTime LoopPacing::read_clock() const {
    return clock ? clock() : std::chrono::steady_clock::now();
}

// Returns the time read after waking, which callers must use as the new now. Lateness is taken
// against the due time fixed before the sleep; waking early counts as 0.
SteadyTime LoopPacing::sleep_for(double seconds) {
    const SteadyTime due =
        read_clock() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    if (sleeper)
        sleeper(seconds);
    else
        timer.sleep(seconds);
    const SteadyTime woke = read_clock();
    slept_seconds += seconds;
    ++timer_waits;
    const double late =
        std::max(std::chrono::duration<double, std::milli>(woke - due).count(), 0.0);
    late_ms_total += late;
    late_ms_max = std::max(late_ms_max, late);
    return woke;
}

int LoopPacing::fixed_step(SteadyTime now) {
    double elapsed = seconds_between(last, now);
    last = now;
    // Under a whole-multiple lock, an interval within 2 % of dt counts as exactly dt, so small
    // timing noise does not build up in carry into a pass of 0 or 2 steps. With dt 16.667 ms, 16.5
    // ms is snapped.
    if (snap && std::fabs(elapsed - dt) <= 0.02 * dt) {
        ++snapped;
        elapsed = dt;
    }
    const double owed = elapsed + carry;
    // Time beyond max_steps stays in carry for later passes, up to 0.25 s. With dt 1/60 and
    // max_steps 5, a 0.2 s stall runs 5 steps and carries about 0.117 s; a 1 s stall would carry
    // 0.917 s, which is dropped, so the game does not race to catch up.
    const int steps = static_cast<int>(std::min<double>(std::trunc(owed / dt), max_steps));
    carry = owed - steps * dt;
    if (carry > 0.25) carry = 0;
    return steps;
}

int LoopPacing::next_frame() {
    return next_frame(read_clock());
}

int LoopPacing::next_frame(SteadyTime now) {
    int steps = 0;
    if (cadence) {
        const double period = 1.0 / display_hz;
        // The shorter interval of the cadence: at 144 Hz and 60 steps, floor(2.4) = 2 refreshes,
        // 13.9 ms. The pass sleeps only when it is more than half a refresh short of that, as when
        // presents return without waiting.
        const double target = std::floor(dt * display_hz) * period;
        const double elapsed0 = seconds_between(last, now);
        if (target - elapsed0 > period / 2) now = sleep_for(target - elapsed0);
        const double elapsed = seconds_between(last, now);
        last = now;
        carry += elapsed - dt;
        // At 144 Hz and 60 steps this is 1.9 refreshes, 13.2 ms. Intervals of 2 and 3 refreshes
        // move the drift by -2.8 and +4.2 ms, so the normal pattern stays inside and runs one step
        // per pass.
        const double threshold = ((dt * display_hz + 1) * 0.5 + 0.2) * period;
        steps = 1;
        if (carry < -threshold) {
            // The drift above was charged for one step; since that step is not run, its time is
            // given back.
            carry += dt;
            steps = 0;
        }
        while (carry > threshold && steps < max_steps) {
            carry -= dt;
            ++steps;
        }
        if (carry > threshold + 0.25) carry = 0;
        if (steps == 1) ++snapped;
        // The interval is taken from the old phase, then the phase moves on. For 144000 / 60000
        // the phases 0, 24000, 48000, 12000, 36000 give 2, 2, 3, 2, 3: 12 refreshes for 5 frames,
        // an average of 2.4.
        const std::int64_t h = cadence_phase + cadence_numerator;
        next_present_interval =
            cadence_interval(cadence_phase, cadence_numerator, cadence_denominator);
        cadence_phase = h % cadence_denominator;
    } else {
        const double wait = std::max(0.0, dt - carry - seconds_between(last, now));
        // When locked, the present does the waiting, so the timer steps in only if more than a
        // quarter of dt is left. Unlocked, the timer is the pacing and anything above 0.2 ms is
        // slept.
        const double threshold = lock_active ? dt / 4 : 0.0002;
        if (wait > threshold) now = sleep_for(wait);
        steps = fixed_step(now);
        // A sleep that ends slightly early yields no step. fixed_step has already moved that time
        // into carry, so each retry sleeps only for the remainder, at least 0.2 ms. After 8
        // retries the pass may still return 0.
        for (int retry = 0; steps == 0 && !lock_active && retry < 8; ++retry) {
            now =
                sleep_for(std::max(0.0002, std::max(0.0, dt - carry - seconds_between(last, now))));
            steps = fixed_step(now);
        }
    }
    ++steps_histogram[static_cast<std::size_t>(std::clamp(steps, 0, max_steps))];
    // A pass without a step is left out, so an interval runs from one stepped pass to the next.
    if (steps > 0) log.record(now);
    return steps;
}

int LoopPacing::present_interval() const {
    return vsync ? next_present_interval : 0;
}

std::string LoopPacing::describe() const {
    if (cadence) {
        std::string text =
            "cadence of present intervals " + fixed(display_hz * dt, 3) + " refreshes per frame (";
        // Works on a copy, so describing the cadence does not advance it. Right after locking 144
        // Hz to 60 steps the list reads 2,3,2,3,2.
        std::int64_t phase = cadence_phase;
        for (int i = 0; i < 5; ++i) {
            text +=
                std::to_string(cadence_interval(phase, cadence_numerator, cadence_denominator)) +
                ",";
            phase = (phase + cadence_numerator) % cadence_denominator;
        }
        return text + "...)";
    }
    if (lock_active) return "locked, present interval " + std::to_string(next_present_interval);
    return "timer-paced";
}

std::string LoopPacing::report() const {
    std::string text =
        format_interval_stats(log.summary(dt * 1000), dt * 1000) + "; steps per loop";
    for (std::size_t i = 0; i < steps_histogram.size(); ++i)
        text += " " + std::to_string(i) + ":" + std::to_string(steps_histogram[i]);
    // CPU and wall time both count from the last restart, so their ratio covers the same span.
    const double cpu = process_cpu_seconds() - start_cpu_seconds;
    const double wall = seconds_between(start, read_clock());
    text += "; " + std::to_string(snapped) + " intervals snapped to dt; vsync " +
            (vsync ? "on" : "off") + ", refresh " + fixed(display_hz, 2) + " Hz, " + describe() +
            "; slept " + fixed(slept_seconds, 2) + " s in " + std::to_string(timer_waits) +
            " timer waits (woke " +
            fixed(timer_waits ? late_ms_total / static_cast<double>(timer_waits) : 0.0, 3) +
            " ms late on average, " + fixed(late_ms_max, 3) + " ms at most); process CPU " +
            fixed(cpu, 2) + " s in " + fixed(wall, 2) + " s wall (" +
            fixed(wall > 0 ? cpu * 100 / wall : 0.0, 2) + " % of one core)";
    return text;
}

void LoopPacing::write_frame_times(const std::filesystem::path& path) const {
    log.write_file(path, dt * 1000);
}

}  // namespace tovik
