// The game window on SDL2 (X11). The window thread owns SDL's video
// subsystem and its event loop; SDL keys are mapped to the virtual-key codes
// the rest of the window code uses.

#include <SDL.h>
#include <SDL_syswm.h>
#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "host_window.h"
#include "host_window_platform.h"

// Last: its macros (None, Bool, Status) would change the headers above.
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace tovik {

struct HostWindow::Platform {
    SDL_Window* window = nullptr;
    std::uint32_t user_event = 0;
    bool quit = false;
    std::wstring pause_item = L"Pause application\tEsc";
    bool pause_checked = false;
    // The first size asked for, fitted again to the work area once the
    // window manager's frame is known (after the first show).
    std::optional<HostWindowOptions> first_fit;
};

namespace {

constexpr Sint32 wake_code = 1;
constexpr Sint32 capture_code = 2;

XErrorHandler earlier_x_error_handler = nullptr;

// SDL wakes its waiting event loop by sending an event to the window it waits
// on. A wake-up pushed from another thread just as that window is destroyed
// comes back as BadWindow on X_SendEvent, and Xlib's default handler answers
// any error by ending the process: a game (or a test run) would die for a
// wake-up with nothing left to wake. That one error is dropped; every other
// goes on to the handler that was there before.
int window_x_error(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return earlier_x_error_handler != nullptr ? earlier_x_error_handler(display, error) : 0;
}

// Before SDL's first video start, so SDL's own handler passes errors on to it.
void install_window_x_error_handler() {
    static std::once_flag once;
    std::call_once(once, [] { earlier_x_error_handler = XSetErrorHandler(window_x_error); });
}

// Whether a window manager runs: a compliant one names its check window on
// the root.
bool window_manager_running(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    return status == Success && type != None && count > 0;
}

// Without a window manager nothing acts on the fullscreen state SDL asks
// for: the window keeps its windowed size and place while the frame is made
// for the whole display, and the picture comes out squeezed into it (a 4:3
// view 865 wide on a 720-high screen). The window is then moved over the
// display itself. With a manager the manager does it.
void cover_display_without_manager(SDL_Window* window, void* native_display, std::uintptr_t handle) {
    Display* display = static_cast<Display*>(native_display);
    if (window == nullptr || display == nullptr || handle == 0) return;
    if (window_manager_running(display)) return;
    const int index = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds{};
    if (index < 0 || SDL_GetDisplayBounds(index, &bounds) != 0) return;
    const Window own = static_cast<Window>(handle);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, own, &attributes) == 0) return;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(display, own, attributes.root, 0, 0, &x, &y, &child);
    if (x == bounds.x && y == bounds.y && attributes.width == bounds.w && attributes.height == bounds.h)
        return;
    XMoveResizeWindow(display, own, bounds.x, bounds.y, static_cast<unsigned>(bounds.w),
                      static_cast<unsigned>(bounds.h));
    XFlush(display);
    std::printf("Host window (port-only): fullscreen without a window manager: the window (%dx%d at %d,%d) "
                "moved over the display (%dx%d at %d,%d)\n",
                attributes.width, attributes.height, x, y, bounds.w, bounds.h, bounds.x, bounds.y);
    std::fflush(stdout);
}

void push_user_event(HostWindow::Platform& platform, Sint32 code) {
    SDL_Event event{};
    event.type = platform.user_event;
    event.user.code = code;
    SDL_PushEvent(&event);
}

