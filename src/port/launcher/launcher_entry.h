#pragma once
// What the process entry asks of the launcher: the running executable, the
// two tests that choose the launcher over a direct play session, and the
// launcher's own run.

#include <filesystem>
#include <string>

namespace tovik::launcher {

// The play session the launcher calls with a command line of its own making.
using PlayMain = int (*)(int argc, wchar_t** argv);

// The running executable's full path; empty when it can't be read.
std::filesystem::path executable_path();

// The shipped executable: its stem, lower-cased, is exactly "tovikbrenth",
// so "TOVIKBRENTH.exe" is and "TovikBrenth.old.exe" is not.
bool is_shipped_executable(const std::filesystem::path& executable);

// No arguments, or a first argument of exactly "--launch" or "--derive-data".
bool is_launcher_command_line(int argc, const wchar_t* const* argv);

// Runs the launcher window; its result is the process's exit code.
int run(int argc, wchar_t** argv, PlayMain play_main);

// Whether a play session is running under the launcher now.
bool play_running();

// Shows a failed play session's message and report files in the launcher
// and marks the failure as shown.
void show_play_error(const std::string& message, const std::string& files);

}  // namespace tovik::launcher
