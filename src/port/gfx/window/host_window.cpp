/*
 * Runs a window on a thread of its own and keeps the display device on the thread that draws. Work
 * that touches the window travels to its thread as jobs, and the caller waits for each to finish;
 * input comes back through a locked queue and atomic flags. The device side uses Vulkan when the
 * display offers it and Direct3D 11 otherwise, and present replaces a lost device and raises the
 * device generation. start must succeed before the rest is used, and stop releases the device
 * before the window goes.
 */
#include "host_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "command_recording.h"
#include "device_lost.h"
#include "display_aspect.h"
#include "host_window_platform.h"
#include "image_files.h"
#include "port_settings.h"
#include "renderer_choice.h"
#include "utf8_text.h"

namespace tovik {

// Converts one wchar_t at a time to UTF-8. Surrogates and values past the Unicode range become a
// question mark, so where wchar_t has 16 bits, a character above 0xFFFF comes out as two of them.
std::string narrow_window_text(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        auto c = static_cast<std::uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '?';
        append_utf8(out, c);
    }
    return out;
}

// Supplies the window frame's extent at 96 DPI and at the given DPI, and leaves the calculation to
// the longer overload.
InitialWindowSize initial_window_size(const HostWindowOptions& options, std::uint32_t dpi_value,
                                      const std::optional<WindowRect>& work_area) {
    return initial_window_size(options, dpi_value, work_area, frame_extent(96),
                               frame_extent(dpi_value));
}

// ---- construction and destruction

void HostWindow::start(const HostWindowOptions& options) {
    {
        // Set before the thread exists. Set afterwards, it could overwrite the false that
        // end_thread stores when the thread fails early, and later jobs would wait for a thread
        // that has gone.
        std::lock_guard lock(job_mutex_);
        thread_running_ = true;
    }
    // The options are copied into the thread, which outlives this call and the caller's reference.
    thread_ = std::thread([this, options] { thread_main(options); });
    {
        std::unique_lock lock(start_mutex_);
        // The condition also covers a thread that signals before this wait begins.
        start_ready_.wait(lock, [&] { return started_; });
    }
    // The thread is joined before the error goes on, since destroying a std::thread that is still
    // joinable ends the program.
    if (start_error_) {
        thread_.join();
        std::rethrow_exception(start_error_);
    }
    // These must be in place before create_device, which reads the scale and the frame latency.
    render_scale_ = options.render_scale;
    native_resolution_ = options.native_resolution;
    swap_effect_ = options.swap_effect;
    frame_latency_ = clamp_frame_latency(options.frame_latency);
    waitable_swap_ = options.waitable_swap;
    try {
        // Runs on the calling thread, not on the window's.
        create_device();
    } catch (...) {
        // Undone in reverse order: the device that presents to the window, then the window, then
        // its thread.
        release_device();
        run_on_window_thread([this] { window_platform::destroy_window(*platform_); });
        thread_.join();
        throw;
    }
}

// The flag changes under the mutex, so start cannot miss the signal between testing the flag and
// going to sleep.
void HostWindow::signal_started() {
    std::lock_guard lock(start_mutex_);
    started_ = true;
    start_ready_.notify_all();
}

void HostWindow::stop() {
    mouse_look.store(false);
    // The swap chain presents to the window, so it has to go first. The result is the number of
    // references still held elsewhere.
    const long left = release_device();
    if (native_handle_ != 0) {
        try {
            run_on_window_thread([this] { window_platform::destroy_window(*platform_); });
        } catch (const std::exception&) {
            // The thread has already ended.
        }
    }
    // The test lets stop follow a failed start, which has joined the thread already.
    if (thread_.joinable()) thread_.join();
    // Generations count from 0, so one more than the current generation is the number of devices
    // made.
    if (shutdown_report) {
        std::printf(
            "Host window (port-only): shut down: window %p destroyed, its thread joined, the "
            "device (%llu made) released with %ld references left%s, %s\n",
            reinterpret_cast<void*>(native_handle_),
            static_cast<unsigned long long>(device_generation + 1), left,
            left != 0 ? " (a renderer outlived it)" : " (balanced)",
            process_memory_summary().c_str());
        std::fflush(stdout);
    }
}