// SDL key → virtual-key code; 0 for keys the window does not report.
std::uint8_t virtual_key(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint8_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint8_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<std::uint8_t>(112 + (key - SDLK_F1));
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return static_cast<std::uint8_t>(97 + (key - SDLK_KP_1));
    switch (key) {
        case SDLK_KP_0:
            return 96;
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return 16;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 17;
        case SDLK_PAUSE:
            return 19;
        case SDLK_CAPSLOCK:
            return 20;
        case SDLK_ESCAPE:
            return 27;
        case SDLK_SPACE:
            return 32;
        case SDLK_PAGEUP:
            return 33;
        case SDLK_PAGEDOWN:
            return 34;
        case SDLK_END:
            return 35;
        case SDLK_HOME:
            return 36;
        case SDLK_LEFT:
            return 37;
        case SDLK_UP:
            return 38;
        case SDLK_RIGHT:
            return 39;
        case SDLK_DOWN:
            return 40;
        case SDLK_INSERT:
            return 45;
        case SDLK_DELETE:
            return 46;
        case SDLK_KP_MULTIPLY:
            return 106;
        case SDLK_KP_PLUS:
            return 107;
        case SDLK_KP_MINUS:
            return 109;
        case SDLK_KP_PERIOD:
            return 110;
        case SDLK_KP_DIVIDE:
            return 111;
        case SDLK_SEMICOLON:
            return 186;
        case SDLK_EQUALS:
            return 187;
        case SDLK_COMMA:
            return 188;
        case SDLK_MINUS:
            return 189;
        case SDLK_PERIOD:
            return 190;
        case SDLK_SLASH:
            return 191;
        case SDLK_BACKQUOTE:
            return 192;
        case SDLK_LEFTBRACKET:
            return 219;
        case SDLK_BACKSLASH:
            return 220;
        case SDLK_RIGHTBRACKET:
            return 221;
        case SDLK_QUOTE:
            return 222;
        default:
            return 0;
    }
}

WindowRect window_rect(SDL_Window* window) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    return {x, y, x + w, y + h};
}

// The window manager frames the window only once it is shown: the first
// size, made for the client area alone, is fitted again with the frame's
// title bar and borders, so that the whole window stands in the work area
// (a 1280 x 800 screen's bottom rows are not left under the screen's edge).
// Until the manager has told its frame (or where there is none) the size
// stays as it is and the next window event looks again.
void fit_first_window(HostWindow::Platform& p, std::uint32_t dpi) {
    if (!p.first_fit || p.window == nullptr) return;
    if ((SDL_GetWindowFlags(p.window) & SDL_WINDOW_SHOWN) == 0) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(p.window, &top, &left, &bottom, &right) != 0) return;
    if (top + bottom + left + right <= 0) return;
    const HostWindowOptions options = *p.first_fit;
    p.first_fit.reset();
    const int display = SDL_GetWindowDisplayIndex(p.window);
    SDL_Rect r{};
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) return;
    const WindowRect work{r.x, r.y, r.x + r.w, r.y + r.h};
    const InitialWindowSize size =
        initial_window_size(options, dpi, work, FrameExtent{}, FrameExtent{left + right, top + bottom});
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    if (size.client_width != w || size.client_height != h) {
        SDL_SetWindowSize(p.window, size.client_width, size.client_height);
        std::printf("Host window (port-only): the first window fits the work area %dx%d with its frame "
                    "(%d px above, %d below, %d and %d beside): client %dx%d\n",
                    r.w, r.h, top, bottom, left, right, size.client_width, size.client_height);
        std::fflush(stdout);
    }
    int x = 0, y = 0;
    SDL_GetWindowPosition(p.window, &x, &y);
    const int fitted_x = std::min(std::max(x, work.left + left),
                                  std::max(work.left + left, work.right - right - size.client_width));
    const int fitted_y = std::min(std::max(y, work.top + top),
                                  std::max(work.top + top, work.bottom - bottom - size.client_height));
    if (fitted_x != x || fitted_y != y) SDL_SetWindowPosition(p.window, fitted_x, fitted_y);
}

}  // namespace

namespace window_platform {

void wake(HostWindow::Platform& platform) {
    push_user_event(platform, wake_code);
}

void post_capture_check(HostWindow::Platform& platform) {
    push_user_event(platform, capture_code);
}

void set_caption(HostWindow::Platform& platform, const std::wstring& caption) {
    if (platform.window) SDL_SetWindowTitle(platform.window, narrow_window_text(caption).c_str());
}

void set_pause_item(HostWindow::Platform& platform, const std::wstring& text, bool checked) {
    platform.pause_item = text;
    platform.pause_checked = checked;
}

void destroy_window(HostWindow::Platform& platform) {
    if (platform.window) {
        if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_DestroyWindow(platform.window);
    }
    platform.window = nullptr;
    platform.quit = true;
}

}  // namespace window_platform

FrameExtent frame_extent(std::uint32_t) {
    // SDL sizes the client area; the frame belongs to the window manager.
    return {0, 0};
}

std::string describe_dpi_awareness() {
    return "per-monitor";
}

