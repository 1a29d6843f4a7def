/*
 * Steps the front end's controller handling through scripts of frame:event entries and checks the
 * pad 0 state it reaches and the log lines it returns. Two tests call update_controller, where
 * scripted events or a held key settle the state; the third calls run_simulated_pad_devices, which
 * reads simulated pads through a controller device. A test keeps one object and feeds it rising
 * frame numbers, so later expectations depend on the frames run before them.
 */
#include "frontend_controllers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_device.h"
#include "error_text.h"

namespace frontend_controllers_test {

using tovik::test::error_of;

// Runs both end frames too, with no real key held. The lines of all frames are joined, so only the
// frame number in a line's text tells which frame wrote it.
std::vector<std::string> frames(tovik::FrontendControllers& c, std::int64_t from, std::int64_t to) {
    std::vector<std::string> lines;
    for (std::int64_t f = from; f <= to; ++f)
        for (std::string& line : c.update_controller(f, "", false)) lines.push_back(std::move(line));
    return lines;
}

// rfind from position 0 can match at the start alone, so this is a prefix test and an expected
// line may leave off its tail.
bool has_line(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

TEST(FrontendControllers, SimulatedControllersDrivePadZeroState) {
    tovik::FrontendControllers c(true, "3:+xinput0,6:-xinput0,9:key", "", nullptr, nullptr);
    EXPECT_TRUE(c.simulated_controllers());
    EXPECT_FALSE(c.pad_devices());
    std::vector<std::string> lines = frames(c, 1, 5);
    EXPECT_EQ(c.pad_state(), 6);
    // The pad plugged in at frame 3 leaves the state at 6, so no change is reported up to frame 5.
    EXPECT_FALSE(has_line(lines, "Front end: pad 0 state"));
    EXPECT_TRUE(has_line(lines, "Front end: simulated controllers (port-only test) at front-end frame 3: "));
    lines = frames(c, 6, 8);  // the pad in use goes while prompting is on
    EXPECT_EQ(c.pad_state(), 0);
    EXPECT_TRUE(has_line(lines, "Front end: pad 0 state (0055a4ec) 0 from front-end frame 6"));
    lines = frames(c, 9, 9);  // a key press brings the keyboard in
    EXPECT_EQ(c.pad_state(), 6);
    EXPECT_TRUE(has_line(lines, "Front end: pad 0 state (0055a4ec) 6 from front-end frame 9"));
}

// The scripted key belongs to frame 4 alone. The pad leaves at frame 3 (state 0), the next call is
// for frame 6, and the missed key is not made up for: the state stays 0 until a real key goes down
// at frame 7.
TEST(FrontendControllers, AKeyOnASkippedFrameGivesNoEdge) {
    tovik::FrontendControllers c(true, "2:+xinput0,3:-xinput0,4:key", "", nullptr, nullptr);
    frames(c, 1, 3);
    EXPECT_EQ(c.pad_state(), 0);
    c.update_controller(6, "", false);  // frames 4 and 5 were not run
    EXPECT_EQ(c.pad_state(), 0);
    const std::vector<std::string> lines = c.update_controller(7, "", true);  // a real key goes down
    EXPECT_EQ(c.pad_state(), 6);
    EXPECT_TRUE(has_line(lines, "Front end: pad 0 state (0055a4ec) 6 from front-end frame 7"));
    c.update_controller(8, "", true);  // held: no new edge, nothing changes
    EXPECT_EQ(c.pad_state(), 6);
}

TEST(FrontendControllers, PadDevicesNeedTheControllerDevice) {
    EXPECT_EQ(error_of([] { tovik::FrontendControllers c(true, "", "1:+xinput0", nullptr, nullptr); }),
              "Front end: --frontend-test-pad-devices needs the session's controller device");
    // The controllers get raw pointers to both objects, so these are declared first and outlive
    // them.
    auto pads = tovik::make_simulated_pads();
    auto device = tovik::make_controller_device(pads.get());
    tovik::FrontendControllers c(true, "", "2:+xinput0,2:xinput0=cross,4:-xinput0", pads.get(), device.get());
    EXPECT_TRUE(c.pad_devices());
    std::vector<std::string> all;
    // Frame 3 is the one run without focus. Cross, pressed at frame 2, is still held there because
    // no script entry lets it go.
    for (std::int64_t f = 1; f <= 5; ++f)
        for (std::string& line : c.run_simulated_pad_devices(f, f != 3)) all.push_back(std::move(line));
    EXPECT_TRUE(has_line(all, "Front end: simulated pad devices (port-only test) at front-end frame 2: connected"));
    EXPECT_TRUE(has_line(all, "Front end: controller device (port-only test) at front-end frame 1: reads no controller"));
    EXPECT_TRUE(has_line(all, "Front end: simulated pad devices (port-only test) at front-end frame 4: disconnected"));
    // The same buttons read again once the window loses the focus.
    EXPECT_TRUE(has_line(all, "Front end: controller device (port-only test) at front-end frame 2: reads XInput pad 0 "
                              "[simulated xinput0] held 0x40"));
    EXPECT_TRUE(has_line(all, "Front end: controller device (port-only test) at front-end frame 3: reads XInput pad 0 "
                              "[simulated xinput0] held 0x40 (the window unfocused: not passed on)"));
    EXPECT_TRUE(has_line(all, "Front end: pad 0 state (0055a4ec) 0 from front-end frame 4"));
    EXPECT_EQ(c.pad_state(), 0);
}

}  // namespace frontend_controllers_test
