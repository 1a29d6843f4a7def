#include "host_window_options.h"

#include <algorithm>

#include "display_settings.h"

namespace tovik {

HostWindowOptions default_window_settings() {
    return HostWindowOptions{};
}

std::uint32_t clamp_frame_latency(std::int32_t latency) {
    return std::clamp(static_cast<std::uint32_t>(latency), std::uint32_t{1}, std::uint32_t{16});
}

// One process-wide aspect value: the GUI renderer reads the same one.
void set_aspect_mode(int mode) {
    set_display_aspect(mode);
}

}  // namespace tovik
