/*
 * Supplies default window options and bounds the frame latency, keeping no state.
 */
#include "host_window_options.h"

#include <algorithm>

namespace tovik {

HostWindowOptions default_window_settings() {
    return HostWindowOptions{};
}

std::uint32_t clamp_frame_latency(std::int32_t latency) {
    // Casting before clamping turns -1 into 4294967295, hence 16; clamping first would give 1.
    return std::clamp(static_cast<std::uint32_t>(latency), std::uint32_t{1}, std::uint32_t{16});
}

}  // namespace tovik
