#pragma once
// The launcher: the player's start-up road. It reads its own options, moves
// into the install folder and proves `local` writable, runs a card command or
// a derived-data build when asked instead of the game, offers the mod panel,
// finds and verifies the disc image, remembers it in the settings, composes
// the play session's command line, installs the crash reporter and calls the
// play session. Its result is the process exit code.

#include "launcher_disc.h"
#include "launcher_options.h"

#include "derived_data.h"
#include "port_settings.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovik::launcher {

// The play session the launcher calls with a command line of its own making.
using PlayMain = int (*)(int argc, wchar_t** argv);

// Exit codes of `run`.
enum LauncherExit {
    launcher_ok = 0,
    launcher_failed = 1,
    launcher_bad_arguments = 2,
    launcher_not_writable = 3,
    launcher_bad_settings = 4,
    launcher_no_disc = 5,
};

// The running executable's full path; empty when it can't be read.
std::filesystem::path executable_path();

// The shipped executable: its stem, lower-cased, is exactly "tovikbrenth",
// so "TOVIKBRENTH.exe" is and "TovikBrenth.old.exe" is not.
bool is_shipped_executable_name(const std::filesystem::path& executable);

// No arguments, or a first argument of exactly "--launch", "--derive-data",
// "--help" or "-h" (the player's help is the launcher's, whatever the
// program is called).
bool wants_launcher(int argc, const wchar_t* const* argv);

// The folder holding config/disc_us.json: the executable's, else the
// current directory; raises a sentence naming both when neither holds it.
std::filesystem::path find_install_folder();

// The play session's arguments (program name not included): the derived
// data, the default agent's parts (unless the pass-through gives --part or
// --morph-part) and hard mesh (unless it gives --hard-mesh), the switches of
// the whole game, then the pass-through.
std::vector<std::wstring> compose_play_arguments(const std::filesystem::path& image,
                                                 const derived::DerivedDataPaths& derived,
                                                 const LauncherOptions& options);

// The chosen image and its record into the settings file. What changed is
// judged against `settings` (read before the disc was verified), and only
// those keys are written, on a fresh read under the file's lock, so keys
// another program wrote meanwhile stay.
void write_back(const PortSettings& settings, const LauncherOptions& options,
                const std::filesystem::path& chosen, const std::optional<VerifiedImage>& previous,
                const std::optional<VerifiedImage>& record);

// Runs the launcher; play_entry is called at most once.
int run(int argc, wchar_t** argv, PlayMain play_entry);
// The same against a disc of the caller's (the launcher's own tests).
int run(int argc, wchar_t** argv, PlayMain play_entry, const SupportedDisc& disc);

}  // namespace tovik::launcher
