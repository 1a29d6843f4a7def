/*
 * Gives an empty reason every time, so no test skips for want of a display.
 */
#include "loading_window_display.h"

namespace tovik::loading_port_test {

const std::string& window_skip_reason() {
    static const std::string none;
    return none;
}

}  // namespace tovik::loading_port_test
