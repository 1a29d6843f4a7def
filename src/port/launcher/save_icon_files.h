#pragma once
// The save icon files of an exported card, made from the player's disc: the
// boot executable holds the icon's description and the icon is a file on
// the disc.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "disc_identity.h"
#include "vq3_card_file.h"

namespace tovik::launcher {

// The icon file and "icon.sys". The image's boot executable must be the
// identity's (size and digest), else "<path> is not the supported disc (its
// boot executable differs)".
std::vector<Vq3CardFile> save_icon_files_from_iso(const std::filesystem::path& image,
                                                  const DiscIdentity& identity = supported_disc_identity());

// A disc path split at backslashes, empty components dropped; a forward
// slash is an ordinary character.
std::vector<std::string> split_disc_path(std::string_view path);

}  // namespace tovik::launcher
