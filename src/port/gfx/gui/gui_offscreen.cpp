/*
 * Builds a GuiRenderer of the given size on the offscreen device and clears its resettable flag
 * before returning it.
 */
#include "gui_offscreen.h"

#include "renderer_choice.h"

namespace tovik {

std::unique_ptr<GuiRenderer> create_offscreen(std::uint32_t width, std::uint32_t height) {
    auto renderer =
        std::make_unique<GuiRenderer>(gfx::offscreen_device("Create GUI device"), width, height);
    renderer->resettable = false;
    return renderer;
}

}  // namespace tovik
