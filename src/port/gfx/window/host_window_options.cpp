#include "host_window_options.h"

#include <algorithm>

#include "display_settings.h"

namespace tovik {

namespace {
bool contains(const std::vector<std::uint8_t>& keys, std::uint8_t key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}
}  // namespace

HostWindowOptions default_window_settings() {
    return HostWindowOptions{};
}

std::uint32_t clamp_frame_latency(std::int32_t latency) {
    return std::clamp(static_cast<std::uint32_t>(latency), std::uint32_t{1}, std::uint32_t{16});
}

int is_window_hotkey_key(std::uint8_t key, const WindowHotkeys& hotkeys) {
    if (key == pause_break_key || contains(hotkeys.pause, key)) return 1;
    if (contains(hotkeys.fullscreen, key)) return 2;
    if (contains(hotkeys.port_menu, key)) return 3;
    return 0;
}

const char* hotkey_kind_name(int kind) {
    switch (kind) {
        case 1:
            return "pause";
        case 2:
            return "fullscreen";
        case 3:
            return "port_menu";
        default:
            return "none";
    }
}

// One process-wide aspect value: the GUI renderer reads the same one.
void set_aspect_mode(int mode) {
    set_display_aspect(mode);
}
int aspect_mode() {
    return display_aspect();
}

}  // namespace tovik
