// The game window on Win32: its own thread with the window class, the
// message loop and the window procedure, borderless fullscreen, raw mouse
// input and per-monitor DPI; and its Direct3D 11 display device, made with
// D3D11CreateDeviceAndSwapChain and handed to the Direct3D 11 back end.

#include <windows.h>
// After windows.h:
#include <d3d11.h>
#include <d3d11_1.h>
#include <dxgi1_3.h>
#include <malloc.h>
#include <psapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "d3d11_factories.h"
#include "device_lost.h"
#include "host_window.h"
#include "host_window_platform.h"
#include "key_bindings.h"

namespace tovik {

using Microsoft::WRL::ComPtr;

namespace {

// The window lives on one thread, which creates it, publishes its handle and then pumps messages
// until WM_DESTROY posts the quit message. The window procedure finds its HostWindow through the
// window's user data and lets handle_platform_event decide which messages get an answer of their
// own; the rest go to DefWindowProcW. Methods that touch the window run as jobs on that thread,
// and state flags such as active, hidden and fullscreen decide whether update_mouse_capture holds
// the mouse. The display device is a separate set of objects for the drawing thread: create it,
// fetch the back buffer, present, drop the back buffer before a resize, and release everything in
// a fixed order.
constexpr UINT job_message = WM_APP + 0x132;
// Both private messages lie above WM_APP, the range Windows leaves to applications, so neither can
// collide with a system message.
constexpr UINT capture_message = WM_APP + 0x133;
// The low four bits must stay zero, because Windows uses them itself in WM_SYSCOMMAND and the
// handler masks them off before comparing.
constexpr UINT pause_command = 0x1320;
constexpr wchar_t window_class_name[] = L"TovikGameWindow";
// Caption, system menu, sizing frame, minimise and maximise boxes.
constexpr LONG_PTR overlapped_bits = 0xCF0000;
// With SWP_NOZORDER the insert-after argument is ignored, which is why callers can pass null for
// it. A move or resize with these flags never takes the focus.
constexpr UINT placement_flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

// A user32 function that older systems lack, looked up once; null when absent.
template <class Function>
Function user32_function(const char* name) {
    // The module handle is borrowed, without a reference count of its own, so nothing has to be
    // freed.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    // Through the generic function pointer type, which converts to any other.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using MetricsForDpi = int(WINAPI*)(int, UINT);
using DpiOfWindow = UINT(WINAPI*)(HWND);
using DpiOfSystem = UINT(WINAPI*)();
using SetAwareness = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
using ThreadAwareness = DPI_AWARENESS_CONTEXT(WINAPI*)();
using ContextsEqual = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT, DPI_AWARENESS_CONTEXT);
using AwarenessOf = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);

WindowRect to_window_rect(const RECT& r) {
    return {static_cast<std::int32_t>(r.left), static_cast<std::int32_t>(r.top),
            static_cast<std::int32_t>(r.right), static_cast<std::int32_t>(r.bottom)};
}

// Where the primary monitor's work area starts within that monitor: what
// turns a placement's normal rectangle into screen coordinates.
POINT workspace_offset() {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // A zero offset on failure makes workspace coordinates count as screen coordinates.
    if (!GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return {0, 0};
    // With a 48-pixel taskbar along the top of the primary monitor the work area starts at y = 48
    // and the offset is (0, 48); with the taskbar at the bottom it is (0, 0).
    return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

int metric_for_dpi(int index, UINT dpi_value) {
    static const auto for_dpi = user32_function<MetricsForDpi>("GetSystemMetricsForDpi");
    // The fallback ignores dpi_value and gives the metric for the DPI that the process sees.
    return for_dpi ? for_dpi(index, dpi_value) : GetSystemMetrics(index);
}

// The application icon (resource 101) at the big and small sizes of a DPI;
// a size whose icon does not load is left as it is.
void set_window_icons(HWND window, UINT dpi_value) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const struct {
        WPARAM which;
        int width, height;
    } sizes[] = {{ICON_BIG, SM_CXICON, SM_CYICON}, {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
    for (const auto& size : sizes) {
        // LR_SHARED leaves the icon with the system, which caches it, so it must not be destroyed
        // here and loading it again after a DPI change leaks nothing.
        HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON,
                                 metric_for_dpi(size.width, dpi_value),
                                 metric_for_dpi(size.height, dpi_value), LR_SHARED);
        if (icon != nullptr)
            SendMessageW(window, WM_SETICON, size.which, reinterpret_cast<LPARAM>(icon));
    }
}

// The nearest monitor is found even for a window lying outside all screens, so an empty result
// means only that the monitor's details could not be read.
std::optional<MONITORINFO> nearest_monitor(HWND window) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info))
        return std::nullopt;
    return info;
}

// Carries the procedure's arguments through the untyped pointer of handle_platform_event and
// brings the answer back. While handled stays false, result is ignored and DefWindowProcW answers
// instead.
struct WindowMessage {
    HWND window;
    UINT message;
    WPARAM word;
    LPARAM long_word;
    LRESULT result = 0;
    bool handled = false;
};

}  // namespace

struct HostWindow::Platform {
    // Written by the window thread; read by others to post to it.
    std::atomic<HWND> window{nullptr};
    // Meaningful only while fullscreen is on: apply_fullscreen fills it on the way in and restores
    // it on the way out, and set_windowed_rect edits it in between.
    WINDOWPLACEMENT saved_placement{};

