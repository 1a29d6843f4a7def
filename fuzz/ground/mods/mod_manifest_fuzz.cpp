// The manifest parser over any bytes: a refusal is a "manifest ..." message,
// and an accepted manifest keeps only paths inside the mod.

#include "mod_manifest.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::mods::Manifest manifest;
    try {
        manifest = tovik::mods::parse_manifest(std::span<const std::uint8_t>(data, size));
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 9) != "manifest ") {
            __builtin_trap();
        }
        return 0;
    }
    if (manifest.name.empty() || manifest.audio_volume < 0 || manifest.audio_volume > 400) {
        __builtin_trap();
    }
    for (const auto& [target, file] : manifest.audio_overrides) {
        if (!tovik::mods::is_path_inside_mod(file)) {
            __builtin_trap();
        }
    }
    for (const auto& path : manifest.data_overrides) {
        if (!tovik::mods::is_path_inside_mod(path)) {
            __builtin_trap();
        }
    }
    return 0;
}
