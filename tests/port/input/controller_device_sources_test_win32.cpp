// The order in which the controller device asks Windows's pad sources.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "controller_device.h"

namespace controller_device_sources_test_win32 {

TEST(ControllerDeviceSources, WindowsAsksHidThenXInput) {
    tovik::ControllerDevice device(nullptr);
    EXPECT_EQ(device.source_kinds(), (std::vector<std::string_view>{"HID", "XInput"}));
}

}  // namespace controller_device_sources_test_win32
