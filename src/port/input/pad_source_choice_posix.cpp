// The pad sources other platforms use, in the order the player's pad is
// looked for: the maker's pads through hidraw, then SDL2's game controllers.

#include "pad_source.h"

namespace tovik::pads {

std::unique_ptr<PadSlots> open_sdl_game_controllers();

PadSources make_platform_pad_sources() {
    // SDL is told to leave the maker's pads alone before the HID source opens them.
    std::unique_ptr<PadSlots> controllers = open_sdl_game_controllers();
    PadSources sources;
    sources.push_back(make_hid_pad_source());
    if (controllers) {
        sources.push_back(make_slot_pad_source("SDL2 game controllers", std::move(controllers)));
    }
    return sources;
}

}  // namespace tovik::pads
