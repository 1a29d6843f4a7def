#pragma once
// The game window: one top-level window on a thread of its own that only runs
// the window's event loop. Other threads reach it through the operations
// below; those that touch the window run on its thread as synchronous jobs.
// It also owns the display device the game draws into; the device operations
// run on the drawing thread, never on the window thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gfx_device.h"
#include "host_window_options.h"
#include "window_placement.h"

namespace tovik {

struct WindowInputEvent {
    std::uint8_t kind = 0;  // 0 key press (virtual-key code), 1 wheel step (120 a notch)
    std::int32_t value = 0;
    bool operator==(const WindowInputEvent&) const = default;
};

inline constexpr std::size_t window_input_queue_limit = 256;

class HostWindow {
public:
    explicit HostWindow(const HostWindowOptions& options);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Window operations (run on the window thread).
    void show(bool activate);
    void set_title(const std::wstring& title);
    void set_application_paused(bool paused_now);
    void set_mouse_look(bool on);
    void set_fullscreen(bool on);
    void on_fullscreen_change(std::function<void(bool)> callback);
    void set_windowed_rect(const WindowRect& rect);
    WindowRect windowed_rect();
    void simulate_alt_enter();
    bool is_visible();
    // The caption as the window shows it, and the text of the pause item of
    // the window menu ("Pause application\tEsc" or "Resume application\tEsc").
    std::string caption();  // UTF-8
    std::wstring pause_menu_text();

    std::vector<WindowInputEvent> take_input_events();
    void clear_input_events();
    std::pair<std::int32_t, std::int32_t> take_mouse_delta();
    void set_hotkeys(const WindowHotkeys& keys);
    WindowHotkeys hotkeys() const;
    bool simulate_minimized(bool on);
    // A key press handed to the window thread as if the keyboard sent it
    // (hotkeys act, other keys queue).
    void post_key(std::uint8_t key);
    // A system key press with Alt held (Alt+F4 asks to close the window).
    void post_alt_key(std::uint8_t key);
    void log_state(const char* what);
    // The port-menu request of the window thread, taken once: true the first
    // time after the hotkey went down, false until it goes down again.
    bool take_port_menu_request() { return port_menu_requested.exchange(false); }

    // Runs `job` on the window thread and waits for it; in place when called
    // there. An empty job raises std::invalid_argument.
    void run_on_window_thread(const std::function<void()>& job);

    // The native window: an X11 display and window, or null and an HWND.
    void* native_display() const { return native_display_; }
    std::uintptr_t native_handle() const { return native_handle_; }

    // Display device (drawing thread).
    void create_device();
    std::pair<std::uint32_t, std::uint32_t> client_size();
    std::shared_ptr<gfx::Texture> back_buffer();
    void release_back_buffer();
    bool resize_back_buffer();
    int present(std::uint32_t sync_interval);
    void recreate_device(const std::string& reason);
    long release_device();
    double wait_for_frame_latency(std::uint32_t milliseconds);
    bool capture(const std::filesystem::path& path);
    void clear_bars();
    static void clear_aspect_bars(gfx::Device& device, const std::shared_ptr<gfx::Texture>& target,
                                  std::uint32_t width, std::uint32_t height);
    // The back buffer's scale of the client area from the next resize on
    // (the settings page's render scale and resolution mode).
    void set_render_scale(float render_scale, bool native_resolution);
    std::uint32_t back_buffer_width() const { return back_width_; }
    std::uint32_t back_buffer_height() const { return back_height_; }