    // The Direct3D 11 device's own objects; used by the drawing thread only.
    ComPtr<ID3D11Device> d3d_device;
    ComPtr<ID3D11DeviceContext> context;
    ComPtr<IDXGISwapChain> chain;
    // Made on demand by direct3d11_back_buffer. It holds a reference to the swap chain's buffer,
    // so it has to be dropped before a resize.
    ComPtr<ID3D11RenderTargetView> view;
    // The flags the swap chain was made with. ResizeBuffers must be given the same ones, since the
    // waitable flag cannot be added or removed later.
    UINT chain_flags = 0;
    // Owned here and closed by direct3d11_release; null when the swap chain is not waitable.
    HANDLE latency = nullptr;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM word, LPARAM long_word) {
        // WM_NCCREATE arrives while CreateWindowExW is still running, so the handle is stored here
        // to let the messages sent during creation already find it in platform_.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<const CREATESTRUCTW*>(long_word);
            auto* owner = static_cast<HostWindow*>(create->lpCreateParams);
            owner->platform_->window = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
        }
        auto* owner = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // A few messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when no owner is
        // stored yet.
        if (owner == nullptr) return DefWindowProcW(window, message, word, long_word);
        WindowMessage m{window, message, word, long_word};
        owner->handle_platform_event(&m);
        return m.handled ? m.result : DefWindowProcW(window, message, word, long_word);
    }
};

namespace window_platform {

// Posting returns at once; the window thread picks the message up in its loop and calls
// run_pending_jobs.
void wake(HostWindow::Platform& platform) {
    PostMessageW(platform.window, job_message, 0, 0);
}

void post_capture_check(HostWindow::Platform& platform) {
    PostMessageW(platform.window, capture_message, 0, 0);
}

void set_caption(HostWindow::Platform& platform, const std::wstring& caption) {
    SetWindowTextW(platform.window, caption.c_str());
}

void set_pause_item(HostWindow::Platform& platform, const std::wstring& text, bool checked) {
    // FALSE asks for this window's own copy of the system menu, so changes to it do not affect
    // other windows.
    HMENU menu = GetSystemMenu(platform.window, FALSE);
    if (menu == nullptr) return;
    // ModifyMenuW replaces the whole item, so the command id is passed a second time; without it
    // later lookups by pause_command would no longer find the item.
    ModifyMenuW(menu, pause_command,
                MF_BYCOMMAND | MF_STRING | (checked ? MF_CHECKED : MF_UNCHECKED), pause_command,
                text.c_str());
}

// Windows lets only the thread that created a window destroy it, so this has to run on the window
// thread. DestroyWindow sends WM_DESTROY before it returns, which posts the quit message that ends
// the loop; clearing the handle makes a second call do nothing.
void destroy_window(HostWindow::Platform& platform) {
    if (platform.window != nullptr) DestroyWindow(platform.window);
    platform.window = nullptr;
}

}  // namespace window_platform

// ---- plain functions

FrameExtent frame_extent(std::uint32_t dpi_value) {
    static const auto adjust = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
    // Adjusting an empty client rectangle leaves just the frame: a result of (-8, -31, 8, 8) means
    // a frame 16 wide and 39 high.
    RECT r{0, 0, 0, 0};
    if (adjust == nullptr || !adjust(&r, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi_value)) {
        // Reset first, because the failed call may have altered the rectangle. The older function
        // takes no DPI, so dpi_value has no effect on this path.
        r = RECT{0, 0, 0, 0};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    }
    return {static_cast<std::int32_t>(r.right - r.left),
            static_cast<std::int32_t>(r.bottom - r.top)};
}

std::string describe_dpi_awareness() {
    static const auto thread_context =
        user32_function<ThreadAwareness>("GetThreadDpiAwarenessContext");
    static const auto equal = user32_function<ContextsEqual>("AreDpiAwarenessContextsEqual");
    static const auto awareness =
        user32_function<AwarenessOf>("GetAwarenessFromDpiAwarenessContext");
    if (!thread_context || !equal || !awareness) return "unknown";
    const DPI_AWARENESS_CONTEXT context = thread_context();
    // Tested before the switch because both per-monitor contexts report
    // DPI_AWARENESS_PER_MONITOR_AWARE. Contexts are opaque handles that have to be compared
    // through this function, not with ==.
    if (equal(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return "per-monitor v2";
    switch (awareness(context)) {
        case DPI_AWARENESS_UNAWARE:
            return "unaware";
        case DPI_AWARENESS_SYSTEM_AWARE:
            return "system";
        case DPI_AWARENESS_PER_MONITOR_AWARE:
            return "per-monitor";
        default:
            return "unknown";
    }
}

std::string enable_dpi_awareness() {
    const auto set = user32_function<SetAwareness>("SetProcessDpiAwarenessContext");
    if (set != nullptr) {
        // Systems that have the function but not the v2 context refuse the first call, and the
        // second then asks for the older per-monitor mode. The awareness has to be set before the
        // process makes its first window.
        if (!set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
            set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE);
    } else {
        SetProcessDPIAware();
    }
    // Reports what is really in force, so a call refused because the awareness was already fixed
    // still yields the true mode.
    return describe_dpi_awareness();
}

std::uint32_t system_dpi() {
    static const auto for_system = user32_function<DpiOfSystem>("GetDpiForSystem");
    // 96 is the DPI of 100 percent scaling.
    return for_system ? for_system() : 96u;
}

std::vector<WindowRect> monitor_work_areas() {
    std::vector<WindowRect> areas;
    // The enumeration finishes before it returns, so the callback may write to the local vector
    // through its address. A monitor whose details cannot be read is skipped, and returning TRUE
    // carries on with the next.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info))
                reinterpret_cast<std::vector<WindowRect>*>(data)->push_back(
                    to_window_rect(info.rcWork));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&areas));
    return areas;
}

