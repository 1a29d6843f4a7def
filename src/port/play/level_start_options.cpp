/*
 * Puts the default option record into force at a level's start, with only the brightness open to
 * an override, and hands back the video value for the caller to use in drawing.
 */
#include "level_start_options.h"

#include <ostream>

#include "solo_actor_simulation.h"

namespace tovik::play {

std::uint8_t video_brightness(float brightness) {
    // A brightness of 1 gives 191 and 0.5 gives 95. The mask wraps values above the range: 2 gives
    // 382, which becomes 126.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(brightness * 191.25f) & 0xFF);
}

std::uint8_t apply_level_start_options(SoloActorSimulation& player, std::optional<float> options_gamma,
                                       std::ostream& out) {
    GameOptionsRecord options;
    if (options_gamma) options.brightness = *options_gamma;
    player.set_indexed_byte(0x174, options.player_174);
    player.set_indexed_byte(0x175, options.player_175);
    player.set_indexed_byte(0x176, options.player_176);
    const std::uint8_t video = video_brightness(options.brightness);
    out << "Brightness (00168c34): options +1c " << options.brightness << " -> video +1d0 "
        << static_cast<unsigned>(video)
        << (options_gamma ? " (--options-gamma, port testing convenience)" : " (0045a7a0 default)") << "\n";
    return video;
}

}  // namespace tovik::play