    // Flags polled by the clients once a frame.
    std::atomic<bool> active{false};
    std::atomic<bool> minimized{false};
    std::atomic<bool> close_requested{false};
    std::atomic<bool> fullscreen{false};
    std::atomic<bool> hotkeys_enabled{true};
    std::atomic<bool> hidden{false};
    std::atomic<bool> focus_simulated{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> port_menu_requested{false};
    std::atomic<bool> key_capture{false};
    std::atomic<std::uint32_t> dpi{96};
    bool shutdown_report = false;
    std::atomic<bool> mouse_look{false};
    std::atomic<bool> mouse_captured{false};
    std::atomic<std::uint64_t> placement_generation{0};

    std::shared_ptr<gfx::Device> device;
    std::shared_ptr<gfx::SwapChain> swap_chain;
    std::string device_description;
    std::string swap_chain_description;
    // Grows at every device re-creation; read by other threads (a loading
    // screen's thread, a test waiting on a device-loss sweep).
    std::atomic<std::uint64_t> device_generation{0};
    std::uint32_t removed_reason = 0;

    struct Platform;  // the platform's window state, owned by the window thread

private:
    // The steps both platforms' constructors and destructors share: start the
    // window thread and make the first device; release the device, destroy the
    // window on its thread and join it; fail the jobs left when the thread ends.
    void start(const HostWindowOptions& options);
    void stop();
    void end_thread();
    // The window thread's word that the window exists, or that it failed.
    void signal_started();
    void thread_main(const HostWindowOptions& options);
    // The Direct3D 11 display device (Windows). Where Direct3D 11 does not
    // exist, creation raises and the device is never active.
    void create_direct3d11_device(std::uint32_t width, std::uint32_t height);
    bool direct3d11_active() const;
    std::shared_ptr<gfx::Texture> direct3d11_back_buffer();
    void direct3d11_release_back_buffer();
    void direct3d11_resize(std::uint32_t width, std::uint32_t height);
    int direct3d11_present(std::uint32_t sync_interval);
    std::uint32_t direct3d11_removed_reason();
    long direct3d11_release();
    void direct3d11_read_back(std::uint32_t& width, std::uint32_t& height,
                              std::vector<std::uint8_t>& pixels);
    void direct3d11_clear_bars(const std::vector<AspectBar>& bars);
    void read_back_vulkan(std::uint32_t& width, std::uint32_t& height,
                          std::vector<std::uint8_t>& pixels);
    void handle_platform_event(const void* event);
    void push_event(WindowInputEvent event);
    void key_down(std::uint8_t key, bool repeat);
    void system_key_down(std::uint8_t key, bool alt, bool repeat);
    void apply_pause(bool paused_now);
    void apply_fullscreen(bool on);
    // After a switch: the new state, the placement count, the log line (the
    // style and outer rectangle after it, the windowed rectangle before it),
    // the mouse capture and the callback.
    void finish_fullscreen_switch(bool on, bool visible, std::uint64_t style,
                                  const WindowRect& outer, const WindowRect& windowed);
    void update_mouse_capture();
    void run_pending_jobs();

    std::unique_ptr<Platform> platform_;
    void* native_display_ = nullptr;
    std::uintptr_t native_handle_ = 0;
    std::thread thread_;
    std::thread::id thread_id_;
    std::exception_ptr start_error_;

    mutable std::mutex hotkey_mutex_;
    WindowHotkeys hotkeys_;
    std::mutex event_mutex_;
    std::vector<WindowInputEvent> events_;
    std::atomic<std::int32_t> mouse_dx_{0};
    std::atomic<std::int32_t> mouse_dy_{0};
    std::function<void(bool)> fullscreen_callback_;
    std::wstring title_;
    WindowRect saved_windowed_rect_;

    // Jobs handed to the window thread; each caller waits for its own.
    struct Job {
        const std::function<void()>* work = nullptr;
        std::exception_ptr error;
        bool done = false;
    };
    std::mutex job_mutex_;
    std::condition_variable job_done_;
    std::vector<Job*> jobs_;
    bool thread_running_ = false;
    std::mutex start_mutex_;
    std::condition_variable start_ready_;
    bool started_ = false;
    // The client area in pixels, kept by the window thread for the drawing thread.
    std::atomic<std::int32_t> client_width_{0};
    std::atomic<std::int32_t> client_height_{0};

    // Display device state.
    std::shared_ptr<gfx::Texture> back_buffer_target_;
    std::uint32_t back_width_ = 0;
    std::uint32_t back_height_ = 0;
    float render_scale_ = 1.0f;
    bool native_resolution_ = false;
    bool vulkan_ = false;
    std::uint8_t swap_effect_ = 0;
    std::uint32_t frame_latency_ = 1;
    bool waitable_swap_ = false;
};

// The process's memory figures for the window's log lines: "working set W
// KB, peak K KB, private P KB, handles H, heap in use U KB", or "memory
// unavailable". The peak is the largest working set so far: a shutdown
// line's own figure is taken after the level let go of what it held, the
// peak is what it held at most. The heap in use is what the program's
// allocations hold at that moment, which the allocator's kept pages do not
// blur ("heap in use unavailable" where the heap cannot be walked).
std::string process_memory_summary();

// Work areas of all monitors, in the system's order.
std::vector<WindowRect> monitor_work_areas();

// What the frame of an overlapped window adds at a DPI, and the window's
// first size with those frames measured.
FrameExtent frame_extent(std::uint32_t dpi);
InitialWindowSize initial_window_size(const HostWindowOptions& options, std::uint32_t dpi,
                                      const std::optional<WindowRect>& work_area);

// Makes the process per-monitor DPI-aware (version 2 where the system has
// it) and returns the awareness name; the process entry calls it first.
std::string enable_dpi_awareness();
// The system's DPI (96 where the system has no per-monitor DPI).
std::uint32_t system_dpi();

// The DPI awareness of the calling thread: "per-monitor v2", "per-monitor",
// "system", "unaware" or "unknown".
std::string describe_dpi_awareness();

// "utf-8" text of a wide string, for captions and log lines.
std::string narrow_window_text(const std::wstring& text);

}  // namespace tovik
