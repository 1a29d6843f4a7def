// The pad vibration report of the frame tail: a line for each change of
// port 0's motor word and none while it stays, starting from motors off.

#include <gtest/gtest.h>

#include <sstream>

#include "pad_vibration.h"
#include "pad_vibration_report.h"

namespace pad_vibration_report_test {
namespace {

TEST(PadVibrationReport, EachChangeOfThePortsMotorsPrintsOneLine) {
    struct Case {
        std::uint16_t word;
        const char* line;  // empty: nothing printed
    };
    const Case cases[] = {
        {0x000, ""},  // at rest from the start
        {0x001, "Pad vibration at frame 3: small motor on, large motor 0 (00369920)\n"},
        {0x001, ""},
        {0x191, "Pad vibration at frame 3: small motor on, large motor 200 (00369920)\n"},
        {0x190, "Pad vibration at frame 3: small motor off, large motor 200 (00369920)\n"},
        {0x1FE, "Pad vibration at frame 3: small motor off, large motor 255 (00369920)\n"},
        {0x000, "Pad vibration at frame 3: small motor off, large motor 0 (00369920)\n"},
    };
    tovik::play::PadVibrationReport report;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::ostringstream out;
        report.follow(c.word, 3, out);
        EXPECT_EQ(out.str(), c.line);
    }
}

TEST(PadVibrationReport, AVibrationStartedAndRunOutIsReportedOnAndOff) {
    tovik::PadVibration vibration;
    vibration.set_enabled(1);
    ASSERT_NE(vibration.start(0, 1, 120, -1, 0.5f), 0);
    tovik::play::PadVibrationReport report;
    std::ostringstream out;
    for (std::uint32_t frame = 0; frame < 60; ++frame) {
        vibration.update(1.0f / 60.0f);
        report.follow(vibration.outputs()[0].word, frame, out);
    }
    // One line when it starts and one when it has run out; none between.
    const std::string text = out.str();
    EXPECT_EQ(text.rfind("Pad vibration at frame 0: small motor on, large motor ", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
    EXPECT_NE(text.find("small motor off, large motor 0 (00369920)\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace pad_vibration_report_test