std::string enable_dpi_awareness() {
    return describe_dpi_awareness();
}

std::uint32_t system_dpi() {
    return 96;
}

std::vector<WindowRect> monitor_work_areas() {
    std::vector<WindowRect> areas;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return areas;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect r{};
        if (SDL_GetDisplayUsableBounds(i, &r) == 0)
            areas.push_back({r.x, r.y, r.x + r.w, r.y + r.h});
    }
    return areas;
}

namespace {

// The address sanitizer's allocator stands in for glibc's, whose figures
// then count nothing; its runtime, where linked, says what it holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

// The bytes the program's allocations hold now: unlike the working set,
// this falls when a level frees what it held, whether or not the
// allocator hands the pages back.
unsigned long long heap_in_use_kb() {
    if (__sanitizer_get_current_allocated_bytes != nullptr)
        return __sanitizer_get_current_allocated_bytes() / 1024;
    const struct mallinfo2 heap = mallinfo2();
    return (heap.uordblks + heap.hblkhd) / 1024;
}

}  // namespace

std::string process_memory_summary() {
    std::ifstream status("/proc/self/status");
    if (!status) return "memory unavailable";
    long long rss = -1, peak = -1, private_kb = -1;
    std::string line;
    while (std::getline(status, line)) {
        long long value = 0;
        if (std::sscanf(line.c_str(), "VmRSS: %lld kB", &value) == 1) rss = value;
        if (std::sscanf(line.c_str(), "VmHWM: %lld kB", &value) == 1) peak = value;
        if (std::sscanf(line.c_str(), "RssAnon: %lld kB", &value) == 1) private_kb = value;
    }
    DIR* fds = opendir("/proc/self/fd");
    if (rss < 0 || peak < 0 || private_kb < 0 || fds == nullptr) {
        if (fds) closedir(fds);
        return "memory unavailable";
    }
    long handles = 0;
    while (const dirent* entry = readdir(fds)) {
        if (entry->d_name[0] != '.') ++handles;
    }
    closedir(fds);
    return "working set " + std::to_string(rss) + " KB, peak " + std::to_string(peak) +
           " KB, private " + std::to_string(private_kb) + " KB, handles " +
           std::to_string(handles - 1) +  // less the folder being read
           ", heap in use " + std::to_string(heap_in_use_kb()) + " KB";
}

HostWindow::HostWindow(const HostWindowOptions& options)
    : platform_(std::make_unique<Platform>()), title_(options.title) {
    start(options);
}

HostWindow::~HostWindow() {
    stop();
}

void HostWindow::thread_main(const HostWindowOptions& options) {
    thread_id_ = std::this_thread::get_id();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    install_window_x_error_handler();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Host window (port-only): SDL video unavailable (%s)\n",
                     SDL_GetError());
        start_error_ = std::make_exception_ptr(std::runtime_error("Cannot create the game window"));
        {
            std::lock_guard lock(job_mutex_);
            thread_running_ = false;
        }
        signal_started();
        return;
    }
    Platform& p = *platform_;
    p.user_event = SDL_RegisterEvents(1);
    const std::uint32_t first_dpi = options.dpi > 0 ? static_cast<std::uint32_t>(options.dpi) : 96u;
    dpi.store(first_dpi);
    std::optional<WindowRect> work_area;
    if (SDL_Rect r{}; SDL_GetDisplayUsableBounds(0, &r) == 0)
        work_area = WindowRect{r.x, r.y, r.x + r.w, r.y + r.h};
    const InitialWindowSize size = initial_window_size(options, first_dpi, work_area);
    p.window = SDL_CreateWindow(narrow_window_text(options.title).c_str(), SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, size.outer_width, size.outer_height,
                                SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (p.window && (!SDL_GetWindowWMInfo(p.window, &info) || info.subsystem != SDL_SYSWM_X11)) {
        SDL_DestroyWindow(p.window);
        p.window = nullptr;
    }
    if (!p.window) {
        std::fprintf(stderr, "Host window (port-only): %s\n", SDL_GetError());
        start_error_ = std::make_exception_ptr(std::runtime_error("Cannot create the game window"));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_TLSCleanup();  // SDL keeps per-thread storage for threads it did not start
        {
            std::lock_guard lock(job_mutex_);
            thread_running_ = false;
        }
        signal_started();
        return;
    }
    native_display_ = info.info.x11.display;
    native_handle_ = static_cast<std::uintptr_t>(info.info.x11.window);
    if (options.scale_for_dpi && work_area) {
        p.first_fit = options;
        const WindowRect now = window_rect(p.window);
        const int x = std::min(std::max(now.left, work_area->left),
                               std::max(work_area->left, work_area->right - size.outer_width));
        const int y = std::min(std::max(now.top, work_area->top),
                               std::max(work_area->top, work_area->bottom - size.outer_height));
        SDL_SetWindowPosition(p.window, x, y);
    }
    int w = 0, h = 0;
    SDL_GetWindowSize(p.window, &w, &h);
    client_width_.store(w);
    client_height_.store(h);
    signal_started();

    while (!p.quit) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 100)) {
            do {
                handle_platform_event(&event);
            } while (!p.quit && SDL_PollEvent(&event));
        }
        run_pending_jobs();
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_TLSCleanup();  // SDL keeps per-thread storage for threads it did not start
    end_thread();
}

