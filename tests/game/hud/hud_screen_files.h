#pragma once
// The HUD's interface-element screens written by make_hud_screens.py:
// "IARCADEN", "IAMAP", and copies named "IARCADEN_NO_<node>" (or
// "IAMAP_NO_<node>") that each lack one node.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::test {

struct HudScreenFile {
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

extern const HudScreenFile kHudScreenFiles[];
extern const std::size_t kHudScreenFileCount;

inline std::vector<std::uint8_t> hud_screen_file(const std::string& name) {
    for (std::size_t i = 0; i < kHudScreenFileCount; ++i) {
        if (name == kHudScreenFiles[i].name)
            return {kHudScreenFiles[i].data, kHudScreenFiles[i].data + kHudScreenFiles[i].size};
    }
    throw std::runtime_error("no HUD screen fixture " + name);
}

}  // namespace tovik::test
