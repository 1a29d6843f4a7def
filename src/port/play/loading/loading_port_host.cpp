/*
 * Fills the two bundles of callbacks through which a loading screen reaches time, sleep, graphics
 * devices, standard error and the game window. The services object's lambdas capture the object
 * itself, so its bundle works only while that object lives. Times cross the bundle as signed
 * nanoseconds since the steady clock's epoch and become SteadyTime values again on this side. The
 * window bundle keeps a reference to the window and owns nothing.
 */
#include "loading_port_host.h"

#include <chrono>
#include <cstdio>
#include <string>

#include "host_window.h"
#include "renderer_choice.h"

namespace tovik {
namespace {

std::int64_t nanoseconds(SteadyTime time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

SteadyTime steady_time(std::int64_t ns) {
    return SteadyTime(
        std::chrono::duration_cast<SteadyTime::duration>(std::chrono::nanoseconds(ns)));
}

}  // namespace

LoadingPortServices::LoadingPortServices() {
    host_.now = [this] { return nanoseconds(now()); };
    // A made-up sleep takes a duration, so the absolute deadline is measured against the same
    // clock: 1,500,000 ns left calls sleeper(0.0015), and a deadline already reached returns at
    // once. The real timer gets the absolute time itself.
    host_.wait_until = [this](std::int64_t deadline) {
        if (sleeper) {
            const std::int64_t left = deadline - nanoseconds(now());
            if (left > 0) sleeper(static_cast<double>(left) / 1e9);
            return;
        }
        timer_.sleep_until(steady_time(deadline));
    };
    host_.sleep = [this](double seconds) { sleep(seconds); };
    host_.record_wake = [this](std::int64_t wake) {
        const std::lock_guard lock(log_mutex_);
        log_.record(steady_time(wake));
    };
    // Each loading screen asks once, at its end: the log starts again for
    // the next one, so that the time between two levels' screens is never
    // counted as one of their intervals.
    host_.interval_statistics = [this](double target_ms) {
        // The summary and the clear share one lock, so a wake-up recorded from another thread
        // cannot fall between them and be lost from both logs.
        const std::lock_guard lock(log_mutex_);
        std::string text = format_interval_stats(log_.summary(target_ms), target_ms);
        log_.clear();
        return text;
    };
    host_.process_cpu_seconds = [] { return process_cpu_seconds(); };
    host_.shared_offscreen_device = [](const char* label) { return gfx::offscreen_device(label); };
    host_.own_offscreen_device = [] { return gfx::offscreen_device("Create GUI device"); };
    host_.print = [](const std::string& text) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    };
}

SteadyTime LoadingPortServices::now() const {
    return clock ? clock() : std::chrono::steady_clock::now();
}

void LoadingPortServices::sleep(double seconds) {
    if (sleeper) {
        sleeper(seconds);
        return;
    }
    timer_.sleep(seconds);
}

LoadingWindowHost loading_window_host(HostWindow& window) {
    LoadingWindowHost host;
    // The flags are loaded at each call, so the caller sees their present state and not the state
    // when the bundle was built.
    host.paused = [&window] { return window.paused.load(); };
    host.closed = [&window] { return window.close_requested.load(); };
    host.minimised = [&window] { return window.minimized.load(); };
    host.device_generation = [&window] { return window.device_generation.load(); };
    host.client_size = [&window] { return window.client_size(); };
    host.device = [&window] { return window.device; };
    host.clear_input_events = [&window] { window.clear_input_events(); };
    host.resize_back_buffer = [&window] { return window.resize_back_buffer(); };
    host.back_buffer = [&window] { return window.back_buffer(); };
    host.present = [&window](std::uint32_t interval) { return window.present(interval); };
    host.capture = [&window](const std::filesystem::path& path) { return window.capture(path); };
    host.release_back_buffer = [&window] { window.release_back_buffer(); };
    return host;
}

}  // namespace tovik