// Ends job handling and fails whatever is still queued, so that no caller waits for a thread that
// will not answer. The flag and the queue change under one lock: a job is either among the orphans
// here or refused in run_on_window_thread.
void HostWindow::end_thread() {
    std::vector<Job*> orphans;
    {
        std::lock_guard lock(job_mutex_);
        thread_running_ = false;
        orphans.swap(jobs_);
        for (Job* job : orphans) {
            job->error =
                std::make_exception_ptr(std::runtime_error("The game window's thread has ended"));
            // The job lives on its caller's stack. The caller can only see this flag once the lock
            // is free, so the job is still there while it is written.
            job->done = true;
        }
    }
    // Several callers may be waiting on the one condition, each for its own job, so all are woken.
    job_done_.notify_all();
}

// ---- jobs on the window thread

void HostWindow::run_on_window_thread(const std::function<void()>& job) {
    if (!job) throw std::invalid_argument("The game window was handed an empty job.");
    // The window thread must not queue a job for itself: it would wait for work that only it can
    // do.
    if (std::this_thread::get_id() == thread_id_) {
        job();
        return;
    }
    // The job and the function it points to belong to the caller. That holds because this call
    // does not return until the job is marked done.
    Job pending;
    pending.work = &job;
    std::unique_lock lock(job_mutex_);
    // Tested under the lock that end_thread takes, so a job cannot slip into the queue after it
    // has been emptied for the last time.
    if (!thread_running_) throw std::runtime_error("The game window's thread has ended");
    jobs_.push_back(&pending);
    // Woken under the lock: otherwise the window thread could take the job
    // early, end the window and shut its event system down while the wake-up
    // is still being posted into it.
    window_platform::wake(*platform_);
    job_done_.wait(lock, [&] { return pending.done; });
    // A failure on the window thread surfaces here, in the thread that asked for the work.
    if (pending.error) std::rethrow_exception(pending.error);
}

void HostWindow::run_pending_jobs() {
    std::vector<Job*> batch;
    {
        std::lock_guard lock(job_mutex_);
        // Takes the whole queue at once so that jobs run without the mutex. Jobs added meanwhile
        // wait for the next call.
        batch.swap(jobs_);
    }
    for (Job* job : batch) {
        std::exception_ptr error;
        try {
            (*job->work)();
        } catch (...) {
            // Any exception is kept for the waiting caller instead of unwinding the window thread.
            error = std::current_exception();
        }
        // Once done is set and the lock is released, the caller may return and the job is gone, so
        // nothing may touch it afterwards.
        std::lock_guard lock(job_mutex_);
        job->error = error;
        job->done = true;
    }
    if (!batch.empty()) job_done_.notify_all();
}

// ---- input

void HostWindow::push_event(WindowInputEvent event) {
    std::lock_guard lock(event_mutex_);
    // When the queue is full the newest event is dropped and the older ones keep their order.
    if (events_.size() < window_input_queue_limit) events_.push_back(event);
}

std::vector<WindowInputEvent> HostWindow::take_input_events() {
    std::vector<WindowInputEvent> out;
    std::lock_guard lock(event_mutex_);
    // The swap hands over all events and leaves the queue empty in one step, so an event is
    // delivered once.
    out.swap(events_);
    return out;
}

void HostWindow::clear_input_events() {
    std::lock_guard lock(event_mutex_);
    events_.clear();
}

// Each axis is read and zeroed in one atomic step, so no movement is lost. Movement that arrives
// between the two steps can be split, with its y in this result and its x in the next.
std::pair<std::int32_t, std::int32_t> HostWindow::take_mouse_delta() {
    const std::int32_t x = mouse_dx_.exchange(0);
    const std::int32_t y = mouse_dy_.exchange(0);
    return {x, y};
}

