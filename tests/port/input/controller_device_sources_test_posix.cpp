// The order in which the controller device asks Linux's pad sources.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "controller_device.h"

namespace controller_device_sources_test_posix {

TEST(ControllerDeviceSources, LinuxAsksHidrawThenSdlsGameControllers) {
    tovik::ControllerDevice device(nullptr);
    EXPECT_EQ(device.source_kinds(),
              (std::vector<std::string_view>{"HID", "SDL2 game controllers"}));
}

}  // namespace controller_device_sources_test_posix
