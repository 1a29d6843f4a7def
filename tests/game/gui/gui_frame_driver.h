#pragma once
// Runs whole GUI frames as the front end does: the roots queued for release
// are destroyed, port 0's buttons go to the pad input with the running tick
// count, then the runtime updates.

#include <cstdint>

#include "gui_runtime.h"

namespace tovik::test {

class GuiFrameDriver {
public:
    explicit GuiFrameDriver(gui::GuiRuntime& runtime) : runtime_(runtime) {}

    // One frame at `ms` milliseconds of the host's clock with port 0's
    // buttons held as given.
    void frame_at(std::uint32_t ms, std::uint32_t buttons, float seconds = 1.0f / 60.0f) {
        // 576,000 ticks a second; half a millisecond more, so that the
        // clock's truncating divisions read whole milliseconds back.
        const std::uint64_t ticks = std::uint64_t{ms} * 576 + 288;
        runtime_.destroy_roots();
        gui::GuiPadInput input;
        input.buttons[0] = buttons;
        input.previous_buttons[0] = previous_;
        input.ticks_low = static_cast<std::uint32_t>(ticks & 0xFFFF);
        input.ticks_high =
            static_cast<std::int64_t>(static_cast<double>(ticks & ~std::uint64_t{0xFFFF}) / 5.76);
        runtime_.pad_input(input);
        previous_ = buttons;
        runtime_.update(seconds);
    }

private:
    gui::GuiRuntime& runtime_;
    std::uint32_t previous_ = 0;
};

}  // namespace tovik::test