namespace {

// The bytes the C run time's heap holds in busy blocks now: unlike the
// working set, this falls when a level frees what it held, whether or not
// the heap decommits the pages. The heap is locked for the walk so that no
// other thread's allocation moves a block under it.
std::string heap_in_use() {
    const HANDLE heap = reinterpret_cast<HANDLE>(_get_heap_handle());
    if (heap == nullptr || !HeapLock(heap)) return "unavailable";
    unsigned long long busy = 0;
    // A zeroed entry tells HeapWalk to start at the first block; each call then advances from what
    // the previous one left in it. Nothing in the loop may allocate from this heap, as that would
    // change what is being walked.
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += entry.cbData;
    }
    // HeapWalk returns false both at the end and on an error, and only this code means that the
    // sum is whole. It is read before HeapUnlock, which could overwrite the last error.
    const bool whole = GetLastError() == ERROR_NO_MORE_ITEMS;
    HeapUnlock(heap);
    return whole ? std::to_string(busy / 1024) + " KB" : "unavailable";
}

}  // namespace

std::string process_memory_summary() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    // The size tells the system that this is the extended structure; the plain one has no
    // PrivateUsage.
    counters.cb = sizeof counters;
    DWORD handles = 0;
    if (!GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters) ||
        !GetProcessHandleCount(GetCurrentProcess(), &handles)) {
        return "memory unavailable";
    }
    // Sizes are divided by 1024 and rounded down, so 52,428,800 bytes read as 51200 KB.
    return "working set " + std::to_string(counters.WorkingSetSize / 1024) + " KB, peak " +
           std::to_string(counters.PeakWorkingSetSize / 1024) + " KB, private " +
           std::to_string(counters.PrivateUsage / 1024) + " KB, handles " + std::to_string(handles) +
           ", heap in use " + heap_in_use();
}

// ---- the window and its thread

HostWindow::HostWindow(const HostWindowOptions& options)
    : platform_(std::make_unique<Platform>()), title_(options.title) {
    // Has to follow the creation of platform_, which thread_main uses from its first steps.
    start(options);
}

HostWindow::~HostWindow() {
    stop();
}

// Runs as the body of the window thread. The handle, DPI and client size are all stored before
// signal_started, so whoever waits for that signal finds them filled in. Both ways out call
// end_thread.
void HostWindow::thread_main(const HostWindowOptions& options) {
    thread_id_ = std::this_thread::get_id();
    Platform& p = *platform_;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Platform::procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = window_class_name;
    RegisterClassExW(&window_class);  // already registered by an earlier window: fine

    const FrameExtent frame = frame_extent(96);
    // The window is first created for 96 DPI. If the option counts the frame, an asked width of
    // 816 with a 16-pixel frame gives a client width of 800; the frame is added back for
    // CreateWindowExW. The minimum of 1 covers sizes smaller than the frame.
    const int client_w =
        std::max(1, options.client_width - (options.size_includes_frame ? frame.width : 0));
    const int client_h =
        std::max(1, options.client_height - (options.size_includes_frame ? frame.height : 0));
    CreateWindowExW(0, window_class_name, options.title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                    CW_USEDEFAULT, client_w + frame.width, client_h + frame.height, nullptr,
                    nullptr, instance, this);
    HWND window = p.window;
    if (window == nullptr) {
        // An exception thrown here could not reach the thread that asked for the window, so it is
        // kept for that thread to pick up. The start is still signalled, or a waiting starter
        // would never wake.
        start_error_ = std::make_exception_ptr(std::runtime_error("Cannot create the game window"));
        end_thread();
        signal_started();
        return;
    }
    native_handle_ = reinterpret_cast<std::uintptr_t>(window);
    if (HMENU menu = GetSystemMenu(window, FALSE)) {
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, pause_command, L"Pause application\tEsc");
    }

    static const auto window_dpi = user32_function<DpiOfWindow>("GetDpiForWindow");
    // GetDpiForWindow returns 0 on failure, which the lower bound turns into 96.
    const std::uint32_t own_dpi = window_dpi ? std::max(96u, window_dpi(window)) : 96u;
    // A positive option overrides the DPI that Windows reports for the window.
    const std::uint32_t first_dpi =
        options.dpi > 0 ? static_cast<std::uint32_t>(options.dpi) : own_dpi;
    dpi.store(first_dpi);
    set_window_icons(window, first_dpi);

    const std::optional<MONITORINFO> monitor = nearest_monitor(window);
    std::optional<WindowRect> work_area;
    if (monitor) work_area = to_window_rect(monitor->rcWork);
    const InitialWindowSize size = initial_window_size(options, first_dpi, work_area);
    RECT outer{};
    GetWindowRect(window, &outer);
    // The size can differ from the one created above because the final DPI and the work area are
    // known only now.
    if (size.outer_width != outer.right - outer.left ||
        size.outer_height != outer.bottom - outer.top) {
        LONG x = outer.left, y = outer.top;
        if (options.scale_for_dpi && work_area) {
            // Keeps the window inside the work area. With an area from 0 to 1920 and a width of
            // 800, x = 1500 is pulled back to 1120. For a width of 2000 the right-hand limit would
            // be -80, so it is raised to 0 and the left edge stays on screen.
            x = std::min(std::max(x, static_cast<LONG>(work_area->left)),
                         std::max(static_cast<LONG>(work_area->left),
                                  static_cast<LONG>(work_area->right - size.outer_width)));
            y = std::min(std::max(y, static_cast<LONG>(work_area->top)),
                         std::max(static_cast<LONG>(work_area->top),
                                  static_cast<LONG>(work_area->bottom - size.outer_height)));
        }
        SetWindowPos(window, nullptr, x, y, size.outer_width, size.outer_height, placement_flags);
    }

    // Zero flags leave the ordinary mouse messages coming beside WM_INPUT, and raw input arrives
    // only while the window is in the foreground.
    RAWINPUTDEVICE mouse{1, 2, 0, window};
    // A failure here costs only mouse look; the window goes on without it.
    if (!RegisterRawInputDevices(&mouse, 1, sizeof mouse)) {
        std::fprintf(stderr,
                     "Host window (port-only): no raw mouse input (%lu); mouse look is off\n",
                     static_cast<unsigned long>(GetLastError()));
        std::fflush(stderr);
    }
    RECT client{};
    GetClientRect(window, &client);
    client_width_.store(client.right - client.left);
    client_height_.store(client.bottom - client.top);
    signal_started();

    MSG message;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; the comparison ends the loop for both.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    end_thread();
}

