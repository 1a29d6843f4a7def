// The pad sources Windows uses, in the order the player's pad is looked for:
// the maker's pads through Win32 HID, then XInput (loaded at run time).

#include "pad_source.h"

namespace tovik::pads {

std::unique_ptr<PadSlots> load_xinput();

PadSources make_platform_pad_sources() {
    std::unique_ptr<PadSlots> xinput = load_xinput();
    PadSources sources;
    sources.push_back(make_hid_pad_source());
    if (xinput) sources.push_back(make_slot_pad_source("XInput", std::move(xinput)));
    return sources;
}

}  // namespace tovik::pads
