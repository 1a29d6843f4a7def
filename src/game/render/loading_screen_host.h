#pragma once
// The loading screen host: while a level loads on the game thread it shows
// the level's loading screen on the process-wide "loading screen" host
// thread, paced to the console's field rate; it draws into the game window
// through a GUI renderer of its own (or, hidden, into an offscreen renderer
// that captures chosen frames to BMP files), keeps the window answering
// (events, pause, close), registers with the stall watchdog and carries the
// device-lost sweep diagnostic. `stop` ends the loop, waits for the thread
// and rethrows its error on the game thread.
//
// The game window, the timer and the devices are the port's: they are
// reached through LoadingScreenPortHost and LoadingWindowHost, which the top
// tier fills (tests fill them with a made-up clock and their own devices).

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "gfx_device.h"
#include "loading_screen.h"

namespace tovik {

namespace crash {
class StallWatch;
}

// The game window as the loading thread uses it.
struct LoadingWindowHost {
    std::function<bool()> paused;  // by Esc, Pause/Break or the system menu
    std::function<bool()> closed;  // the user asked to close the window
    std::function<bool()> minimised;
    std::function<std::uint64_t()> device_generation;  // grows at every device re-creation
    std::function<std::pair<std::uint32_t, std::uint32_t>()> client_size;
    std::function<std::shared_ptr<gfx::Device>()> device;
    std::function<void()> clear_input_events;
    std::function<bool()> resize_back_buffer;
    std::function<std::shared_ptr<gfx::Texture>()> back_buffer;
    // Presents and recovers from a device loss by making a new device.
    std::function<int(std::uint32_t sync_interval)> present;
    // Writes the current window frame as a BMP file; whether it did.
    std::function<bool(const std::filesystem::path&)> capture;
    std::function<void()> release_back_buffer;
};

// The port's services of the loading thread.
struct LoadingScreenPortHost {
    // Steady clock, nanoseconds.
    std::function<std::int64_t()> now;
    // The high-resolution waitable timer: sleeps until the steady-clock time.
    std::function<void(std::int64_t deadline_ns)> wait_until;
    // A plain sleep, whole milliseconds rounded up.
    std::function<void(double seconds)> sleep;
    // The frame-interval log of the thread's wake-ups and its statistics
    // text for a target in milliseconds, which starts the log again (one
    // screen's wake-ups each time).
    std::function<void(std::int64_t wake_ns)> record_wake;
    std::function<std::string(double target_ms)> interval_statistics;
    std::function<double()> process_cpu_seconds;
    // The process's shared offscreen device (made once), named by `label`.
    std::function<std::shared_ptr<gfx::Device>(const char* label)> shared_offscreen_device;
    // A new offscreen device of the renderer's own.
    std::function<std::shared_ptr<gfx::Device>()> own_offscreen_device;
    // Where the thread's messages go (standard error).
    std::function<void(const std::string&)> print;
};

struct LoadingHostOptions {
    bool hidden = false;
    std::filesystem::path capture_folder;  // empty: no captures
    const LoadingWindowHost* window = nullptr;
    std::int64_t sweep_frame = -1;
    std::int64_t capture_frame = -1;
    double stall_seconds = 30.0;
    // The port's services; required.
    const LoadingScreenPortHost* port = nullptr;
    // The IE screen draw the frames use (console routine 003e7670).
    std::function<bool(GuiDrawList&, IeDrawState&, IeScreen&)> screen_draw;
};

// One field of the console, 1001/60000 s.
inline constexpr std::int64_t kLoadingFieldNs = 16'683'333;

class LoadingScreenHost {
public:
    LoadingScreenHost(std::unique_ptr<LoadingScreenAssets> assets, std::string level,
                      LoadingHostOptions options);
    ~LoadingScreenHost();
    LoadingScreenHost(const LoadingScreenHost&) = delete;
    LoadingScreenHost& operator=(const LoadingScreenHost&) = delete;

    // The frames drawn. The first call ends the loop (after the capture
    // frame when one is set), waits for the thread, resets the screen and
    // rethrows the thread's error.
    std::uint64_t stop();

    const std::optional<std::filesystem::path>& final_capture_path() const {
        return final_capture_;
    }
    const std::string& pacing_report() const { return pacing_report_; }
    bool window_closed() const { return window_closed_.load(); }
    std::uint64_t frames_drawn() const { return frames_.load(); }
    std::int64_t vblanks() const { return vblanks_.load(); }
    const char* step() const { return step_.load(); }
    bool ended() const { return ended_.load(); }
    // What the stall watch reports with the thread.
    std::string stall_status() const;
    // What the stall watch reads as progress.
    std::int64_t stall_progress();

    struct Run;

private:
    void run();
    void finish_stop();

    std::unique_ptr<LoadingScreenAssets> assets_;
    std::string level_;
    bool hidden_ = false;
    std::filesystem::path capture_folder_;
    const LoadingWindowHost* window_ = nullptr;
    std::int64_t sweep_frame_ = -1;
    std::int64_t capture_frame_ = -1;
    double stall_seconds_ = 30.0;
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> window_closed_{false};
    std::atomic<std::uint64_t> frames_{0};
    std::optional<std::filesystem::path> final_capture_;
    std::string pacing_report_;
    std::exception_ptr error_;
    std::atomic<const char*> step_{"not started"};
    std::atomic<std::int64_t> vblanks_{0};
    std::atomic<bool> ended_{false};
    std::atomic<std::uint64_t> stall_counter_{0};
    std::unique_ptr<crash::StallWatch> stall_watch_;
    std::shared_ptr<Run> run_;
    bool stopped_ = false;
    const LoadingScreenPortHost* port_ = nullptr;
    std::function<bool(GuiDrawList&, IeDrawState&, IeScreen&)> screen_draw_;
};

// Starts the "loading screen" thread; when eager, queues there the making of
// the shared loading-screen device (hidden screens with captures draw on it).
void start_loading_screen_thread(bool eager, const LoadingScreenPortHost& port);
// Waits for a pending device job and drops the shared loading-screen device.
void release_loading_screen_device();

// "loading_" + level + "_f" + five digits + ".bmp" in the folder.
std::filesystem::path loading_capture_path(const std::filesystem::path& folder,
                                           const std::string& level, std::int64_t frame);

}  // namespace tovik