// The pointer must lead to a modifiable WindowMessage, since the answer is written back through
// it. A case that breaks without calling done may have acted on the message, but DefWindowProcW
// still processes it afterwards.
void HostWindow::handle_platform_event(const void* raw) {
    auto& m = *static_cast<WindowMessage*>(const_cast<void*>(raw));
    auto done = [&](LRESULT result) {
        m.result = result;
        m.handled = true;
    };
    switch (m.message) {
        case WM_DESTROY:
            // The cursor clip belongs to the whole desktop rather than to the window, so it has to
            // be lifted before the window goes.
            if (mouse_captured.exchange(false)) ClipCursor(nullptr);
            PostQuitMessage(0);
            done(0);
            break;
        case WM_MOVE:
            update_mouse_capture();
            break;
        case WM_SIZE:
            minimized.store(m.word == SIZE_MINIMIZED);
            // Width and height are packed into one value: 0x02D00500 gives 1280 by 720.
            client_width_.store(LOWORD(m.long_word));
            client_height_.store(HIWORD(m.long_word));
            // Minimising is left out of the count, as it does not change the window's normal
            // place.
            if (m.word != SIZE_MINIMIZED) ++placement_generation;
            update_mouse_capture();
            done(0);
            break;
        case WM_ACTIVATE:
            // The high word is nonzero when the window is minimised, so activating a minimised
            // window does not count as active.
            active.store(LOWORD(m.word) != WA_INACTIVE && HIWORD(m.word) == 0);
            update_mouse_capture();
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            active.store(m.message == WM_SETFOCUS);
            update_mouse_capture();
            done(0);
            break;
        case WM_PAINT:
            // The window is marked as painted without drawing anything, since frames come from the
            // swap chain. Unless it is validated, Windows keeps sending WM_PAINT.
            ValidateRect(m.window, nullptr);
            done(0);
            break;
        case WM_CLOSE:
            // Only raises a flag. Left to DefWindowProcW, the message would destroy the window at
            // once, while the drawing thread may still be using it.
            close_requested.store(true);
            done(0);
            break;
        case WM_ERASEBKGND:
            // A result of 1 claims that the background is erased, so Windows does not paint the
            // class brush over the picture.
            done(1);
            break;
        case WM_SHOWWINDOW:
            // This message comes before the visibility changes, so IsWindowVisible would still
            // give the old answer. Posting delays the check until the change is done.
            PostMessageW(m.window, capture_message, 0, 0);
            break;
        case WM_SETCURSOR:
            // Without this, DefWindowProcW would bring the class cursor back whenever the mouse
            // moves over the client area. Over the frame the default cursors remain.
            if (mouse_captured.load() && LOWORD(m.long_word) == HTCLIENT) {
                SetCursor(nullptr);
                done(1);
            }
            break;
        case WM_INPUT:
            // The message is not marked as handled, because DefWindowProcW does the cleanup for
            // raw input. Packets with absolute positions are skipped, since adding them up as
            // movement would make the view jump. Relative steps accumulate in the two counters.
            if (mouse_captured.load()) {
                RAWINPUT input{};
                UINT size = sizeof input;
                if (GetRawInputData(reinterpret_cast<HRAWINPUT>(m.long_word), RID_INPUT, &input,
                                    &size, sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
                    input.header.dwType == RIM_TYPEMOUSE &&
                    (input.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE) == 0) {
                    mouse_dx_.fetch_add(input.data.mouse.lLastX);
                    mouse_dy_.fetch_add(input.data.mouse.lLastY);
                }
            }
            break;
        case WM_KEYDOWN: {
            const auto key = static_cast<std::uint8_t>(m.word & 0xFF);
            // Bit 30 tells whether the key was already down, so it is set for the repeats of a
            // held key.
            const bool repeat = (m.long_word & (1 << 30)) != 0;
            // The keyboard's sample waits for this word before it reads a
            // new Enter press.
            if (key == VK_RETURN && !repeat) note_enter_word(EnterWord::plain);
            key_down(key, repeat);
            done(0);
            break;
        }
        case WM_SYSKEYDOWN: {
            const auto key = static_cast<std::uint8_t>(m.word & 0xFF);
            // Bit 29 is set while Alt is held. It has to be tested, because F10 sends this message
            // without Alt.
            const bool alt = (m.long_word & (1 << 29)) != 0;
            if (key == VK_SPACE) {
                if (!alt) done(0);  // with Alt the system menu opens
                break;
            }
            const bool repeat = (m.long_word & (1 << 30)) != 0;
            // The keyboard's sample may see this Enter after Alt is let go.
            if (key == VK_RETURN && !repeat)
                note_enter_word(alt ? EnterWord::with_alt : EnterWord::plain);
            system_key_down(key, alt, repeat);
            // DefWindowProcW does not see these keys, so a combination such as Alt+F4, which it
            // would turn into a close command, does only what system_key_down makes of it.
            done(0);
            break;
        }
        // Swallowing these keeps a released Alt from opening the menu, which would stall the game,
        // and stops the beep for Alt combinations that match no menu item.
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            done(0);
            break;
        case WM_SYSCOMMAND:
            // Windows may set the low four bits, so a value of 0x1323 still has to match 0x1320.
            // Other commands fall through and keep their default effect, such as moving or
            // minimising.
            if ((m.word & ~WPARAM{0xF}) == pause_command) {
                apply_pause(!paused.load());
                done(0);
            }
            break;
        case WM_MOUSEWHEEL:
            // The distance is signed, hence the cast: a high word of 0xFF88 is -120, one notch
            // towards the user.
            push_event({1, static_cast<std::int16_t>(HIWORD(m.word))});
            done(0);
            break;
        // Three outcomes: in fullscreen the suggested rectangle is ignored and the window covers
        // its whole monitor again; a shown window takes the suggested rectangle, which keeps its
        // apparent size; a hidden one keeps its size.
        case WM_DPICHANGED: {
            const std::uint32_t new_dpi = HIWORD(m.word);
            const std::uint32_t old_dpi = dpi.exchange(new_dpi);
            set_window_icons(m.window, new_dpi);
            const char* outcome = "kept (hidden)";
            if (fullscreen.load()) {
                if (const auto monitor = nearest_monitor(m.window)) {
                    const RECT& r = monitor->rcMonitor;
                    SetWindowPos(m.window, nullptr, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, placement_flags);
                }
                outcome = "fullscreen kept on its monitor";
            } else if (!hidden.load() && m.long_word != 0) {
                // The rectangle belongs to the system and may be read only while this message is
                // being handled.
                const RECT& r = *reinterpret_cast<const RECT*>(m.long_word);
                SetWindowPos(m.window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             placement_flags);
                outcome = "resized to the suggested rectangle";
            }
            ++placement_generation;
            std::printf("Host window (port-only): DPI %u -> %u, %s\n", old_dpi, new_dpi, outcome);
            std::fflush(stdout);
            update_mouse_capture();
            done(0);
            break;
        }
        case job_message:
            run_pending_jobs();
            done(0);
            break;
        case capture_message:
            update_mouse_capture();
            done(0);
            break;
        default:
            break;
    }
}

// Works out from the current state whether the mouse should be held and then moves to that state,
// so it can be called after any change, however often. It holds the mouse only when all conditions
// are met; losing a single one releases it.
void HostWindow::update_mouse_capture() {
    HWND window = platform_->window;
    if (window == nullptr) return;
    const bool wanted = mouse_look.load() && IsWindowVisible(window) && !hidden.load() &&
                        active.load() && GetForegroundWindow() == window && !minimized.load() &&
                        !IsIconic(window);
    if (wanted) {
        // Clipped every time, so that a moved or resized window keeps the right clip.
        RECT client{};
        GetClientRect(window, &client);
        // Treats the rectangle as its two corner points and turns them into the screen coordinates
        // that ClipCursor expects.
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
        ClipCursor(&client);
        if (!mouse_captured.load()) {
            // The counters are cleared before the flag goes up, so that movement left over from
            // earlier cannot turn the view at the moment of capture.
            mouse_dx_.store(0);
            mouse_dy_.store(0);
            mouse_captured.store(true);
            SetCursor(nullptr);
            std::printf("Host window (port-only): mouse captured (mouse look)\n");
            std::fflush(stdout);
        }
    } else if (mouse_captured.load()) {
        mouse_captured.store(false);
        ClipCursor(nullptr);
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
        mouse_dx_.store(0);
        mouse_dy_.store(0);
        std::printf("Host window (port-only): mouse released\n");
        std::fflush(stdout);
    }
}

// Does nothing when the window is already in the wanted state. The fullscreen flag is not written
// here: the new state goes to finish_fullscreen_switch at the end, and until then the flag still
// describes the old state.
void HostWindow::apply_fullscreen(bool on) {
    Platform& p = *platform_;
    HWND window = p.window;
    if (window == nullptr || fullscreen.load() == on) return;
    const bool visible = IsWindowVisible(window) != FALSE;
    // Has to be read while the flag still holds the old state: on the way in it then comes from
    // the live window, on the way out from the saved placement.
    const WindowRect windowed = windowed_rect();
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (on) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        // This check and the monitor check come before the first change, so a failure leaves both
        // the window and the saved placement untouched.
        if (!GetWindowPlacement(window, &placement)) return;
        const auto monitor = nearest_monitor(window);
        if (!monitor) return;
        p.saved_placement = placement;
        SetWindowLongPtrW(window, GWL_STYLE, style & ~overlapped_bits);
        const RECT& r = monitor->rcMonitor;
        // The whole monitor is covered, taskbar area included, not just the work area.
        // SWP_FRAMECHANGED is needed because Windows keeps the old frame after a style change
        // until told to recalculate it. A hidden window keeps its place in the stacking order and
        // is not activated.
        SetWindowPos(
            window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
            SWP_FRAMECHANGED | SWP_NOOWNERZORDER | (visible ? 0 : SWP_NOZORDER | SWP_NOACTIVATE));
    } else {
        SetWindowLongPtrW(window, GWL_STYLE, style | overlapped_bits);
        WINDOWPLACEMENT placement = p.saved_placement;
        placement.length = sizeof placement;
        // Restoring a placement also applies its show state, so a hidden window must be given
        // SW_HIDE or it would appear. A saved minimised state becomes normal, so that leaving
        // fullscreen does not make the window vanish.
        if (!visible)
            placement.showCmd = SW_HIDE;
        else if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE)
            placement.showCmd = SW_SHOWNORMAL;
        SetWindowPlacement(window, &placement);
        // Moves and sizes nothing; it only makes the restored frame bits take effect.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER |
                         (visible ? 0 : SWP_NOACTIVATE));
    }
    RECT outer{};
    GetWindowRect(window, &outer);
    finish_fullscreen_switch(on, visible,
                             static_cast<std::uint64_t>(GetWindowLongPtrW(window, GWL_STYLE)),
                             to_window_rect(outer), windowed);
}