void HostWindow::set_hotkeys(const WindowHotkeys& keys) {
    std::lock_guard lock(hotkey_mutex_);
    hotkeys_ = keys;
}

WindowHotkeys HostWindow::hotkeys() const {
    std::lock_guard lock(hotkey_mutex_);
    return hotkeys_;
}

// Returns the former state so that a caller can restore it. Switching off raises the placement
// generation even if the window did not count as minimized.
bool HostWindow::simulate_minimized(bool on) {
    const bool previous = minimized.exchange(on);
    if (!on) ++placement_generation;
    return previous;
}

// Despite the name, this returns only after the window thread has handled the key, and it rethrows
// what that threw.
void HostWindow::post_key(std::uint8_t key) {
    run_on_window_thread([this, key] { key_down(key, false); });
}

void HostWindow::post_alt_key(std::uint8_t key) {
    run_on_window_thread([this, key] { system_key_down(key, true, false); });
}

// Sorts a key into a hotkey action or a queued event. The kind is 0 for an ordinary key, 1 for
// pause and 2 for full screen; any other value asks for the port menu.
void HostWindow::key_down(std::uint8_t key, bool repeat) {
    int kind = 0;
    {
        // The lock covers the lookup alone and is free again before an action runs, since a full
        // screen switch calls back into other code.
        std::lock_guard lock(hotkey_mutex_);
        kind = is_window_hotkey_key(key, hotkeys_);
    }
    // While keys are being captured, even the pause and menu hotkeys arrive as plain events. The
    // full screen key and pause_break_key are the exceptions and go on to the tests below.
    if (key_capture.load() && kind != 2 && key != pause_break_key) {
        push_event({0, key});
        return;
    }
    if (kind == 0) {
        push_event({0, key});
        return;
    }
    // Ordinary keys repeat, hotkeys do not: holding the pause key would otherwise switch back and
    // forth. A hotkey that is turned off is swallowed here, not queued.
    if (repeat || !hotkeys_enabled.load()) return;
    if (kind == 1) {
        apply_pause(!paused.load());
    } else if (kind == 2) {
        apply_fullscreen(!fullscreen.load());
    } else if (!paused.load()) {
        // Only raises a flag, and not while paused.
        port_menu_requested.store(true);
    }
}

// Takes the keys the system reports separately. Alt+Enter switches full screen whatever hotkeys_
// holds, and a key not named here is ignored.
void HostWindow::system_key_down(std::uint8_t key, bool alt, bool repeat) {
    constexpr std::uint8_t enter = 13, f4 = 115, f10 = 121;
    if (key == enter) {
        if (alt && !repeat && hotkeys_enabled.load()) apply_fullscreen(!fullscreen.load());
    } else if (key == f4) {
        // Closing is only requested; the window stays until someone acts on the flag.
        if (alt) close_requested.store(true);
    } else if (key == f10) {
        // Windows reports F10 as a system key even without Alt, so it is passed on here like an
        // ordinary key.
        push_event({0, f10});
    }
}

void HostWindow::set_application_paused(bool paused_now) {
    // Capturing by reference is sound because the call waits until the job has run.
    run_on_window_thread([&] { apply_pause(paused_now); });
}

void HostWindow::apply_pause(bool paused_now) {
    // The exchange returns the old state, so asking for the state already in force changes nothing
    // and prints nothing.
    if (paused.exchange(paused_now) == paused_now) return;
    window_platform::set_pause_item(
        *platform_, paused_now ? L"Resume application\tEsc" : L"Pause application\tEsc",
        paused_now);
    window_platform::set_caption(*platform_, paused_now ? title_ + L" [PAUSED]" : title_);
    update_mouse_capture();
    std::printf(
        "Host window (port-only): application %s (Esc, Pause/Break or the window system menu)\n",
        paused_now ? "paused" : "resumed");
    std::fflush(stdout);
}