void HostWindow::handle_platform_event(const void* raw) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
    Platform& p = *platform_;
    switch (event.type) {
        case SDL_QUIT:
            close_requested.store(true);
            break;
        case SDL_WINDOWEVENT:
            fit_first_window(p, dpi.load());
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    close_requested.store(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    active.store(true);
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    active.store(false);
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    minimized.store(true);
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    minimized.store(false);
                    ++placement_generation;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    client_width_.store(event.window.data1);
                    client_height_.store(event.window.data2);
                    if (!minimized.load()) ++placement_generation;
                    break;
                default:
                    break;
            }
            update_mouse_capture();
            break;
        case SDL_KEYDOWN: {
            const std::uint8_t key = virtual_key(event.key.keysym.sym);
            if (key == 0) break;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            const bool repeat = event.key.repeat != 0;
            // Keys pressed with Alt, and F10, are the system's keys.
            if (alt || key == 121)
                system_key_down(key, alt, repeat);
            else
                key_down(key, repeat);
            break;
        }
        case SDL_MOUSEWHEEL: {
            const std::int32_t steps =
                event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (steps != 0) push_event({1, steps * 120});
            break;
        }
        case SDL_MOUSEMOTION:
            if (mouse_captured.load()) {
                mouse_dx_.fetch_add(event.motion.xrel);
                mouse_dy_.fetch_add(event.motion.yrel);
            }
            break;
        default:
            if (event.type == p.user_event && event.user.code == capture_code)
                update_mouse_capture();
            break;
    }
}

void HostWindow::update_mouse_capture() {
    SDL_Window* window = platform_->window;
    if (!window) return;
    const Uint32 flags = SDL_GetWindowFlags(window);
    const bool visible = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
    const bool foreground = SDL_GetKeyboardFocus() == window;
    const bool wanted = mouse_look.load() && visible && !hidden.load() && active.load() &&
                        foreground && !minimized.load() && (flags & SDL_WINDOW_MINIMIZED) == 0;
    if (wanted) {
        if (!mouse_captured.load()) {
            SDL_SetRelativeMouseMode(SDL_TRUE);
            mouse_dx_.store(0);
            mouse_dy_.store(0);
            mouse_captured.store(true);
            std::printf("Host window (port-only): mouse captured (mouse look)\n");
            std::fflush(stdout);
        }
    } else if (mouse_captured.load()) {
        mouse_captured.store(false);
        SDL_SetRelativeMouseMode(SDL_FALSE);
        mouse_dx_.store(0);
        mouse_dy_.store(0);
        std::printf("Host window (port-only): mouse released\n");
        std::fflush(stdout);
    }
}

