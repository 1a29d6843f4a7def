#pragma once
// The frame pacer of a main loop that steps a game at a fixed step length:
// it sleeps on a high-resolution timer until the next step is due (it never
// spins), carries the remainder so that the game advances at dt on average,
// and with vsync locks presents to the display (whole multiples of the step
// rate, or a balanced cadence of present intervals between them). It keeps
// statistics of its sleeps, steps and frame intervals for its report.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovik {

using SteadyTime = std::chrono::steady_clock::time_point;

// A high-resolution waitable timer (an ordinary one where that cannot be
// made); a wait falls back to the plain sleep, in whole milliseconds rounded
// up, when the timer cannot be set.
class WaitableTimer {
public:
    WaitableTimer();
    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Returns at once for `seconds` not above 0.
    void sleep(double seconds);
    void sleep_until(SteadyTime when);

    void* handle = nullptr;  // the system's timer, or null
    bool high_resolution = false;
};

struct IntervalStats {
    std::uint64_t count = 0;
    double mean = 0, stddev = 0, min = 0, max = 0, p99 = 0, max_jitter = 0;  // milliseconds
    std::uint64_t over = 0;  // intervals above 1.5 x target
};

// "N intervals, target T ms, mean ... over 1.5 x target", three decimals.
std::string format_interval_stats(const IntervalStats& stats, double target_ms);

// The intervals between successive recorded times, in milliseconds.
class FrameIntervalLog {
public:
    void record(SteadyTime now);
    void clear();
    IntervalStats summary(double target_ms) const;
    // The comment line with the statistics, then one interval a line with
    // four decimals; raises "Cannot write frame times <path>" on failure.
    void write_file(const std::filesystem::path& path, double target_ms) const;

    bool has_last = false;
    SteadyTime last{};
    std::vector<double> intervals;
};

// Kernel plus user time of the process in seconds; 0 when unavailable.
double process_cpu_seconds();
// Kernel plus user time of the calling thread in seconds; 0 when unavailable.
// What a phase of the game thread costs apart from the other threads that
// share its processor (the wall clock counts their time slices too).
double thread_cpu_seconds();

// True when `refresh` is 1 to 4 times `rate`, within 2 % of the rate.
bool is_whole_refresh_multiple(double refresh, double rate);

class LoopPacing {
public:
    LoopPacing(double dt, bool vsync, int max_steps);

    void set_cadence(bool enabled);
    // Restarts the clock, the carry and the interval log at `now`.
    void restart(SteadyTime now);
    void set_window(SteadyTime now) { restart(now); }
    // Locks presents to a display refresh (0: not measured, timer-paced).
    void lock_to_refresh(double refresh);
    // Waits for the next frame slot; the game steps to run in this loop.
    int next_frame();
    // The same, with the loop's clock read by the caller at `now`.
    int next_frame(SteadyTime now);
    // The sync interval of the next present: 0 without vsync.
    int present_interval() const;
    bool locked() const { return lock_active; }
    double refresh_hz() const { return display_hz; }
    std::string describe() const;
    std::string report() const;
    void write_frame_times(const std::filesystem::path& path) const;

    double dt;
    int max_steps;
    SteadyTime last{};
    double carry = 0;
    bool snap = false;
    std::uint64_t snapped = 0;
    WaitableTimer timer;
    FrameIntervalLog log;
    bool vsync;
    bool lock_active = false;
    bool cadence = false;
    bool cadence_enabled = true;
    std::int64_t cadence_numerator = 1;
    std::int64_t cadence_denominator = 1;
    std::int64_t cadence_phase = 0;
    double display_hz = 0;
    int next_present_interval = 1;
    double slept_seconds = 0;
    std::uint64_t timer_waits = 0;
    double late_ms_total = 0;
    double late_ms_max = 0;
    std::vector<std::uint64_t> steps_histogram;
    SteadyTime start{};
    double start_cpu_seconds = 0;
    // The loop's clock and its sleep; empty: the steady clock and the timer.
    // Tests run the loop on a made-up time that their sleep moves on.
    std::function<SteadyTime()> clock;
    std::function<void(double seconds)> sleeper;

private:
    SteadyTime read_clock() const;
    // Sleeps through the timer, keeps the sleep statistics; returns the time
    // the caller goes on with.
    SteadyTime sleep_for(double seconds);
    int fixed_step(SteadyTime now);
};

// The refresh rate of the display that shows the native window (an HWND, or
// an X11 window); 0 when it cannot be found.
double display_refresh_hz(std::uintptr_t native_window);

}  // namespace tovik