// In fullscreen only the saved placement changes, and the new rectangle shows once fullscreen
// ends. Placements use workspace coordinates, so with an offset of (0, 48) a screen top of 148 is
// stored as 100; SetWindowPos takes screen coordinates as they are.
void HostWindow::set_windowed_rect(const WindowRect& rect) {
    run_on_window_thread([&] {
        Platform& p = *platform_;
        if (fullscreen.load()) {
            const POINT offset = workspace_offset();
            p.saved_placement.rcNormalPosition =
                RECT{rect.left - offset.x, rect.top - offset.y, rect.right - offset.x,
                     rect.bottom - offset.y};
            return;
        }
        SetWindowPos(p.window, nullptr, rect.left, rect.top, static_cast<int>(rect.width()),
                     static_cast<int>(rect.height()), placement_flags);
    });
}

// Gives the normal rectangle in screen coordinates, even while the window is maximised, minimised
// or fullscreen, by adding the offset that set_windowed_rect takes away. The job writes to a local
// variable, so the method depends on run_on_window_thread returning only once the job is done.
WindowRect HostWindow::windowed_rect() {
    WindowRect out;
    run_on_window_thread([&] {
        Platform& p = *platform_;
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        if (fullscreen.load())
            placement = p.saved_placement;
        else
            GetWindowPlacement(p.window, &placement);
        const POINT offset = workspace_offset();
        const RECT& r = placement.rcNormalPosition;
        out = {static_cast<std::int32_t>(r.left + offset.x),
               static_cast<std::int32_t>(r.top + offset.y),
               static_cast<std::int32_t>(r.right + offset.x),
               static_cast<std::int32_t>(r.bottom + offset.y)};
    });
    return out;
}

