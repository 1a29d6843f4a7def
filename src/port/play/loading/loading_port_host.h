#pragma once
// The port's side of the loading screen host: the steady clock and the
// high-resolution waitable timer the loading thread paces itself with, the
// log of its wake-ups, the process CPU time, the offscreen devices of hidden
// screens and standard error; and the game window as the loading thread
// uses it. Like the main loop's pacer, the clock and the sleep can be made
// up (tests move a made-up time on in their sleep).

#include <functional>
#include <mutex>

#include "frame_pacer.h"
#include "loading_screen_host.h"

namespace tovik {

class HostWindow;

class LoadingPortServices {
public:
    LoadingPortServices();
    LoadingPortServices(const LoadingPortServices&) = delete;
    LoadingPortServices& operator=(const LoadingPortServices&) = delete;

    // Valid while this object lives.
    const LoadingScreenPortHost& host() const { return host_; }

    // The loop's clock and its sleep; empty: the steady clock and the timer.
    std::function<SteadyTime()> clock;
    std::function<void(double seconds)> sleeper;

private:
    SteadyTime now() const;
    void sleep(double seconds);

    WaitableTimer timer_;
    std::mutex log_mutex_;
    FrameIntervalLog log_;
    LoadingScreenPortHost host_;
};

// The window's flags, device and back buffer for the loading thread; the
// window must outlive the bundle's use.
LoadingWindowHost loading_window_host(HostWindow& window);

}  // namespace tovik
