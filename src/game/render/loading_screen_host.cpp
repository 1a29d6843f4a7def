/*
 * Plays a level's loading screen on the loading thread while the level loads elsewhere. The
 * constructor queues run(), whose loop sleeps to fixed deadlines, asks the frame gate, builds a
 * draw list and shows it in the window, or without a window renders it only for captures. stop()
 * or the destructor raises a flag, waits for the job and only then takes the elements apart.
 * Progress passes between the threads through atomics, while the error is stored by the job and
 * read after the wait. An offscreen device can be made ahead and shared by hidden screens, under
 * its own mutex.
 */
#include "loading_screen_host.h"

#include <cinttypes>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "command_recording.h"
#include "crash_report.h"
#include "device_lost.h"
#include "display_settings.h"
#include "gui_renderer.h"
#include "host_slot.h"
#include "host_thread.h"

namespace tovik {
namespace {

constexpr char kPortBundle[] = "LoadingScreenPortHost";
constexpr char kWindowBundle[] = "LoadingWindowHost";
constexpr std::uint32_t kOffscreenWidth = 640;
constexpr std::uint32_t kOffscreenHeight = 448;
constexpr std::array<float, 4> kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr std::int64_t kPauseStepNs = 16'000'000;
constexpr char kSweepLabel[] = "--test-device-lost-loading-sweep";
constexpr char kInjectionLabel[] = "device_lost_inject";

// The shared loading-screen device and the job that makes it.
struct SharedLoadingDevice {
    std::mutex mutex;
    std::shared_ptr<gfx::Device> device;
    std::shared_ptr<HostThread::Completion> job;
};

SharedLoadingDevice& shared_loading_device() {
    // Made on first use; the language guarantees that concurrent first calls build it once.
    static SharedLoadingDevice state;
    return state;
}

// Waits (outside the lock) for a pending device job; the device or null.
std::shared_ptr<gfx::Device> wait_for_shared_device() {
    SharedLoadingDevice& shared = shared_loading_device();
    std::shared_ptr<HostThread::Completion> job;
    {
        // Only the pointer is copied under the lock. The job takes the same mutex to store its
        // device, so waiting with the lock held would never end.
        const std::lock_guard lock(shared.mutex);
        job = shared.job;
    }
    if (job) job->wait();
    const std::lock_guard lock(shared.mutex);
    return shared.device;
}

// Prints six decimals: 1.5 becomes 1.500000.
std::string seconds_text(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", seconds);
    return text;
}

}  // namespace

std::filesystem::path loading_capture_path(const std::filesystem::path& folder,
                                           const std::string& level, std::int64_t frame) {
    char suffix[48];
    // The frame is padded to at least five digits, so frame 42 of level L1 gives
    // loading_L1_f00042.bmp.
    std::snprintf(suffix, sizeof suffix, "_f%05lld.bmp", static_cast<long long>(frame));
    return folder / ("loading_" + level + suffix);
}

// Without eager only the thread is started, and no shared device is prepared. With it, the device
// is made in a job, so the caller does not wait for it.
void start_loading_screen_thread(bool eager, const LoadingScreenPortHost& port) {
    HostThread& thread = loading_screen_thread();
    thread.start();
    if (!eager) return;
    SharedLoadingDevice& shared = shared_loading_device();
    const std::lock_guard lock(shared.mutex);
    // A job still running, or one that delivered a device, is kept; only a finished job without a
    // device is tried again.
    if (shared.job && !(shared.job->done() && !shared.device)) return;
    // Checked here, on the caller's thread: an error escaping a job would end
    // the process.
    const auto make =
        host_slot(port.shared_offscreen_device, kPortBundle, "shared_offscreen_device");
    const auto print = host_slot(port.print, kPortBundle, "print");
    // The job captures copies of both functions, so it does not depend on the port reference after
    // this call returns.
    shared.job = thread.run([make, print] {
        try {
            // The device is made before the lock is taken, so others can reach the shared state
            // meanwhile. On failure the device stays null and run() falls back to one of its own.
            auto device = make("Create loading-screen GUI device");
            const std::lock_guard inner(shared_loading_device().mutex);
            shared_loading_device().device = std::move(device);
        } catch (const std::exception& error) {
            print(std::string("Loading screen (port-only): no session offscreen device (") +
                  error.what() + "); each hidden screen makes its own\n");
        }
    });
}

void release_loading_screen_device() {
    // The wait comes first; otherwise a job still at work could store its device after the reset.
    // Clearing the job as well lets a later eager start make a new one. A renderer that still
    // shares the device keeps it alive.
    wait_for_shared_device();
    SharedLoadingDevice& shared = shared_loading_device();
    const std::lock_guard lock(shared.mutex);
    shared.device.reset();
    shared.job.reset();
}

struct LoadingScreenHost::Run {
    std::shared_ptr<HostThread::Completion> done;
};

namespace {

// What one run of the loading thread keeps between its stages.
struct RunState {
    std::unique_ptr<GuiRenderer> renderer;
    bool into_window = false;
    // The window's device generation at the time the renderer was made; a different value later
    // means the renderer must be made again.
    std::uint64_t generation = 0;
    bool sweeping = false;
    // How many counted calls to let through before one fails; it rises by one after each frame
    // that lost the device.
    std::int64_t sweep_calls = 0;
    std::map<std::string, std::uint64_t> sweep_names;
    // The last frame that was drawn, kept for the capture after the loop.
    GuiDrawList last_list;
};

}  // namespace

// The job is queued last, because run() uses the other members from the loading thread as soon as
// it starts. It holds this, so the object must stay in place until finish_stop has waited for it.
LoadingScreenHost::LoadingScreenHost(std::unique_ptr<LoadingScreenAssets> assets, std::string level,
                                     LoadingHostOptions options)
    : assets_(std::move(assets)),
      level_(std::move(level)),
      hidden_(options.hidden),
      capture_folder_(std::move(options.capture_folder)),
      window_(options.window),
      sweep_frame_(options.sweep_frame),
      capture_frame_(options.capture_frame),
      stall_seconds_(options.stall_seconds),
      port_(options.port),
      screen_draw_(std::move(options.screen_draw)) {
    if (!assets_ || !assets_->screen) {
        throw std::invalid_argument("loading screen host: no screen");
    }
    if (port_ == nullptr) throw std::invalid_argument("loading screen host: no port services");
    if (stall_seconds_ > 0.0) {
        stall_watch_ = std::make_unique<crash::StallWatch>(
            "loading screen " + level_, stall_seconds_, [this] { return stall_progress(); },
            [this] { return stall_status(); });
    }
    run_ = std::make_shared<Run>();
    run_->done = loading_screen_thread().run([this] { run(); });
}

LoadingScreenHost::~LoadingScreenHost() {
    // After an earlier stop() there is nothing left to do, as finish_stop sets the flag.
    if (!stopped_) {
        try {
            finish_stop();
        } catch (...) {
            // The destructor has no one to hand the thread's error to.
        }
    }
}

// Returns the number of frames drawn. An error from the thread is rethrown by the first call only;
// later calls just return the count.
std::uint64_t LoadingScreenHost::stop() {
    if (!stopped_) {
        finish_stop();
        if (error_) std::rethrow_exception(error_);
    }
    return frames_.load();
}

// The order matters: the flag is raised, the job is waited for, and only then are the elements
// removed, since the thread draws from them until it ends. The stall watch goes after the wait, so
// it also covers a thread that does not stop. stopped_ is set first, so a failure here is not
// followed by a second attempt from the destructor.
void LoadingScreenHost::finish_stop() {
    stopped_ = true;
    stop_requested_.store(true);
    run_->done->wait();
    stall_watch_.reset();
    reset_loading_elements(*assets_->screen);
    // Using the frame state after this makes draw_loading_frame throw instead of drawing a screen
    // that was taken apart.
    assets_->frame.screen = nullptr;
}

// While the thread runs, progress is the frame count. After it has ended the count stands still,
// so the complement of a counter that grows with each call is returned, and successive readings
// keep differing.
std::int64_t LoadingScreenHost::stall_progress() {
    if (!ended_.load()) return static_cast<std::int64_t>(frames_.load());
    return static_cast<std::int64_t>(~stall_counter_.fetch_add(1));
}

// Built from atomics and members that the loop does not change. step_ is given string literals
// only, so the pointer read here stays valid.
std::string LoadingScreenHost::stall_status() const {
    return "the loading-screen thread (" + level_ + "): frames " + std::to_string(frames_.load()) +
           ", vblanks " + std::to_string(vblanks_.load()) + ", its step \"" + step_.load() +
           "\", stop requested " + (stop_requested_.load() ? "1" : "0") + ", capture frame " +
           std::to_string(capture_frame_);
}

// The body of the loading thread's job. Errors are caught and kept in error_ instead of leaving
// the job, and the cleanup at the end runs after a failure too.
void LoadingScreenHost::run() {
    const LoadingScreenPortHost& port = *port_;
    const auto print = [&port](const std::string& text) {
        host_slot(port.print, kPortBundle, "print")(text);
    };
    // A hidden screen ignores a window it was given; from here on a null window means the
    // offscreen path.
    const LoadingWindowHost* window = hidden_ ? nullptr : window_;
    RunState state;
    const auto make_renderer = [&] {
        // The old renderer is dropped before a new one is made, so if making it fails none is left
        // and the next window frame tries again.
        state.renderer.reset();
        state.into_window = false;
        if (window != nullptr) {
            state.renderer =
                std::make_unique<GuiRenderer>(host_slot(window->device, kWindowBundle, "device")());
            state.into_window = true;
            state.generation =
                host_slot(window->device_generation, kWindowBundle, "device_generation")();
        } else if (!capture_folder_.empty()) {
            // The shared device is preferred, and waited for if its job is still running; a device
            // of its own is the fallback. Without a capture folder no renderer is made at all, yet
            // frames are still built and counted.
            std::shared_ptr<gfx::Device> device = wait_for_shared_device();
            if (!device) {
                device =
                    host_slot(port.own_offscreen_device, kPortBundle, "own_offscreen_device")();
            }
            state.renderer =
                std::make_unique<GuiRenderer>(std::move(device), kOffscreenWidth, kOffscreenHeight);
        }
        if (state.renderer) {
            // A new renderer needs the textures handed over again, so this is done here for first
            // use and for renewal after a lost device alike.
            for (const auto& [handle, image] : loading_textures(*assets_)) {
                state.renderer->set_texture(static_cast<std::uint32_t>(handle), *image);
            }
        }
    };
    const auto end_sweep = [&](const char* how) {
        // Disarms the injection, so that it does not stay in force after this screen.
        arm_device_loss_injection(-1, kInjectionLabel);
        print(std::string("Device-lost sweep (port-only diagnostic) ") + how +
              " at loading frame " + std::to_string(frames_.load()) + " after " +
              std::to_string(state.sweep_calls) + " calls\n");
        state.sweeping = false;
    };

    try {
        step_.store("make the renderer");
        make_renderer();

        const auto now = host_slot(port.now, kPortBundle, "now");
        const std::int64_t start = now();
        const double cpu_start =
            host_slot(port.process_cpu_seconds, kPortBundle, "process_cpu_seconds")();
        std::int64_t paused_ns = 0;
        std::int64_t own_vblanks = 0;
        LoadingFrameServices services;
        services.clock = [&]() -> std::uint64_t {
            // With a capture frame set, time comes from the vblank count and not from the real
            // clock, so a given frame shows the same moment on each run. 600 vblanks make 1001000
            // units, or 10.01 seconds; vblank 3 gives 5005.
            if (capture_frame_ >= 0) {
                return static_cast<std::uint64_t>(own_vblanks) * 1001000u / 600u;
            }
            // Nanoseconds to units of 10 microseconds, with the paused time taken out.
            return static_cast<std::uint64_t>((now() - start - paused_ns) / 10000);
        };
        services.font = [this](std::uint32_t handle) { return assets_->fonts->find(handle); };
        services.wide_margin = 0;
        services.screen_draw = screen_draw_;

        std::int64_t deadline = start;
        // A stop request is put off until the capture frame has been drawn, even when the level
        // has finished loading earlier.
        const auto held_for_capture = [&] {
            return capture_frame_ >= 0 &&
                   frames_.load() < static_cast<std::uint64_t>(capture_frame_);
        };
        // Asked after the frame count has gone up, so the number is that of the frame just drawn,
        // counting from 1.
        const auto capture_due = [&] {
            return capture_frame_ >= 0 && !capture_folder_.empty() &&
                   frames_.load() == static_cast<std::uint64_t>(capture_frame_);
        };
        bool leave = false;
        while (!leave) {
            if (stop_requested_.load() && !held_for_capture()) break;
            if (window != nullptr && host_slot(window->paused, kWindowBundle, "paused")()) {
                print("Loading screen: application paused at loading frame " +
                      std::to_string(frames_.load()) +
                      " (Esc, Pause/Break or the window system menu)\n");
                step_.store("application paused");
                const std::int64_t pause_start = now();
                // Sleeps in steps of 16 ms until the pause ends, the window closes or a stop is
                // honoured; the last two also end the outer loop.
                while (true) {
                    if (host_slot(window->closed, kWindowBundle, "closed")()) {
                        window_closed_.store(true);
                        leave = true;
                        break;
                    }
                    if (stop_requested_.load() && !held_for_capture()) {
                        leave = true;
                        break;
                    }
                    if (!host_slot(window->paused, kWindowBundle, "paused")()) break;
                    host_slot(port.sleep, kPortBundle, "sleep")(double(kPauseStepNs) / 1e9);
                }
                const std::int64_t pause_end = now();
                // The pause is added both to the time taken off the clock and to the deadline. The
                // animations go on from where they stood, and the loop does not hurry through the
                // vblanks that passed.
                paused_ns += pause_end - pause_start;
                deadline += pause_end - pause_start;
                if (leave) break;
                print("Loading screen: application resumed at loading frame " +
                      std::to_string(frames_.load()) + "\n");
                // Goes back to the top, so stop and pause are tested again before the next sleep.
                continue;
            }

            step_.store("sleep to the vblank");
            const std::int64_t waited_from = deadline;
            // The deadline moves on by a fixed field from the previous deadline, not from the time
            // of waking, so late wake-ups do not add up.
            deadline += kLoadingFieldNs;
            host_slot(port.wait_until, kPortBundle, "wait_until")(deadline);
            host_slot(port.record_wake, kPortBundle, "record_wake")(now());
            ++own_vblanks;
            vblanks_.store(own_vblanks);

            if (window != nullptr) {
                step_.store("window events");
                host_slot(window->clear_input_events, kWindowBundle, "clear_input_events")();
                // While the loop is running, closing the window is only recorded; the frames go on
                // until a stop request.
                if (host_slot(window->closed, kWindowBundle, "closed")())
                    window_closed_.store(true);
            }

            GuiDrawList list;
            bool drew = false;
            // Once the capture frame is reached the gate is no longer asked and nothing new is
            // drawn; the loop keeps its pace until it is told to stop.
            if (capture_frame_ >= 0 &&
                frames_.load() >= static_cast<std::uint64_t>(capture_frame_)) {
                step_.store("held at the capture frame");
            } else if (loading_frame_gate(assets_->frame, true)) {
                step_.store("the frame 00166850");
                IeDrawState draw_state;
                draw_loading_frame(list, draw_state, assets_->frame, services);
                // Counted after the draw, so a frame that throws is not included and the error
                // names the number finished before it.
                frames_.fetch_add(1);
                drew = true;
            }

            if (window == nullptr) {
                // Without a window, the capture frame is the only one rendered inside the loop;
                // other frames end as draw lists.
                if (drew && state.renderer && capture_due()) {
                    std::error_code ignored;
                    std::filesystem::create_directories(capture_folder_, ignored);
                    state.renderer->clear(kBlack);
                    state.renderer->draw(list);
                    state.renderer->capture(
                        loading_capture_path(capture_folder_, level_, capture_frame_));
                    print("Loading screen capture (port-only) at loading frame " +
                          std::to_string(frames_.load()) + "\n");
                }
            } else if (drew && !host_slot(window->minimised, kWindowBundle, "minimised")()) {
                step_.store("draw into the window");
                if (!state.sweeping && sweep_frame_ >= 0 &&
                    frames_.load() == static_cast<std::uint64_t>(sweep_frame_)) {
                    print("Device-lost sweep (port-only diagnostic) from loading frame " +
                          std::to_string(frames_.load()) + "\n");
                    state.sweeping = true;
                    state.sweep_calls = 0;
                    state.sweep_names.clear();
                }
                // Armed anew for each frame of the sweep: 0 makes the first counted call fail, 1
                // the second, and so on.
                if (state.sweeping) arm_device_loss_injection(state.sweep_calls, kSweepLabel);
                try {
                    step_.store("make or refresh the window renderer");
                    // The renderer is missing after a lost device, and outdated when the window
                    // has made a new device since.
                    if (!state.renderer ||
                        state.generation != host_slot(window->device_generation, kWindowBundle,
                                                      "device_generation")()) {
                        make_renderer();
                    }
                    step_.store("synchronize the window buffers");
                    // The buffers are brought to the window's size before the back buffer is
                    // fetched below.
                    host_slot(window->resize_back_buffer, kWindowBundle, "resize_back_buffer")();
                    step_.store("clear the window back buffer");
                    const auto back =
                        host_slot(window->back_buffer, kWindowBundle, "back_buffer")();
                    const auto device = host_slot(window->device, kWindowBundle, "device")();
                    if (back && device) {
                        gfx::CommandList clear;
                        gfx::record_clear_color(clear, *back, 0, kBlack);
                        device->execute(clear);
                    }
                    step_.store("draw the loading background");
                    const auto [width, height] =
                        host_slot(window->client_size, kWindowBundle, "client_size")();
                    // Wide means a client area wider than 4:3 with the settings asking for it.
                    // 1920 by 1080 passes, as 4320 is less than 5760; 1024 by 768 does not, as
                    // both sides are 3072. The products are made in 64 bits so that they cannot
                    // overflow.
                    const bool wide = display_aspect() == kAspectWide && width != 0 &&
                                      height != 0 &&
                                      std::uint64_t(height) * 4 < std::uint64_t(width) * 3 &&
                                      movie_fill() == kMovieFillBars;
                    GuiRenderer& renderer = *state.renderer;
                    renderer.wide_layout = wide;
                    const bool backdrop = wide && renderer.draw_wide_background(
                                                      "loading." + level_, back, width, height);
                    step_.store("draw the loading GUI");
                    // Remembered to see whether drawing the list filled the whole screen.
                    const std::uint64_t fills = renderer.full_screen_fills;
                    if (back) draw_list(renderer, list, back, width, height, nullptr);
                    step_.store("draw the loading side fill");
                    // The sides are filled only when nothing else covered them: no backdrop was
                    // drawn, the list has something in it and no full-screen fill was counted
                    // while drawing it.
                    if (wide && !backdrop && !list.batches.empty() &&
                        renderer.full_screen_fills == fills) {
                        renderer.draw_wide_fill(back, width, height);
                    }
                    renderer.wide_layout = false;
                    step_.store("capture the loading frame");
                    // The picture is taken after drawing and before the present.
                    if (capture_due()) {
                        std::error_code ignored;
                        std::filesystem::create_directories(capture_folder_, ignored);
                        if (host_slot(window->capture, kWindowBundle, "capture")(
                                loading_capture_path(capture_folder_, level_, capture_frame_))) {
                            print("Loading screen capture (port-only) at loading frame " +
                                  std::to_string(frames_.load()) + "\n");
                        }
                    }
                } catch (const DeviceLost&) {
                    // The present below makes a new device; the next frame
                    // makes a new renderer on it.
                    state.renderer.reset();
                }
                step_.store("present");
                // Outside the try, so it also runs for a frame that lost the device.
                host_slot(window->present, kWindowBundle, "present")(1);
                if (state.sweeping) {
                    // Armed at k, the countdown goes below 0 only when the
                    // frame made a (k+1)-th counted call, which then failed.
                    if (device_loss_injection_countdown() < 0) {
                        ++state.sweep_names[device_lost_at()];
                        ++state.sweep_calls;
                    } else {
                        arm_device_loss_injection(-1, kInjectionLabel);
                        std::string names;
                        for (const auto& [name, count] : state.sweep_names) {
                            names += " [" + name + "] x" + std::to_string(count);
                        }
                        print(
                            "Device-lost sweep (port-only diagnostic) complete at loading frame " +
                            std::to_string(frames_.load()) +
                            ": the device was lost at each of the " +
                            std::to_string(state.sweep_calls) +
                            " checked D3D calls of a loading frame in turn and recovered every "
                            "time; calls:" +
                            names + "\n");
                        state.sweeping = false;
                        // Keeps the start test above from matching again.
                        sweep_frame_ = -1;
                    }
                }
            }
            // The list is moved away, so this must stay after its last use in the loop.
            if (drew) state.last_list = std::move(list);
            // On time, a pass ends about one field after the previous deadline. When more than two
            // have gone by, the schedule restarts from now, and the missed vblanks are dropped
            // instead of being run back to back.
            if (now() - waited_from > 2 * kLoadingFieldNs) deadline = now();
        }

        step_.store("after the loop");
        // The CPU time is that of the whole process, and the wall time includes pauses.
        pacing_report_ =
            host_slot(port.interval_statistics, kPortBundle,
                      "interval_statistics")(double(kLoadingFieldNs) / 1e6) +
            "; process CPU " +
            seconds_text(host_slot(port.process_cpu_seconds, kPortBundle, "process_cpu_seconds")() -
                         cpu_start) +
            " s in " + seconds_text(double(now() - start) / 1e9) +
            " s wall (the level load runs alongside)";

        // Saves the last drawn frame at the fixed offscreen size. The hidden path reuses its
        // renderer; the window path makes a temporary one on the window's device, because its own
        // renderer draws into the window. Nothing is saved if the renderer is gone after a lost
        // device.
        if (state.renderer && !capture_folder_.empty()) {
            std::error_code ignored;
            std::filesystem::create_directories(capture_folder_, ignored);
            const std::filesystem::path path = capture_folder_ / ("loading_" + level_ + ".bmp");
            if (window == nullptr) {
                state.renderer->clear(kBlack);
                state.renderer->draw(state.last_list);
                state.renderer->capture(path);
            } else {
                GuiRenderer temporary(host_slot(window->device, kWindowBundle, "device")(),
                                      kOffscreenWidth, kOffscreenHeight);
                for (const auto& [handle, image] : loading_textures(*assets_)) {
                    temporary.set_texture(static_cast<std::uint32_t>(handle), *image);
                }
                temporary.clear(kBlack);
                temporary.draw(state.last_list);
                temporary.capture(path);
            }
            // Set only after the capture call has returned, so a capture that throws leaves no
            // path.
            final_capture_ = path;
        }
    } catch (const std::exception& error) {
        // step_ still names the stage that failed, as the cleanup below has not run yet; stop()
        // rethrows this error.
        error_ = std::make_exception_ptr(std::runtime_error(
            "Loading screen " + level_ + " failed at frame " + std::to_string(frames_.load()) +
            " while " + step_.load() + ": " + error.what()));
    } catch (...) {
        error_ = std::current_exception();
    }
    try {
        if (state.sweeping) end_sweep("cut short");
        // The renderer goes before the back buffer is released.
        state.renderer.reset();
        if (window != nullptr) {
            host_slot(window->release_back_buffer, kWindowBundle, "release_back_buffer")();
        }
    } catch (...) {
        // An earlier error is kept, since it is the cause; a cleanup error counts only when there
        // was none.
        if (!error_) error_ = std::current_exception();
    }
    step_.store("ended");
    // Set after the cleanup, so the stall watch still sees a thread that hangs while letting its
    // resources go.
    ended_.store(true);
}

}  // namespace tovik
