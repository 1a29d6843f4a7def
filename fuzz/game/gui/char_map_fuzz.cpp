// The character-code map reader over a file the fuzzer writes whole, then a
// lookup of every code of the first pages.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "gui_char_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        tovik::gui::GuiCharMap map;
        map.loaded = tovik::gui::load_char_map(map, std::span(data, size), true);
        for (std::uint32_t code = 0; code < 0x400; ++code)
            (void)tovik::gui::char_map_lookup(map, static_cast<std::uint16_t>(code));
    } catch (const std::exception&) {
    }
    return 0;
}