// A window set to hidden is never shown. For one already visible, a call without activate changes
// nothing, and one with it brings the window to the foreground.
void HostWindow::show(bool activate) {
    if (hidden.load()) return;
    run_on_window_thread([&] {
        HWND window = platform_->window;
        if (!IsWindowVisible(window))
            ShowWindow(window, activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
        else if (activate)
            SetForegroundWindow(window);
    });
}

bool HostWindow::is_visible() {
    bool visible = false;
    run_on_window_thread([&] { visible = IsWindowVisible(platform_->window) != FALSE; });
    return visible;
}

std::string HostWindow::caption() {
    std::wstring text;
    run_on_window_thread([&] {
        const int length = GetWindowTextLengthW(platform_->window);
        // Makes room for the terminating null that GetWindowTextW writes, then shrinks to the
        // count it returns, which leaves the null out: a title of 5 characters needs 6 and ends as
        // 5.
        text.resize(static_cast<std::size_t>(length) + 1);
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(platform_->window, text.data(), static_cast<int>(text.size()))));
    });
    return narrow_window_text(text);
}

std::wstring HostWindow::pause_menu_text() {
    std::wstring text;
    run_on_window_thread([&] {
        HMENU menu = GetSystemMenu(platform_->window, FALSE);
        if (menu == nullptr) return;
        // Longer item texts are cut to 127 characters plus the null. A missing menu or item gives
        // an empty string.
        wchar_t buffer[128] = {};
        const int length = GetMenuStringW(menu, pause_command, buffer, 128, MF_BYCOMMAND);
        text.assign(buffer, static_cast<std::size_t>(std::max(length, 0)));
    });
    return text;
}

// Sends the key through the real window procedure. The value has bit 29 set for Alt and bit 30
// clear, so the handler takes it as a fresh press with Alt held. Sent from the window's own
// thread, the message is fully handled before SendMessageW returns, so the hotkey setting is put
// back only afterwards.
void HostWindow::simulate_alt_enter() {
    run_on_window_thread([&] {
        const bool previous = hotkeys_enabled.exchange(true);
        std::printf(
            "Host window (port-only test): Alt+Enter (WM_SYSKEYDOWN VK_RETURN, Alt down)\n");
        std::fflush(stdout);
        SendMessageW(platform_->window, WM_SYSKEYDOWN, VK_RETURN, 0x20000001);
        hotkeys_enabled.store(previous);
    });
}

// ---- the Direct3D 11 display device (drawing thread)

namespace {

struct SwapEffect {
    DXGI_SWAP_EFFECT effect;
    const char* name;
};

// Values other than 1 and 2 select flip discard.
SwapEffect swap_effect_of(std::uint8_t option) {
    switch (option) {
        case 1:
            return {DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL, "flip sequential"};
        case 2:
            return {DXGI_SWAP_EFFECT_DISCARD, "blt discard"};
        default:
            return {DXGI_SWAP_EFFECT_FLIP_DISCARD, "flip discard"};
    }
}

[[noreturn]] void no_device() {
    throw std::runtime_error("The game window has no display device");
}

// Hands a reference of our own to a factory that takes one over.
template <class T>
T* add_reference(const ComPtr<T>& object) {
    object->AddRef();
    return object.Get();
}

}  // namespace

