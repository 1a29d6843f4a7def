#pragma once
// The level's string lookup as the play GUI overlay answers the GUI
// runtime's GetString: the port's own page strings first (the Cheats
// strings only while the cheat menu is on; the Port Settings entry always),
// else the level's STRINGS.DAT text of the key.

#include <optional>
#include <string>

namespace tovik {

class Localization;

std::optional<std::string> play_overlay_text(const Localization& strings, const std::string& key);

}  // namespace tovik
