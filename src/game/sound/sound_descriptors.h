#pragma once
// Sounds that translated code names by the console address of a static sound
// descriptor rather than by a bank sound name, and the builders of voice-line
// names and messages used by the play-side code and the mission scripts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game_sound_host.h"

namespace tovik {

class GameSoundManager;

struct StaticSoundDescriptor {
    std::uint32_t identifier = 0;  // the descriptor's console address
    std::uint32_t kind = 0;        // the bank: 0 environment, 1 weapons, 2 voices
    std::string_view name;         // the bank sound, at most 15 characters
};

// The 37 descriptors, 0x1a0 bytes apart from 0x4ef0b0.
const std::array<StaticSoundDescriptor, 37>& static_sound_descriptors();

// Raises "Game sound: <id> is not a static sound descriptor" for an identifier
// no row has.
const StaticSoundDescriptor& find_static_sound_descriptor(std::uint32_t identifier);

// A request of the descriptor's kind and name, without owner; the host is not
// asked.
GameSoundRequest static_sound_request(const StaticSoundDescriptor& descriptor);

// "first_second_third", or nothing when first is 0 or negative.
std::optional<std::string> sound_descriptor_name(std::int32_t first, std::int32_t second,
                                                 std::int32_t third);

struct VoiceLineSpeaker {
    std::uint8_t first_flag = 0;
    std::uint8_t second_flag = 0;
    std::uint32_t packed = 0;  // bits 24-30: the speaker's line number
};

// The name with third = 1 without a speaker, the speaker's number when both
// of its flags are set, else 0.
std::optional<std::string> voice_line_name_with_speaker(
    std::int32_t first, std::int32_t second, const std::optional<VoiceLineSpeaker>& speaker);

// A quip play message (kind 1, flags 1) of the name with priority 100, as
// the in-game menus start voice lines.
GameSoundMessage gui_voice_line_message(GameSoundManager& manager, std::string_view name);
// The same with priority 0; a name of 16 or more characters overflows the
// console's copy and is refused first.
GameSoundMessage voice_line_message(GameSoundManager& manager, std::string_view name);

}  // namespace tovik