void HostWindow::create_direct3d11_device(std::uint32_t width, std::uint32_t height) {
    Platform& p = *platform_;
    // The chosen effect is tried first and the old blt model second, for systems that refuse the
    // flip model.
    const SwapEffect effects[] = {swap_effect_of(swap_effect_),
                                  {DXGI_SWAP_EFFECT_DISCARD, "blt discard"}};
    HRESULT result = E_FAIL;
    bool warp = false;
    SwapEffect used{};
    DXGI_SWAP_CHAIN_DESC desc{};
    for (const SwapEffect& effect : effects) {
        const bool flip = effect.effect != DXGI_SWAP_EFFECT_DISCARD;
        desc = DXGI_SWAP_CHAIN_DESC{};
        desc.BufferDesc.Width = width;
        desc.BufferDesc.Height = height;
        desc.BufferDesc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        desc.SampleDesc.Count = 1;
        desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
        // The flip model needs at least two buffers and allows no multisampling; the blt model
        // manages with one. The waitable flag below is likewise valid only with the flip model.
        desc.BufferCount = flip ? 2 : 1;
        desc.OutputWindow = reinterpret_cast<HWND>(native_handle_);
        desc.Windowed = TRUE;
        desc.SwapEffect = effect.effect;
        desc.Flags =
            flip && waitable_swap_ ? DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT : 0;
        result = gfx::d3d11::create_window_device(desc, &p.chain, &p.d3d_device, &p.context, warp);
        if (SUCCEEDED(result)) {
            used = effect;
            break;
        }
    }
    // Sees the result of the last attempt, so a refused first effect goes unreported when the
    // second one works.
    check_device_hresult(result, "D3D11CreateDeviceAndSwapChain");

    device_description = warp ? "Direct3D 11 WARP" : "Direct3D 11 hardware";
    if (ComPtr<IDXGIDevice1> dxgi1; SUCCEEDED(p.d3d_device.As(&dxgi1)))
        dxgi1->SetMaximumFrameLatency(frame_latency_);
    p.chain_flags = desc.Flags;
    if ((p.chain_flags & DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT) != 0) {
        if (ComPtr<IDXGISwapChain2> chain2; SUCCEEDED(p.chain.As(&chain2))) {
            // A waitable swap chain has its own latency limit and does not follow the one set on
            // the device, so the value is given to both.
            chain2->SetMaximumFrameLatency(frame_latency_);
            p.latency = chain2->GetFrameLatencyWaitableObject();
        }
    }
    swap_chain_description = std::string(used.name) + ", " + std::to_string(desc.BufferCount) +
                             " buffer" + (desc.BufferCount != 1 ? "s" : "") + ", frame latency " +
                             std::to_string(frame_latency_) + (p.latency ? ", waitable" : "");
    ComPtr<IDXGIDevice> dxgi;
    ComPtr<IDXGIAdapter> adapter;
    if (SUCCEEDED(p.d3d_device.As(&dxgi)) && SUCCEEDED(dxgi->GetAdapter(&adapter))) {
        if (DXGI_ADAPTER_DESC adapter_desc{}; SUCCEEDED(adapter->GetDesc(&adapter_desc))) {
            std::string name;
            for (const wchar_t* c = adapter_desc.Description; *c != 0; ++c)
                name += *c < 128 ? static_cast<char>(*c) : '?';
            device_description += " (" + name + ")";
        }
        // The association has to be made through the factory behind this device, reached from its
        // adapter; one created separately would have no effect on this swap chain. It keeps DXGI
        // from acting on Alt+Enter, which the window procedure handles itself.
        if (ComPtr<IDXGIFactory> factory; SUCCEEDED(adapter->GetParent(
                __uuidof(IDXGIFactory), reinterpret_cast<void**>(factory.GetAddressOf())))) {
            factory->MakeWindowAssociation(reinterpret_cast<HWND>(native_handle_),
                                           DXGI_MWA_NO_WINDOW_CHANGES | DXGI_MWA_NO_ALT_ENTER);
        }
    }
    // Reads back the real size, because DXGI takes the client area's size where a width or height
    // of 0 was asked for.
    if (DXGI_SWAP_CHAIN_DESC made{}; SUCCEEDED(p.chain->GetDesc(&made))) {
        back_width_ = made.BufferDesc.Width;
        back_height_ = made.BufferDesc.Height;
    }
    device = gfx::d3d11::make_device(add_reference(p.d3d_device), add_reference(p.context),
                                     device_description);
    swap_chain = gfx::d3d11::make_swap_chain(device, add_reference(p.chain));
    vulkan_ = false;
}

// One remaining piece is enough for true, so a device that was only partly made still counts.
bool HostWindow::direct3d11_active() const {
    const Platform& p = *platform_;
    return p.d3d_device || p.context || p.chain || p.latency != nullptr;
}

// The view and its texture wrapper are made on the first call and kept until
// direct3d11_release_back_buffer. They stay valid from frame to frame, as buffer 0 in Direct3D 11
// stands for whichever buffer is currently drawn to.
std::shared_ptr<gfx::Texture> HostWindow::direct3d11_back_buffer() {
    Platform& p = *platform_;
    if (!p.chain || !p.d3d_device) no_device();
    if (!p.view) {
        ComPtr<ID3D11Texture2D> buffer;
        check_device_hresult(p.chain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                                reinterpret_cast<void**>(buffer.GetAddressOf())),
                             "GetBuffer");
        check_device_hresult(p.d3d_device->CreateRenderTargetView(buffer.Get(), nullptr, &p.view),
                             "CreateRenderTargetView");
        D3D11_TEXTURE2D_DESC desc{};
        buffer->GetDesc(&desc);
        back_width_ = desc.Width;
        back_height_ = desc.Height;
    }
    if (!back_buffer_target_) back_buffer_target_ = gfx::d3d11::window_target_texture(p.view.Get());
    return back_buffer_target_;
}

// To be called before direct3d11_resize: ResizeBuffers fails while a reference to a back buffer
// remains, and a view bound to the context counts as one. So the context is unbound and flushed
// before the wrapper and the view are dropped.
void HostWindow::direct3d11_release_back_buffer() {
    Platform& p = *platform_;
    if (p.context) {
        p.context->OMSetRenderTargets(0, nullptr, nullptr);
        p.context->ClearState();
        p.context->Flush();
    }
    back_buffer_target_.reset();
    p.view.Reset();
}

void HostWindow::direct3d11_resize(std::uint32_t width, std::uint32_t height) {
    Platform& p = *platform_;
    // After the resize the view is still empty; the next direct3d11_back_buffer call makes it and
    // updates the stored size.
    if (!p.chain) no_device();
    // A count of 0 and an unknown format keep the swap chain's own.
    check_device_hresult(
        p.chain->ResizeBuffers(0, width, height, DXGI_FORMAT_UNKNOWN, p.chain_flags),
        "ResizeBuffers");
}

