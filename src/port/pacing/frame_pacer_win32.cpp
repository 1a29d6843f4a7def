// The pacer's timer, the process CPU time and the display refresh on Windows.

#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "frame_pacer.h"

namespace tovik {

namespace {
// Older SDK headers lack the flag; the value is the system's.
constexpr DWORD high_resolution_timer = 0x00000002;
}  // namespace

WaitableTimer::WaitableTimer() {
    handle = CreateWaitableTimerExW(nullptr, nullptr, high_resolution_timer, TIMER_ALL_ACCESS);
    high_resolution = handle != nullptr;
    if (handle == nullptr) handle = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
}

WaitableTimer::~WaitableTimer() {
    if (handle != nullptr) CloseHandle(static_cast<HANDLE>(handle));
}

void WaitableTimer::sleep(double seconds) {
    if (!(seconds > 0)) return;
    if (handle != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(std::ceil(seconds * 10'000'000.0));
        if (SetWaitableTimer(static_cast<HANDLE>(handle), &due, 0, nullptr, nullptr, FALSE)) {
            WaitForSingleObject(static_cast<HANDLE>(handle), INFINITE);
            return;
        }
    }
    Sleep(static_cast<DWORD>(std::ceil(seconds * 1000.0)));
}

namespace {
// Kernel plus user time, given in 100 ns units, in seconds.
double cpu_seconds_of(const FILETIME& kernel, const FILETIME& user) {
    auto ticks = [](const FILETIME& t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime);
    };
    return (ticks(kernel) + ticks(user)) * 1e-7;
}
}  // namespace

double process_cpu_seconds() {
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) return 0.0;
    return cpu_seconds_of(kernel, user);
}

// The system charges a thread's time at its clock ticks, so a phase shorter
// than a tick reads a whole tick or nothing: right over a run, not a frame.
double thread_cpu_seconds() {
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return 0.0;
    return cpu_seconds_of(kernel, user);
}

namespace {

// The precise refresh of the display-configuration path whose source is the
// named GDI device; 0 when none can be read.
double display_config_refresh_hz(const wchar_t* device_name) {
    UINT32 path_count = 0, mode_count = 0;
    if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) !=
        ERROR_SUCCESS)
        return 0.0;
    std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
    std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count,
                           modes.data(), nullptr) != ERROR_SUCCESS)
        return 0.0;
    for (UINT32 i = 0; i < path_count; ++i) {
        DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
        source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
        source.header.size = sizeof source;
        source.header.adapterId = paths[i].sourceInfo.adapterId;
        source.header.id = paths[i].sourceInfo.id;
        if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) return 0.0;
        if (std::wcscmp(source.viewGdiDeviceName, device_name) != 0) continue;
        const DISPLAYCONFIG_RATIONAL& rate = paths[i].targetInfo.refreshRate;
        if (rate.Numerator == 0 || rate.Denominator == 0) continue;
        return static_cast<double>(rate.Numerator) / rate.Denominator;
    }
    return 0.0;
}

}  // namespace

double display_refresh_hz(std::uintptr_t native_window) {
    HMONITOR monitor =
        MonitorFromWindow(reinterpret_cast<HWND>(native_window), MONITOR_DEFAULTTONEAREST);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) return 0.0;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsW(info.szDevice, ENUM_CURRENT_SETTINGS, &mode) ||
        mode.dmDisplayFrequency <= 1)
        return 0.0;
    const double whole = mode.dmDisplayFrequency;
    const double precise = display_config_refresh_hz(info.szDevice);
    return precise > 0 && std::fabs(precise - whole) <= 1.0 ? precise : whole;
}

}  // namespace tovik