void HostWindow::set_title(const std::wstring& title) {
    run_on_window_thread([&] {
        // title_ keeps the bare title and the suffix is added only for the caption, so resuming
        // can restore it. A title set during a pause still shows the suffix.
        title_ = title;
        window_platform::set_caption(*platform_, paused.load() ? title_ + L" [PAUSED]" : title_);
    });
}

void HostWindow::finish_fullscreen_switch(bool on, bool visible, std::uint64_t style,
                                          const WindowRect& outer, const WindowRect& windowed) {
    // The state and the placement generation change before the report, the mouse capture and the
    // callback, so these see the finished switch. A null callback is skipped.
    fullscreen.store(on);
    ++placement_generation;
    char text[200];
    std::snprintf(text, sizeof text,
                  "style 0x%08llx, outer rect %ld,%ld,%ld,%ld; windowed placement %d,%d,%d,%d %s",
                  static_cast<unsigned long long>(style), static_cast<long>(outer.left),
                  static_cast<long>(outer.top), static_cast<long>(outer.right),
                  static_cast<long>(outer.bottom), windowed.left, windowed.top, windowed.right,
                  windowed.bottom, on ? "kept" : "restored");
    std::printf("Host window (port-only): fullscreen %s (%s%s\n", on ? "on" : "off", text,
                visible ? ")" : "; invisible)");
    std::fflush(stdout);
    update_mouse_capture();
    if (fullscreen_callback_) fullscreen_callback_(on);
}

void HostWindow::set_fullscreen(bool on) {
    run_on_window_thread([&] { apply_fullscreen(on); });
}

void HostWindow::on_fullscreen_change(std::function<void(bool)> callback) {
    // Stored by the window thread, the same thread a switch requested through set_fullscreen runs
    // on, so the callback needs no lock.
    run_on_window_thread([&] { fullscreen_callback_ = std::move(callback); });
}

void HostWindow::set_mouse_look(bool on) {
    // The flag is stored even when there is no window yet; only the capture check is left out
    // then.
    if (mouse_look.exchange(on) == on || native_handle_ == 0) return;
    // Posted, not waited for: the capture follows on the window thread.
    window_platform::post_capture_check(*platform_);
}

void HostWindow::log_state(const char* what) {
    const bool visible = is_visible();
    std::printf(
        "Host window (port-only): %s: window %p (%s, %s), device generation %llu, %s, DPI %u "
        "(%s)\n",
        what, reinterpret_cast<void*>(native_handle_), visible ? "visible" : "invisible",
        fullscreen.load() ? "fullscreen" : "windowed",
        static_cast<unsigned long long>(device_generation), process_memory_summary().c_str(),
        dpi.load(), describe_dpi_awareness().c_str());
    std::fflush(stdout);
}

// ---- display device (drawing thread)

void HostWindow::set_render_scale(float render_scale, bool native_resolution) {
    // Only stores the values. They take effect when client_size is next asked, for example by
    // resize_back_buffer.
    render_scale_ = render_scale;
    native_resolution_ = native_resolution;
}

std::pair<std::uint32_t, std::uint32_t> HostWindow::client_size() {
    return tovik::client_size(client_width_.load(), client_height_.load(), render_scale_,
                              native_resolution_);
}

void HostWindow::create_device() {
    auto [width, height] = client_size();
    // A client area may be 0 wide or high, but a swap chain needs at least one pixel each way.
    width = std::max<std::uint32_t>(width, 1);
    height = std::max<std::uint32_t>(height, 1);
    gfx::WindowDisplay made =
        gfx::window_display(native_display_, native_handle_, width, height, frame_latency_);
    // No device in the result means Vulkan is not used for this window, and the Direct3D 11 path
    // takes over.
    if (!made.device)
        create_direct3d11_device(width, height);
    else {
        device = std::move(made.device);
        swap_chain = std::move(made.swap_chain);
        device_description = std::move(made.name);
        swap_chain_description = std::move(made.description);
        // The size is read back from the swap chain, which may not have taken exactly the one
        // asked for.
        swap_chain->size(back_width_, back_height_, "Vulkan back buffer size");
        vulkan_ = true;
    }
}