// Returns 0 when the frame was presented, 1 when the window is covered and 2 when the device was
// lost and recreate_device was called. DXGI accepts intervals up to 4, so 7 becomes 4, and 0
// presents without waiting for the vertical blank.
int HostWindow::direct3d11_present(std::uint32_t sync_interval) {
    Platform& p = *platform_;
    if (!p.chain) no_device();
    const auto result = static_cast<HRESULT>(inject_device_loss(
        static_cast<std::int32_t>(p.chain->Present(std::min(sync_interval, 4u), 0)), "Present"));
    // This status is a success code, so it has to be picked out before the general check, which
    // looks for failures.
    if (result == DXGI_STATUS_OCCLUDED) return 1;
    if (is_device_loss_result(result)) {
        // The device's own reason is more precise than Present's result. It can still be S_OK, and
        // then Present's code is kept so that the loss is not recorded as a success.
        HRESULT reason = p.d3d_device ? p.d3d_device->GetDeviceRemovedReason() : result;
        if (reason == S_OK) reason = result;
        removed_reason = static_cast<std::uint32_t>(reason);
        recreate_device("display device lost (reason " + hex8(removed_reason) + ")");
        return 2;
    }
    check_hresult(result, "Present");
    return 0;
}

// 0 is also S_OK, so a missing device and a working one give the same answer.
std::uint32_t HostWindow::direct3d11_removed_reason() {
    Platform& p = *platform_;
    return p.d3d_device ? static_cast<std::uint32_t>(p.d3d_device->GetDeviceRemovedReason()) : 0;
}

// The latency handle goes first, then the context's bindings, the shared wrappers, and this
// object's own references, with the device last. The flush matters because Direct3D 11 puts off
// destroying objects until the context is flushed.
long HostWindow::direct3d11_release() {
    Platform& p = *platform_;
    if (p.latency != nullptr) {
        CloseHandle(p.latency);
        p.latency = nullptr;
    }
    if (p.context) p.context->ClearState();
    back_buffer_target_.reset();
    swap_chain.reset();
    device.reset();
    p.view.Reset();
    p.chain.Reset();
    if (p.context) {
        p.context->Flush();
        p.context.Reset();
    }
    long left = 0;
    // Detaching gives access to the count that Release returns: 0 means the device is gone, more
    // means that something still holds a reference to it.
    if (p.d3d_device) left = static_cast<long>(p.d3d_device.Detach()->Release());
    vulkan_ = false;
    return left;
}

// Copies the back buffer into memory as tightly packed rows of four-byte pixels in blue, green,
// red, alpha order. With a discard swap effect the contents are undefined after Present, so the
// frame has to be read before it is presented. The outputs for width and height are set only once
// the pixels are copied.
void HostWindow::direct3d11_read_back(std::uint32_t& width, std::uint32_t& height,
                                      std::vector<std::uint8_t>& pixels) {
    Platform& p = *platform_;
    if (!p.chain || !p.d3d_device || !p.context) no_device();
    ComPtr<ID3D11Texture2D> buffer;
    check_device_hresult(p.chain->GetBuffer(0, __uuidof(ID3D11Texture2D),
                                            reinterpret_cast<void**>(buffer.GetAddressOf())),
                         "Get window capture buffer");
    D3D11_TEXTURE2D_DESC desc{};
    buffer->GetDesc(&desc);
    // The processor cannot map a back buffer, so the frame goes through a staging texture of the
    // same size and format. Staging textures allow no bind flags, hence the zero below.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.BindFlags = 0;
    desc.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> readback;
    check_device_hresult(p.d3d_device->CreateTexture2D(&desc, nullptr, &readback),
                         "Create window readback");
    p.context->CopyResource(readback.Get(), buffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    // Mapping for reading waits until the graphics card has finished the copy.
    check_device_hresult(p.context->Map(readback.Get(), 0, D3D11_MAP_READ, 0, &mapped),
                         "Read window frame");
    const std::size_t row = std::size_t{desc.Width} * 4;
    pixels.assign(row * desc.Height, 0);
    // Copied row by row because the driver may pad rows: at a width of 1366 a row holds 5464
    // bytes, while RowPitch can be larger.
    for (std::uint32_t y = 0; y < desc.Height; ++y) {
        std::copy_n(
            static_cast<const std::uint8_t*>(mapped.pData) + std::size_t{y} * mapped.RowPitch, row,
            pixels.data() + y * row);
    }
    p.context->Unmap(readback.Get(), 0);
    width = desc.Width;
    height = desc.Height;
}

void HostWindow::direct3d11_clear_bars(const std::vector<AspectBar>& bars) {
    Platform& p = *platform_;
    ComPtr<ID3D11DeviceContext1> context1;
    // ClearView needs the Direct3D 11.1 context; where it is absent the bars are left as they are.
    if (!p.view || !p.context || FAILED(p.context.As(&context1))) return;
    D3D11_RECT rects[2];
    UINT count = 0;
    for (const AspectBar& bar : bars) {
        // The array holds two rectangles, so further bars are ignored. Right and bottom edges are
        // exclusive: a bar at x = 1680 with a width of 240 ends at 1920.
        if (count == 2) break;
        rects[count++] = {static_cast<LONG>(bar.x), static_cast<LONG>(bar.y),
                          static_cast<LONG>(bar.x + bar.width),
                          static_cast<LONG>(bar.y + bar.height)};
    }
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    context1->ClearView(p.view.Get(), black, rects, count);
}

// Returns the milliseconds spent waiting, or 0 at once when the swap chain is not waitable. The
// result does not tell a signal from a timeout, and as the wait is alertable, a queued
// asynchronous call can end it early.
double HostWindow::wait_for_frame_latency(std::uint32_t milliseconds) {
    HANDLE latency = platform_->latency;
    if (latency == nullptr) return 0.0;
    const auto begin = std::chrono::steady_clock::now();
    WaitForSingleObjectEx(latency, milliseconds, TRUE);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

}  // namespace tovik
