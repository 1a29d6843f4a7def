#pragma once
// The launcher's own options from the process command line; every argument
// it does not consume is handed on to the play session in its order.

#include "card_command.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovik::launcher {

struct LauncherOptions {
    // Made absolute against the folder the command started in, before the
    // launcher moves into the install folder.
    std::optional<std::filesystem::path> iso;
    std::optional<std::filesystem::path> derive_data;
    bool dialogs = true;
    bool hidden = false;
    bool search = true;
    bool verify_iso = false;
    // --level NAME: the level the game goes straight into (upper case, as
    // the disc's folders are named).
    std::optional<std::string> level;
    std::filesystem::path settings_path = "local/port_settings.txt";
    std::vector<std::wstring> pass_through;
    std::optional<CardCommand> card_command;
    bool mod_panel = false;
    std::optional<std::filesystem::path> mod_panel_script;  // absolute
    bool help = false;  // --help or -h: the player's help, and nothing else
    // --help-all: the game's whole option list (the one for tests and
    // diagnostics the player's help points to), and nothing else.
    bool help_all = false;
};

// Raises a standard error with the message of the first rule broken.
LauncherOptions parse_launcher_options(int argc, const wchar_t* const* argv);

// The argument after argv[index] (advancing index), whatever it looks like;
// raises "<option> needs a value" at the end of the command line.
std::wstring next_option_value(int argc, const wchar_t* const* argv, int& index);

}  // namespace tovik::launcher
