#pragma once
// The script of simulated audio-device events given with
// `--test-audio-device`, e.g. "0:absent, 120:lost, 300:back": the audio
// start-up and the play loop replay them at the given frames.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tovik::audio {

struct TestAudioDeviceEvent {
    static constexpr std::uint32_t kLost = 0;
    static constexpr std::uint32_t kGone = 1;  // lost, and no device until back
    static constexpr std::uint32_t kBack = 2;
    static constexpr std::uint32_t kSwitch = 3;  // the default output changed
    static constexpr std::uint32_t kAbsent = 4;  // no device at start-up

    std::uint64_t frame = 0;
    std::uint32_t kind = 0;

    bool operator==(const TestAudioDeviceEvent&) const = default;
};

// Comma-separated F:word pieces (blanks around a piece ignored, empty pieces
// skipped), frames in non-decreasing order; "absent" only first, at frame 0.
std::vector<TestAudioDeviceEvent> parse_test_audio_device_events(std::string_view text);

}  // namespace tovik::audio

namespace tovik {

// The audio-device test starts without a device: its first event is the
// "absent" one, so the sound output starts with no device open.
bool audio_events_start_absent(const std::vector<audio::TestAudioDeviceEvent>& events);

}  // namespace tovik
