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
namespace gui {
struct OptionsRecord;
}
}  // namespace tovik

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

// Where the options at a level start come from: --options-gamma, the front
// end's record when the level came from the front end, and whether the
// in-level GUI overlay keeps its own copy of the record.
struct LevelStartOptionSources {
    std::optional<float> options_gamma;
    const gui::OptionsRecord* front_end = nullptr;
    bool overlay = false;
};

// The record in force: the overlay's copy (the front end's record, or the
// defaults, with --options-gamma as its brightness) when there is an
// overlay, else the front end's record as it is, else the defaults with
// --options-gamma as their brightness.
GameOptionsRecord level_start_options(const LevelStartOptionSources& sources);

// Sets the player's option bytes from the record in force, with a front end
// prints "Options at level start: player +174 / +175 / +176 = ...", then the
// brightness line: "Brightness (00168c34): options +1c B -> video +1d0 V
// (...)". The video value, which the brightness draw uses.
std::uint8_t apply_level_start_options(SoloActorSimulation& player, const LevelStartOptionSources& sources,
                                       std::ostream& out);

}  // namespace tovik::play
