// Mouse look: the stick bytes, one frame's motion under the mouse settings,
// and the "--test-mouse" grammar with its exact errors.

#include "mouse_look.h"
#include "error_text.h"

#include <gtest/gtest.h>

namespace tovik::mouse_look_test {

using test::error_of;

TEST(MouseLook, StickBytesBothWays) {
    struct Case {
        float x, y;
        StickBytes bytes;
    };
    // The low byte is x and the high byte y, which runs downwards, so {1, 1} is 0x00FF. Each is
    // 127.5 plus or minus 127.5 times the value, rounded: x 0.5 gives 191.25, 0xBF, and y 0.25
    // gives 95.6, 0x60. Values past 1 are clamped.
    const Case cases[] = {
        {0.0f, 0.0f, 0x8080},  {1.0f, 1.0f, 0x00FF}, {-1.0f, -1.0f, 0xFF00},
        {3.0f, -7.0f, 0xFFFF}, {0.5f, 0.0f, 0x80BF}, {-0.0f, 0.25f, 0x6080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(stick_to_bytes({c.x, c.y}), c.bytes);
    }
    EXPECT_EQ(bytes_to_stick(0x00FF), (StickVector{1.0f, 1.0f}));
    EXPECT_EQ(bytes_to_stick(0xFF00), (StickVector{-1.0f, -1.0f}));
    // No byte is the exact middle, 127.5, so 0x80 decodes half a step off it, with y's sign
    // turned.
    const StickVector centre = bytes_to_stick(0x8080);
    EXPECT_FLOAT_EQ(centre.x, 0.5f / 127.5f);
    EXPECT_FLOAT_EQ(centre.y, -0.5f / 127.5f);
}

TEST(MouseLook, AxisAndFrameMotion) {
    struct Case {
        std::uint8_t byte;
        std::int32_t motion;
        float sensitivity;
        std::uint8_t result;
    };
    // Motion adds 58 in its own direction plus 69.5 / 24 per count and unit of sensitivity. 0x80
    // counts as 127.5, so one count each way gives 186 and 69. The two extreme motions must clamp,
    // not wrap.
    const Case cases[] = {
        {0x80, 0, 20.0f, 0x80},  // no motion keeps the byte
        {0x00, 0, 1.0f, 0x00},
        {0x80, 1, 0.05f, 186},  // 127.5 + 58 + 69.5 * 0.05/24
        {0x80, -1, 0.05f, 69},
        {0x80, 1, 20.0f, 243},  // 127.5 + 58 + 69.5 * 20/24
        {0x80, 2, 20.0f, 255},  // clamped to a full push
        {0x80, -2, 20.0f, 0},
        {0xFF, -24, 1.0f, 128},  // outside the dead zone the offset stays: 255 - 127.5 rounds up
        {0xB7, 0x7FFFFFFF, 20.0f, 255},
        {0x00, INT32_MIN, 20.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.byte) + " " + std::to_string(c.motion) + " " +
                     std::to_string(c.sensitivity));
        EXPECT_EQ(mouse_look_axis(c.byte, c.motion, c.sensitivity), c.result);
    }

    const MouseSettings look{true, 1.0f, false};
    const MouseSettings off{false, 1.0f, false};
    const MouseSettings inverted{true, 1.0f, true};
    // With mouse look off the stick bytes pass through untouched, however large the motion.
    EXPECT_EQ(apply_mouse_motion(0x1234, 500, -500, off), 0x1234);
    const StickBytes down = apply_mouse_motion(0x8080, 0, 12, look);
    const StickBytes up = apply_mouse_motion(0x8080, 0, 12, inverted);
    EXPECT_EQ(down & 0xFF, 0x80);
    EXPECT_GT(down >> 8, 0x80);
    EXPECT_LT(up >> 8, 0x80);
    // 24 counts at sensitivity 1 are exactly a full push: 127.5 + 58 + 69.5 = 255.
    EXPECT_EQ(apply_mouse_motion(0x8080, 24, 0, look), 0x80FF);
    // INT32_MIN has no positive counterpart in 32 bits, so inverting it in that type would
    // overflow; the result must be a full push down.
    EXPECT_EQ(apply_mouse_motion(0x8080, 0, INT32_MIN, inverted) >> 8, 0xFF);
}

TEST(MouseLook, TestMouseScripts) {
    EXPECT_TRUE(parse_test_mouse("").empty());
    EXPECT_EQ(parse_test_mouse("10:5/0"), (std::vector<TestMouseMotion>{{10, 10, 5, 0}}));
    const auto two = parse_test_mouse(" 10-19:0/-3 ,, 20:1/1,");
    // Both ends of a range belong to it, and a single frame is stored as a range of one.
    EXPECT_EQ(two, (std::vector<TestMouseMotion>{{10, 19, 0, -3}, {20, 20, 1, 1}}));
    EXPECT_EQ(test_mouse_motion_at(two, 9), std::make_pair(0, 0));
    EXPECT_EQ(test_mouse_motion_at(two, 19), std::make_pair(0, -3));
    EXPECT_EQ(test_mouse_motion_at(two, 20), std::make_pair(1, 1));
    EXPECT_EQ(test_mouse_motion_at(two, 21), std::make_pair(0, 0));

    struct Case {
        const char* text;
        const char* error;
    };
    // Spaces around an entry are trimmed but a tab is not. A frame may belong to one entry only,
    // so 15 after 10-19 is refused, as is a second 10. A lone minus passes the shape check and
    // fails in std::stoi, whose message comes through; 2147483648 is one past the largest int.
    const Case cases[] = {
        {"10-19:0/1,15:1/1", "--test-mouse: frames out of order at '15:1/1'"},
        {"10:0/1,10:1/1", "--test-mouse: frames out of order at '10:1/1'"},
        {"20-10:1/1", "--test-mouse: empty frame range in '20-10:1/1'"},
        {"10:5", "--test-mouse: bad motion '10:5' (F:dx/dy or F-G:dx/dy)"},
        {" 10/5 ", "--test-mouse: bad motion '10/5' (F:dx/dy or F-G:dx/dy)"},
        {"10:1-2/0", "--test-mouse: bad motion '10:1-2/0' (F:dx/dy or F-G:dx/dy)"},
        {"10:1/", "--test-mouse: bad motion '10:1/' (F:dx/dy or F-G:dx/dy)"},
        {"10:+1/0", "--test-mouse: bad motion '10:+1/0' (F:dx/dy or F-G:dx/dy)"},
        {"\t10:1/0", "--test-mouse: bad frame in '\t10:1/0' (F:dx/dy or F-G:dx/dy)"},
        {"a:1/1", "--test-mouse: bad frame in 'a:1/1' (F:dx/dy or F-G:dx/dy)"},
        {"1-b:1/1", "--test-mouse: bad frame in '1-b:1/1' (F:dx/dy or F-G:dx/dy)"},
        {"1-:1/1", "--test-mouse: bad frame in '1-:1/1' (F:dx/dy or F-G:dx/dy)"},
        {":1/1", "--test-mouse: bad frame in ':1/1' (F:dx/dy or F-G:dx/dy)"},
        {"10:-/0", "invalid stoi argument"},
        {"10:2147483648/0", "stoi argument out of range"},
        {"99999999999999999999:1/1", "stoull argument out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(error_of([&] { parse_test_mouse(c.text); }), c.error);
    }
    // The limits of a 32-bit int themselves are accepted.
    EXPECT_EQ(parse_test_mouse("1:-2147483648/2147483647"),
              (std::vector<TestMouseMotion>{{1, 1, INT32_MIN, INT32_MAX}}));
}

}  // namespace tovik::mouse_look_test
