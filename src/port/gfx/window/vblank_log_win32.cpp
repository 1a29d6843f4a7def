// The compositor's vertical blanks on Windows: the desktop window manager's
// composition timing, in performance-counter units.

#include <windows.h>
// After windows.h:
#include <dwmapi.h>

#include "pacing_probe.h"

namespace tovik {

namespace {

// False when the call fails, so callers must not read the fields unless this returned true.
bool composition_timing(DWM_TIMING_INFO& info) {
    info = DWM_TIMING_INFO{};
    // The call rejects a structure whose cbSize is not set, so the size goes in after the
    // clearing.
    info.cbSize = sizeof info;
    return DwmGetCompositionTimingInfo(nullptr, &info) == S_OK;
}

}  // namespace

VblankLog::VblankLog() {
    LARGE_INTEGER counts{};
    QueryPerformanceFrequency(&counts);
    frequency = counts.QuadPart;
}

void VblankLog::sample() {
    DWM_TIMING_INFO info;
    if (!composition_timing(info) || info.qpcVBlank == 0 || info.qpcRefreshPeriod == 0) return;
    const auto blank = static_cast<std::int64_t>(info.qpcVBlank);
    // Calls can come faster than the refresh and see the same blank again; skipping it keeps
    // neighbouring samples distinct.
    if (!samples.empty() && samples.back().blank == blank) return;
    samples.push_back({blank, static_cast<std::int64_t>(info.qpcRefreshPeriod)});
}

double compositor_refresh_period() {
    DWM_TIMING_INFO info;
    LARGE_INTEGER counts{};
    if (!composition_timing(info) || info.qpcRefreshPeriod == 0 ||
        !QueryPerformanceFrequency(&counts) || counts.QuadPart <= 0)
        return 0.0;
    // Counts divided by counts a second: a period of 200000 at 10000000 gives 0.02 s.
    return static_cast<double>(info.qpcRefreshPeriod) / static_cast<double>(counts.QuadPart);
}

}  // namespace tovik
