#pragma once
// The display the loading window tests open their game window on: an Xvfb
// of the test's own where no X server is set (Linux), the desktop elsewhere.

#include <string>

namespace tovik::loading_port_test {

// Empty when a window can be opened; else why the window tests skip.
const std::string& window_skip_reason();

}  // namespace tovik::loading_port_test