std::shared_ptr<gfx::Texture> HostWindow::back_buffer() {
    if (!vulkan_) return direct3d11_back_buffer();
    // Fetched on first use and kept until release_back_buffer or release_device drops it.
    if (!back_buffer_target_) {
        back_buffer_target_ =
            swap_chain->back_buffer(true, "Vulkan back buffer", "Vulkan back buffer target");
    }
    return back_buffer_target_;
}

void HostWindow::release_back_buffer() {
    if (!vulkan_) {
        direct3d11_release_back_buffer();
        return;
    }
    back_buffer_target_.reset();
}

// Brings the back buffer to the client size and returns true only if it was resized. A minimized
// window or a zero size keeps the old buffer.
bool HostWindow::resize_back_buffer() {
    if (minimized.load()) return false;
    const auto [width, height] = client_size();
    if (width == 0 || height == 0 || (width == back_width_ && height == back_height_)) return false;
    // References to the old back buffer have to go before the swap chain can be resized.
    release_back_buffer();
    if (vulkan_)
        swap_chain->resize(width, height, "Resize the Vulkan back buffer");
    else
        direct3d11_resize(width, height);
    // Stored after the resize, so one that throws leaves the old size here and the next call tries
    // again.
    back_width_ = width;
    back_height_ = height;
    return true;
}

// Returns 0 for a frame shown, 1 for a window that is covered and 2 when the device was
// re-created, after which textures of the old device are of no use. A loss marked before the call
// skips presenting altogether.
int HostWindow::present(std::uint32_t sync_interval) {
    if (!device_loss_marked()) {
        clear_bars();
        if (!vulkan_) return direct3d11_present(sync_interval);
        const std::uint8_t result = swap_chain->present(sync_interval, "Present");
        if (result == gfx::present_occluded) return 1;
        // A loss can be marked during the present itself, so success counts only if the mark is
        // still absent.
        if (result == gfx::present_shown && !device_loss_marked()) return 0;
        removed_reason = device_removed_result;
        recreate_device("display device lost (Vulkan)");
        return 2;
    }
    // The reason is read while the old device still exists; recreate_device releases it.
    removed_reason = vulkan_ ? 0 : direct3d11_removed_reason();
    const char* at = device_lost_at();
    // Building a string from a null pointer is undefined, so a placeholder takes its place.
    if (at == nullptr) at = "?";
    std::string reason;
    if (const char* forced = device_loss_forced_label()) {
        reason = std::string("forced mid-frame device loss, ") + forced + ", at " + at;
    } else {
        reason = std::string("display device lost mid-frame (") + at + ")";
    }
    recreate_device(reason);
    return 2;
}

void HostWindow::recreate_device(const std::string& reason) {
    std::printf("Host window (port-only): %s; re-creating the device (generation %llu)\n",
                reason.c_str(), static_cast<unsigned long long>(device_generation + 1));
    std::fflush(stdout);
    // Up to eight attempts with 250 ms between them, so at most seven waits or 1.75 seconds of
    // sleep. The eighth failure is passed on to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            // Also clears away what a failed attempt left behind. The loss mark goes before the
            // new device is made, because present would otherwise treat that one as lost too.
            release_device();
            clear_device_loss();
            create_device();
            // Counted only on success, so failed attempts do not use up generations.
            ++device_generation;
            return;
        } catch (const std::exception& error) {
            if (attempt == 8) throw;
            std::printf("Host window (port-only): device creation failed (%s); retrying\n",
                        error.what());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
}

