#pragma once
// How the launcher tells a player about an error: a line on standard error
// (the log file receives it when there is no console) and, unless dialogs
// are off, a message box. A play session started by the launcher reports its
// own failure through the same road, so the player sees one box naming the
// crash report and the log. Also the UTF-8 conversions the launcher uses for
// paths and texts.

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>

namespace tovik::launcher {

// Process-wide switches; other threads (the crash reporter's, the play
// session's top-level error handler) read them.
extern std::atomic<bool> dialogs_enabled;           // starts true
extern std::atomic<bool> launcher_session_running;  // only around the play session
extern std::atomic<bool> session_error_reported;    // the session showed its error

// The title of every launcher message box.
inline constexpr std::string_view launcher_box_title = "Zolvan Kreesh: The Tovik Brenth";

// Where the player finds the log; ends two of the launcher's messages.
std::string log_hint();

// "local" and the name joined as this system writes paths ("local/x" here,
// "local\x" on Windows), for messages that name a file of the game folder.
std::string local_file_text(std::string_view name);

// "Launcher (port-only): error: " + message on standard error, then a box
// when dialogs are enabled.
void show_launcher_error(const std::string& message);

// The error that ended a play session started by the launcher, with the crash
// report's file names when one was written; nothing outside the launcher.
void report_session_error(const std::string& error_text, const std::string& crash_report_text);

// The option the play session refused, in one line ("The game refused its
// options: " + the reason); nothing outside the launcher.
void report_session_refusal(const std::string& reason);

// UTF-8 of a path or a wide string; raise when the text cannot be converted.
std::string to_utf8(const std::filesystem::path& path);
std::string to_utf8(const std::wstring& text);
// Never raises: an empty or unconvertible text gives "".
std::string utf8_from_wide(std::wstring_view text);
// For message boxes and window controls; invalid sequences are replaced.
std::wstring wide_from_utf8(std::string_view text);

}  // namespace tovik::launcher
