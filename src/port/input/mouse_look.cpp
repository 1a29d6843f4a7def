/*
 * Turns mouse counts into right-stick deflection and parses scripted counts that stand in for a
 * mouse. A stick vector is packed into two bytes by stick_to_bytes, apply_mouse_motion pushes both
 * bytes, and bytes_to_stick unpacks the result. For scripted input, parse_test_mouse turns text
 * into ordered frame ranges once, and test_mouse_motion_at then looks up the counts for a frame.
 * The functions keep no state between calls; bad script text is reported by exceptions.
 */
#include "mouse_look.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

// Halfway between 0 and 255, so no byte is the exact centre: a stick at 0 gives 127.5, which
// rounds to 128 and reads back as about 0.004.
constexpr float kCentre = 127.5f;

std::uint8_t to_byte(float value) {
    // std::round rounds halves away from zero.
    return static_cast<std::uint8_t>(std::round(std::clamp(value, 0.0f, 255.0f)));
}

std::string without_spaces(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::runtime_error bad_motion(std::string_view item) {
    return std::runtime_error("--test-mouse: bad motion '" + std::string(item) +
                              "' (F:dx/dy or F-G:dx/dy)");
}

// True for empty text as well, so callers that need at least one digit check for that themselves.
bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

StickBytes stick_to_bytes(StickVector stick) {
    const float x = std::clamp(stick.x, -1.0f, 1.0f);
    // The sign flips because the stick's y grows upwards while the byte grows downwards: y = 1
    // gives byte 0, y = -1 gives 255.
    const float y = std::clamp(-stick.y, -1.0f, 1.0f);
    const std::uint8_t xb = to_byte(x * kCentre + kCentre);
    const std::uint8_t yb = to_byte(y * kCentre + kCentre);
    return static_cast<StickBytes>(xb | (yb << 8));
}

StickVector bytes_to_stick(StickBytes bytes) {
    return StickVector{(static_cast<float>(bytes & 0xFF) - kCentre) / kCentre,
                       (static_cast<float>(bytes >> 8) - kCentre) / -kCentre};
}

std::uint8_t mouse_look_axis(std::uint8_t byte, std::int32_t motion, float sensitivity) {
    if (motion == 0) return byte;
    const float c = std::clamp(static_cast<float>(motion) * sensitivity / 24.0f, -1.0f, 1.0f);
    float d = static_cast<float>(byte) - kCentre;
    // Bytes 72 to 183 lie within 56 of the centre and count as centred, so a slightly off-centre
    // stick does not shift the mouse push. Beyond that the stick's own deflection is kept and the
    // push adds to it.
    if (std::fabs(d) <= 56.0f) d = 0.0f;
    // With sensitivity 1, 12 counts give c = 0.5 and a push of 92.75, so a centred stick lands on
    // 220. At 24 counts c reaches 1 and the push of 127.5 takes it to 255; more counts change
    // nothing.
    const float push = 58.0f + 69.5f * std::fabs(c);
    return to_byte(d + kCentre + (c < 0.0f ? -push : push));
}

StickBytes apply_mouse_motion(StickBytes bytes, std::int32_t dx, std::int32_t dy,
                              const MouseSettings& mouse) {
    if (!mouse.look) return bytes;
    // Negated in 64 bits: the most negative count has no 32-bit opposite.
    const std::int64_t y_motion = mouse.invert_y ? -std::int64_t{dy} : std::int64_t{dy};
    const std::int32_t y_count =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(y_motion, INT32_MIN, INT32_MAX));
    const std::uint8_t x =
        mouse_look_axis(static_cast<std::uint8_t>(bytes & 0xFF), dx, mouse.sensitivity);
    const std::uint8_t y =
        mouse_look_axis(static_cast<std::uint8_t>(bytes >> 8), y_count, mouse.sensitivity);
    return static_cast<StickBytes>(x | (y << 8));
}

std::uint64_t parse_test_mouse_frame(std::string_view number, std::string_view item) {
    // The digit check comes before stoull, which would itself accept leading blanks and a sign,
    // and would wrap "-1" to a huge frame number.
    if (number.empty() || !all_digits(number)) {
        throw std::runtime_error("--test-mouse: bad frame in '" + std::string(item) +
                                 "' (F:dx/dy or F-G:dx/dy)");
    }
    try {
        return std::stoull(std::string(number));
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoull argument out of range");
    }
}

std::int32_t parse_test_mouse_motion(std::string_view number, std::string_view item) {
    const std::string_view digits = number.starts_with('-') ? number.substr(1) : number;
    // A lone "-" passes this test, since the digits after it are empty; stoi then rejects it and
    // the invalid_argument handler below reports it.
    if (number.empty() || !all_digits(digits)) throw bad_motion(item);
    try {
        return std::stoi(std::string(number));
    } catch (const std::out_of_range&) {
        throw std::out_of_range("stoi argument out of range");
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("invalid stoi argument");
    }
}

std::vector<TestMouseMotion> parse_test_mouse(std::string_view text) {
    std::vector<TestMouseMotion> script;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without another comma the item runs to the end of the text; start then becomes size + 1,
        // which ends the loop.
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string item = without_spaces(text.substr(start, comma - start));
        start = comma + 1;
        // Blank items are skipped, so a trailing or doubled comma is accepted.
        if (item.empty()) continue;
        const std::size_t colon = item.find(':');
        const std::size_t slash =
            colon == std::string::npos ? std::string::npos : item.find('/', colon + 1);
        if (slash == std::string::npos) throw bad_motion(item);
        const std::string_view frames = std::string_view(item).substr(0, colon);
        // The dash is looked for in the frame part alone, so the minus of a negative dx is not
        // taken for a range: "5:-3/2" is the single frame 5.
        const std::size_t dash = frames.find('-');
        TestMouseMotion motion;
        motion.first_frame = parse_test_mouse_frame(frames.substr(0, dash), item);
        motion.last_frame = dash == std::string_view::npos
                                ? motion.first_frame
                                : parse_test_mouse_frame(frames.substr(dash + 1), item);
        motion.dx = parse_test_mouse_motion(
            std::string_view(item).substr(colon + 1, slash - colon - 1), item);
        motion.dy = parse_test_mouse_motion(std::string_view(item).substr(slash + 1), item);
        if (motion.last_frame < motion.first_frame) {
            throw std::runtime_error("--test-mouse: empty frame range in '" + item + "'");
        }
        // Comparing with the last entry is enough to keep all ranges ascending and disjoint.
        // "10-20:1/0,20:2/0" is refused because frame 20 would belong to both.
        if (!script.empty() && script.back().last_frame >= motion.first_frame) {
            throw std::runtime_error("--test-mouse: frames out of order at '" + item + "'");
        }
        script.push_back(motion);
    }
    return script;
}

std::pair<std::int32_t, std::int32_t> test_mouse_motion_at(
    const std::vector<TestMouseMotion>& script, std::uint64_t frame) {
    for (const TestMouseMotion& m : script) {
        if (frame >= m.first_frame && frame <= m.last_frame) return {m.dx, m.dy};
    }
    return {0, 0};
}

}  // namespace tovik