// Releases the device and returns how many references others still hold. The count is taken after
// the back buffer and swap chain are dropped, and one is subtracted for the reference held here: a
// count of 3 returns 2.
long HostWindow::release_device() {
    if (!vulkan_ && direct3d11_active()) return direct3d11_release();
    back_buffer_target_.reset();
    swap_chain.reset();
    const long others = device ? static_cast<long>(device.use_count()) - 1 : 0;
    device.reset();
    // Lets the next create_device choose between Vulkan and Direct3D 11 afresh.
    vulkan_ = false;
    return others;
}

// Writes the back buffer to a BMP file. Only a device loss turns into false; a failure to create
// the folder or write the file can still throw.
bool HostWindow::capture(const std::filesystem::path& path) {
    if (device_loss_marked()) return false;
    try {
        clear_bars();
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        if (vulkan_)
            read_back_vulkan(width, height, pixels);
        else
            direct3d11_read_back(width, height, pixels);
        // Sets each fourth byte, the alpha, to opaque: indices 3, 7, 11 and so on.
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
        // A bare file name has no parent, and creating an empty path would fail.
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        write_bmp(path, width, height, pixels);
        return true;
    } catch (const DeviceLost&) {
        return false;
    }
}

void HostWindow::read_back_vulkan(std::uint32_t& width, std::uint32_t& height,
                                  std::vector<std::uint8_t>& pixels) {
    std::shared_ptr<gfx::Texture> buffer =
        swap_chain->back_buffer(false, "Get window capture buffer", nullptr);
    // Starting from the back buffer's own description keeps size and format equal, as the copy
    // requires.
    gfx::TextureDesc desc = buffer->desc();
    desc.usage = gfx::usage_staging;
    desc.bind = 0;
    std::shared_ptr<gfx::Texture> readback =
        device->create_texture(desc, nullptr,
                               {"Create window readback", "Create render target view",
                                "Create shader resource view", "Create depth view"});
    gfx::CommandList list;
    gfx::record_copy_texture(list, *readback, *buffer);
    device->execute(list);
    // Assumes four bytes a pixel. Rows arrive `pitch` bytes apart and are stored packed, so row y
    // starts at y times the width times 4.
    const std::size_t row = std::size_t{desc.width} * 4;
    pixels.assign(row * desc.height, 0);
    device->read_texture(
        *readback, 0,
        [&](const std::uint8_t* rows, std::uint32_t pitch) {
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                std::copy_n(rows + std::size_t{y} * pitch, row, pixels.data() + y * row);
            }
        },
        "Read window frame");
    width = desc.width;
    height = desc.height;
}

void HostWindow::clear_bars() {
    // Bars exist only in the 4:3 mode; without a device or swap chain there is nothing to clear.
    if (!is_four_three_mode() || !device || !swap_chain) return;
    if (vulkan_) {
        clear_aspect_bars(*device, back_buffer(), back_width_, back_height_);
        return;
    }
    back_buffer();  // makes the view and reads the back buffer's size
    const std::vector<AspectBar> bars = aspect_bars(back_width_, back_height_);
    if (!bars.empty()) direct3d11_clear_bars(bars);
}

// Paints the areas beside a 4:3 picture opaque black. It uses only its arguments for device,
// target and size, so it is not tied to the window's back buffer.
void HostWindow::clear_aspect_bars(gfx::Device& target_device,
                                   const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                                   std::uint32_t height) {
    if (!target) return;
    const std::vector<AspectBar> bars = aspect_bars(width, height);
    if (bars.empty()) return;
    std::vector<gfx::ClearRect> rects;
    for (const AspectBar& bar : bars) {
        // A bar has a position and a size, while a clear takes edges: x = 1680 with width 240
        // becomes left 1680 and right 1920.
        rects.push_back({static_cast<std::int32_t>(bar.x), static_cast<std::int32_t>(bar.y),
                         static_cast<std::int32_t>(bar.x + bar.width),
                         static_cast<std::int32_t>(bar.y + bar.height)});
    }
    gfx::CommandList list;
    gfx::record_clear_rects(list, *target, {0.0f, 0.0f, 0.0f, 1.0f}, rects);
    target_device.execute(list);
}

}  // namespace tovik
