#pragma once
// Sound requests of the GUI screens delivered at once into the game sound
// manager: GUI clicks by their console sound-table address, named sounds of a
// kind and their messages. The in-level GUI host asks for the same sounds.

#include <cstdint>
#include <string>

#include "game_sound_host.h"

namespace tovik {

class GameSoundManager;

// The GUI sound of a console sound-table address (rows 0x5862D0 + 416 i,
// i 0 to 14); null for any other address.
const char* gui_sound_name(std::uint32_t address);

// Kind 2 (stop) or 0 (play), second byte 1, delivered at once.
void deliver_sound_request(GameSoundManager& sound, const GameSoundRequest& request, bool stop);
// A kind-3 request for the name, delivered at once.
void play_sound_by_name(GameSoundManager& sound, const std::string& name, bool stop);
// Action 0 stops, 1 plays, 2 plays the second way (quips); a request of
// `kind` for the name. Actions above 2 are refused.
void send_sound_message(GameSoundManager& sound, std::int32_t action, std::int32_t kind,
                        const std::string& name);

// Menu music by number: THEME_MAIN, THEME_AGENCY, THEME_ZIRI; null above 2.
const char* menu_music_name(std::int32_t music);

}  // namespace tovik
