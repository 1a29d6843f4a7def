/*
 * Turns the text of an audio-event script into a list of frame and kind pairs, checking it on the
 * way. One pass cuts the text at commas, validates each piece and appends it, so the order rules
 * are tested against the events already accepted. The first bad piece throws, and the caller gets
 * no partial list. A separate query then tells whether a parsed list opens with the absent event.
 */
#include "audio_test_events.h"

#include <array>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovik::audio {

namespace {

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

[[noreturn]] void bad_event(std::string_view piece) {
    throw std::runtime_error("--test-audio-device: bad event '" + std::string(piece) +
                             "' (F:lost|gone|back|switch, 0:absent first)");
}

// Expects at least one character and digits only; the parser below checks both before calling.
std::uint64_t parse_frame(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because value * 10 + digit would wrap silently. At
        // 1844674407370955161 a final 5 still fits and gives the 64-bit maximum, while a 6 throws.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            throw std::out_of_range("stoull argument out of range");
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::vector<TestAudioDeviceEvent> parse_test_audio_device_events(std::string_view text) {
    // A word's index here is stored as the event's kind, so the order must match the constants
    // kLost to kAbsent.
    static constexpr std::array<std::string_view, 5> kWords = {"lost", "gone", "back", "switch",
                                                               "absent"};
    std::vector<TestAudioDeviceEvent> events;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view piece = trim_blanks(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (piece.empty()) {
            continue;
        }
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            bad_event(piece);
        }
        const std::string_view digits = piece.substr(0, colon);
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                bad_event(piece);
            }
        }
        const std::uint64_t frame = parse_frame(digits);
        // Blanks beside the colon are not trimmed: "120: lost" gives the word " lost", which
        // matches nothing and is rejected.
        const std::string_view word = piece.substr(colon + 1);
        std::uint32_t kind = 0;
        while (kind < kWords.size() && kWords[kind] != word) {
            ++kind;
        }
        if (kind == kWords.size()) {
            bad_event(piece);
        }
        if (kind == TestAudioDeviceEvent::kAbsent && (!events.empty() || frame != 0)) {
            bad_event(piece);
        }
        // Equal frames pass, so several events can share one frame.
        if (!events.empty() && frame < events.back().frame) {
            throw std::runtime_error("--test-audio-device: frames out of order at '" +
                                     std::string(piece) + "'");
        }
        events.push_back({frame, kind});
    }
    return events;
}

}  // namespace tovik::audio

namespace tovik {

bool audio_events_start_absent(const std::vector<audio::TestAudioDeviceEvent>& events) {
    return !events.empty() && events.front().kind == audio::TestAudioDeviceEvent::kAbsent;
}

}  // namespace tovik
