#pragma once
// What the launcher asks of the platform: message boxes, the open-file
// dialog, the player's known folders, the Shift key and whether the process
// has somewhere to write its output. Implemented in launcher_platform_win32.cpp
// and launcher_platform_posix.cpp; the portable build has no dialogs, so its
// boxes and dialogs answer as a player who cannot see them.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovik::launcher::platform {

enum class BoxKind { Error, Information, OkCancel };

// Shows a box without owner window, brought to the foreground; true when the
// player answered OK.
bool message_box(BoxKind kind, const std::string& title, const std::string& text);

// The open-file dialog for a disc image; none when cancelled or unavailable.
std::optional<std::filesystem::path> open_disc_image_dialog(const std::string& title);

// Downloads, Documents and Desktop, in this order, those the system gives.
std::vector<std::filesystem::path> known_user_folders();

// Whether the Shift key is held down at this moment.
bool shift_key_down();

// True when standard output goes nowhere (no console, no redirection).
bool standard_output_missing();

// Sends standard output and standard error into the log file; false when the
// file cannot be opened (the output then stays where it was).
bool redirect_output_to(const std::filesystem::path& log_file);

}  // namespace tovik::launcher::platform
