// The settings reader over any bytes. A refused text fails with a message
// starting "port settings: "; an accepted one reads back the same after the
// program rewrites it, and every getter either answers or fails cleanly.

#include "port_settings.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

template <typename Fn>
void getter(Fn&& fn) {
    try {
        (void)fn();
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tovik::PortSettings settings;
    try {
        settings = tovik::parse_port_settings(text);
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 15) != "port settings: ") {
            __builtin_trap();
        }
        return 0;
    }
    const std::string rewritten = tovik::rewrite_port_settings_text(text, settings);
    if (tovik::parse_port_settings(rewritten) != settings) {
        __builtin_trap();
    }
    getter([&] { return settings.coop_partners(); });
    getter([&] { return settings.mod_switches(); });
    getter([&] { return settings.mod_volumes(); });
    getter([&] { return settings.mods_texture_cap(); });
    getter([&] { return settings.online_server(); });
    getter([&] { return settings.online_game_port(); });
    getter([&] { return settings.mouse_settings(); });
    getter([&] { return settings.play_as(); });
    getter([&] { return settings.window_units(); });
    return 0;
}