void HostWindow::apply_fullscreen(bool on) {
    SDL_Window* window = platform_->window;
    if (!window || fullscreen.load() == on) return;
    const Uint32 before = SDL_GetWindowFlags(window);
    const bool visible = (before & SDL_WINDOW_SHOWN) != 0 && (before & SDL_WINDOW_HIDDEN) == 0;
    const WindowRect windowed = on ? window_rect(window) : saved_windowed_rect_;
    if (on) {
        if (SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
        saved_windowed_rect_ = windowed;
        cover_display_without_manager(window, native_display_, native_handle_);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        if ((before & SDL_WINDOW_MINIMIZED) != 0 && visible) SDL_RestoreWindow(window);
        SDL_SetWindowPosition(window, saved_windowed_rect_.left, saved_windowed_rect_.top);
        SDL_SetWindowSize(window, static_cast<int>(saved_windowed_rect_.width()),
                          static_cast<int>(saved_windowed_rect_.height()));
    }
    finish_fullscreen_switch(on, visible, SDL_GetWindowFlags(window), window_rect(window),
                             windowed);
}

void HostWindow::set_windowed_rect(const WindowRect& rect) {
    run_on_window_thread([&] {
        if (fullscreen.load()) {
            saved_windowed_rect_ = rect;
            return;
        }
        SDL_SetWindowPosition(platform_->window, rect.left, rect.top);
        SDL_SetWindowSize(platform_->window, static_cast<int>(rect.width()),
                          static_cast<int>(rect.height()));
    });
}

WindowRect HostWindow::windowed_rect() {
    WindowRect out;
    run_on_window_thread(
        [&] { out = fullscreen.load() ? saved_windowed_rect_ : window_rect(platform_->window); });
    return out;
}

void HostWindow::show(bool activate) {
    if (hidden.load()) return;
    run_on_window_thread([&] {
        SDL_Window* window = platform_->window;
        const Uint32 flags = SDL_GetWindowFlags(window);
        if ((flags & SDL_WINDOW_SHOWN) == 0 || (flags & SDL_WINDOW_HIDDEN) != 0) {
            SDL_ShowWindow(window);
            fit_first_window(*platform_, dpi.load());
            if (fullscreen.load()) cover_display_without_manager(window, native_display_, native_handle_);
        }
        if (activate) SDL_RaiseWindow(window);
    });
}

bool HostWindow::is_visible() {
    bool visible = false;
    run_on_window_thread([&] {
        const Uint32 flags = SDL_GetWindowFlags(platform_->window);
        visible = (flags & SDL_WINDOW_SHOWN) != 0 && (flags & SDL_WINDOW_HIDDEN) == 0;
    });
    return visible;
}

std::string HostWindow::caption() {
    std::string out;
    run_on_window_thread([&] { out = SDL_GetWindowTitle(platform_->window); });
    return out;
}

std::wstring HostWindow::pause_menu_text() {
    std::wstring out;
    run_on_window_thread([&] { out = platform_->pause_item; });
    return out;
}

void HostWindow::simulate_alt_enter() {
    run_on_window_thread([&] {
        const bool previous = hotkeys_enabled.exchange(true);
        std::printf(
            "Host window (port-only test): Alt+Enter (WM_SYSKEYDOWN VK_RETURN, Alt down)\n");
        std::fflush(stdout);
        system_key_down(13, true, false);
        hotkeys_enabled.store(previous);
    });
}

// No Direct3D 11 here: the window's device is always the Vulkan one, and a
// Vulkan failure has already raised by the time this is reached.
void HostWindow::create_direct3d11_device(std::uint32_t, std::uint32_t) {
    throw std::runtime_error("Direct3D 11 does not exist on this platform");
}

bool HostWindow::direct3d11_active() const {
    return false;
}

namespace {
[[noreturn]] void no_direct3d11() {
    throw std::runtime_error("The game window has no display device");
}
}  // namespace

std::shared_ptr<gfx::Texture> HostWindow::direct3d11_back_buffer() {
    no_direct3d11();
}
void HostWindow::direct3d11_release_back_buffer() {
    back_buffer_target_.reset();
}
void HostWindow::direct3d11_resize(std::uint32_t, std::uint32_t) {
    no_direct3d11();
}
int HostWindow::direct3d11_present(std::uint32_t) {
    no_direct3d11();
}
std::uint32_t HostWindow::direct3d11_removed_reason() {
    return 0;
}
long HostWindow::direct3d11_release() {
    return 0;
}
void HostWindow::direct3d11_read_back(std::uint32_t&, std::uint32_t&, std::vector<std::uint8_t>&) {
    no_direct3d11();
}
void HostWindow::direct3d11_clear_bars(const std::vector<AspectBar>&) {}

double HostWindow::wait_for_frame_latency(std::uint32_t) {
    return 0.0;
}

}  // namespace tovik
