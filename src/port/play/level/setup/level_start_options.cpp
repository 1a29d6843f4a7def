/*
 * Settles the options a level begins with and hands them to the player and to the brightness draw.
 * One function picks the record from the front end, the defaults and the gamma option; the other
 * calls it, writes three bytes into the player, prints what it used and returns the video
 * brightness.
 */
#include "level_start_options.h"

#include <ostream>

#include "gui_host_records.h"
#include "solo_actor_simulation.h"

namespace tovik::play {

std::uint8_t video_brightness(float brightness) {
    // The product goes through a signed integer first, because converting a float beyond 255
    // straight to a byte is undefined. So 1.0 gives 191, 0.5 gives 95 (from 95.625), and 2.0 gives
    // 382, which wraps to 126.
    return static_cast<std::uint8_t>(static_cast<std::int32_t>(brightness * 191.25f) & 0xFF);
}

GameOptionsRecord level_start_options(const LevelStartOptionSources& sources) {
    GameOptionsRecord options;
    // With no front end the struct's own defaults stand.
    if (const gui::OptionsRecord* front_end = sources.front_end) {
        options.player_174 = front_end->manual_aim;
        options.vibration = front_end->rumble;
        options.player_175 = front_end->free_look_x;
        options.player_176 = front_end->free_look_y;
        options.brightness = front_end->gamma;
    }
    // --options-gamma sets the default record's brightness and the overlay's
    // copy; the front end's own record keeps its brightness.
    if (sources.options_gamma && (sources.overlay || sources.front_end == nullptr)) {
        options.brightness = *sources.options_gamma;
    }
    return options;
}

std::uint8_t apply_level_start_options(SoloActorSimulation& player, const LevelStartOptionSources& sources,
                                       std::ostream& out) {
    const GameOptionsRecord options = level_start_options(sources);
    const std::optional<float>& options_gamma = sources.options_gamma;
    if (sources.front_end != nullptr) {
        out << "Options at level start: player +174 / +175 / +176 = " << static_cast<unsigned>(options.player_174)
            << " / " << static_cast<unsigned>(options.player_175) << " / "
            << static_cast<unsigned>(options.player_176) << " (the front end's *004ffd2c)\n";
    }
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
