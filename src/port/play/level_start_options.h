#pragma once
// The game options in force as a level's play begins: the console's 36-byte
// options block (the front end keeps one in its profile), of which the level
// start reads the player's three option bytes, the pad vibration switch and
// the brightness.

#include <cstdint>
#include <iosfwd>
#include <optional>

namespace tovik {
class SoloActorSimulation;
}

namespace tovik::play {

// The fields of the block the level start reads, with their defaults.
struct GameOptionsRecord {
    std::uint8_t player_174 = 0;  // +4
    std::uint8_t vibration = 1;   // +5
    std::uint8_t player_175 = 1;  // +6
    std::uint8_t player_176 = 0;  // +7
    float brightness = 0.0f;      // +1c, 0 to 1
};

// The video brightness value of a brightness: times 191.25, truncated, low
// 8 bits.
std::uint8_t video_brightness(float brightness);

// Sets the player's option bytes from the record in force (the default one,
// with --options-gamma as its brightness) and prints the brightness line:
// "Brightness (00168c34): options +1c B -> video +1d0 V (...)". The video
// value, which the brightness draw uses.
std::uint8_t apply_level_start_options(SoloActorSimulation& player, std::optional<float> options_gamma,
                                       std::ostream& out);

}  // namespace tovik::play
