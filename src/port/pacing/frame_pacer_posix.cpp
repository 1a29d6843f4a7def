// The pacer's timer, the process CPU time and the display refresh on POSIX
// systems: the monotonic clock's absolute sleeps stand in for the waitable
// timer, and the refresh is SDL's.

#include <SDL.h>
#include <time.h>

#include <cerrno>
#include <cmath>

#include "frame_pacer.h"

namespace tovik {

WaitableTimer::WaitableTimer() : high_resolution(true) {}

WaitableTimer::~WaitableTimer() = default;

void WaitableTimer::sleep(double seconds) {
    if (!(seconds > 0)) return;
    // Whole 100 ns units, rounded up, as the system timer takes them.
    const auto units = static_cast<long long>(std::ceil(seconds * 10'000'000.0));
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    long long nanoseconds = due.tv_nsec + (units % 10'000'000) * 100;
    due.tv_sec += static_cast<time_t>(units / 10'000'000 + nanoseconds / 1'000'000'000);
    due.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

double process_cpu_seconds() {
    timespec t{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double thread_cpu_seconds() {
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0.0;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// SDL cannot name the display of a foreign X11 window, so this is the first
// display's refresh, with the window's SDL video running.
double display_refresh_hz(std::uintptr_t native_window) {
    if (native_window == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0) return 0.0;
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 1) return 0.0;
    return mode.refresh_rate;
}

}  // namespace tovik
