#pragma once
// Mouse look: mouse motion moves the pad's right stick. The stick is turned
// into the pad's two stick bytes, each byte is pushed by the frame's motion,
// and the bytes are turned back. "--test-mouse" scripts motion by frame
// number so mouse look runs without a mouse.

#include <cstdint>
#include <string_view>
#include <vector>

#include "port_settings.h"

namespace tovik {

// Low byte x (0 full left, 255 full right), high byte y (0 full up, 255 full
// down); the centre lies at 127.5.
using StickBytes = std::uint16_t;

struct StickVector {
    float x = 0.0f;  // positive to the right
    float y = 0.0f;  // positive up
    bool operator==(const StickVector&) const = default;
};

struct TestMouseMotion {
    std::uint64_t first_frame = 0;
    std::uint64_t last_frame = 0;  // inclusive
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    bool operator==(const TestMouseMotion&) const = default;
};

StickBytes stick_to_bytes(StickVector stick);
// x = (x byte - 127.5) / 127.5, y = (y byte - 127.5) / -127.5.
StickVector bytes_to_stick(StickBytes bytes);

// One stick byte pushed by a mouse count: no motion keeps the byte; else the
// motion past a dead zone of 56 around the centre, by 58 plus up to 69.5.
std::uint8_t mouse_look_axis(std::uint8_t byte, std::int32_t motion, float sensitivity);
// One frame's motion on the stick bytes; unchanged with look off.
StickBytes apply_mouse_motion(StickBytes bytes, std::int32_t dx, std::int32_t dy,
                              const MouseSettings& mouse);

// "F:dx/dy" or "F-G:dx/dy" items separated by commas, in frame order.
std::vector<TestMouseMotion> parse_test_mouse(std::string_view text);
// One frame number of the item (decimal digits only).
std::uint64_t parse_test_mouse_frame(std::string_view number, std::string_view item);
// One motion count of the item (digits, a leading "-" allowed).
std::int32_t parse_test_mouse_motion(std::string_view number, std::string_view item);
// The scripted motion of one frame: the entry whose range holds it, else 0/0.
std::pair<std::int32_t, std::int32_t> test_mouse_motion_at(
    const std::vector<TestMouseMotion>& script, std::uint64_t frame);

}  // namespace tovik
