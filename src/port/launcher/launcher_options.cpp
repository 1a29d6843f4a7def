/*
 * Sorts the command line into the launcher's own `LauncherOptions` and a pass-through list for the
 * play session. One loop walks the arguments, and `next_option_value` moves its index on when an
 * option takes a value. Options may come in any order, so the rules that tie card options together
 * are checked after the loop. Errors are thrown as sentences for the caller to show.
 */
#include "launcher_options.h"

#include "launcher_report.h"

#include <stdexcept>
#include <string_view>

namespace tovik::launcher {

// Steps `index` onto the value, so the caller's loop won't read it again as an option. The next
// word is taken whatever it looks like: `--iso --hidden` makes `--hidden` the image path.
std::wstring next_option_value(int argc, const wchar_t* const* argv, int& index) {
    if (index + 1 >= argc) {
        throw std::runtime_error(utf8_from_wide(argv[index]) + " needs a value");
    }
    ++index;
    return argv[index];
}

LauncherOptions parse_launcher_options(int argc, const wchar_t* const* argv) {
    LauncherOptions options;
    for (int index = 1; index < argc; ++index) {
        const std::wstring_view argument = argv[index] != nullptr ? argv[index] : L"";
        // Evaluated at once for each argument; -1 means that it is no card option that takes a
        // file.
        const auto card_kind = [&]() -> int {
            if (argument == L"--card-export") {
                return CardCommand::Export;
            }
            if (argument == L"--card-import") {
                return CardCommand::Import;
            }
            if (argument == L"--card-restore") {
                return CardCommand::Restore;
            }
            return -1;
        }();
        if (argument == L"--launch") {
            continue;
        } else if (argument == L"--iso") {
            // Made absolute now, because the launcher changes the current directory later.
            // `--derive-data` and `--port-settings` stay as typed and so count from the install
            // folder.
            options.iso = std::filesystem::absolute(
                std::filesystem::path(next_option_value(argc, argv, index)));
        } else if (argument == L"--help" || argument == L"-h") {
            options.help = true;
        } else if (argument == L"--help-all") {
            options.help_all = true;
        } else if (argument == L"--derive-data") {
            options.derive_data = std::filesystem::path(next_option_value(argc, argv, index));
        } else if (argument == L"--no-dialogs") {
            options.dialogs = false;
        } else if (argument == L"--no-search") {
            options.search = false;
        } else if (argument == L"--level") {
            const std::wstring name = next_option_value(argc, argv, index);
            std::string level;
            for (const wchar_t c : name) {
                // A level is a folder of the disc: its name is ISO 9660's
                // letters, digits and underscores, nothing a path could hide.
                const bool plain = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
                                   (c >= L'0' && c <= L'9') || c == L'_';
                // The length is tested before the letter is added, so 31 characters pass and a
                // 32nd is refused.
                if (!plain || level.size() >= 31) {
                    throw std::runtime_error("--level needs the name of a level of the disc "
                                             "(letters, digits and _), not \"" +
                                             utf8_from_wide(name) + "\"");
                }
                // Lower case is raised to upper case: `toronto1` becomes `TORONTO1`.
                level += static_cast<char>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
            }
            if (level.empty()) throw std::runtime_error("--level needs the name of a level of the disc");
            options.level = std::move(level);
        } else if (argument == L"--verify-iso") {
            options.verify_iso = true;
        } else if (argument == L"--mod-panel") {
            options.mod_panel = true;
        } else if (argument == L"--mod-panel-script") {
            options.mod_panel_script = std::filesystem::absolute(
                std::filesystem::path(next_option_value(argc, argv, index)));
            options.mod_panel = true;
        } else if (card_kind >= 0) {
            // An empty file marks the stand-by command left by an earlier `--card-replace`; only a
            // command that already has its file makes a second one an error.
            if (options.card_command && !options.card_command->file.empty()) {
                throw std::runtime_error(
                    "give one of --card-export, --card-import and --card-restore");
            }
            const std::filesystem::path file = std::filesystem::absolute(
                std::filesystem::path(next_option_value(argc, argv, index)));
            CardCommand command;
            command.kind = card_kind;
            command.file = file;
            // Carries the flag over, so `--card-replace` works before or after `--card-import`.
            command.replace = options.card_command && options.card_command->replace;
            options.card_command = std::move(command);
        } else if (argument == L"--card-replace") {
            if (!options.card_command) {
                CardCommand command;
                command.kind = CardCommand::Import;
                options.card_command = std::move(command);
            }
            options.card_command->replace = true;
        } else if (argument == L"--hidden") {
            // Hidden also turns the dialogs off, and the option is passed on so that the session
            // sees it too.
            options.dialogs = false;
            options.hidden = true;
            options.pass_through.emplace_back(argument);
        } else if (argument == L"--port-settings") {
            // Used here and passed on as well. Without a value it raises nothing and goes on
            // alone.
            options.pass_through.emplace_back(argument);
            if (index + 1 < argc) {
                ++index;
                options.settings_path = std::filesystem::path(argv[index]);
                options.pass_through.emplace_back(argv[index]);
            }
        } else {
            // Unknown words are no error here; they are left to the play session.
            options.pass_through.emplace_back(argument);
        }
    }
    // A file still empty here means that `--card-replace` came without a command to go with it.
    if (options.card_command) {
        if (options.card_command->file.empty()) {
            throw std::runtime_error("--card-replace needs --card-import <file.vq3>");
        }
        if (options.card_command->replace && options.card_command->kind != CardCommand::Import) {
            throw std::runtime_error("--card-replace needs --card-import");
        }
    }
    return options;
}

}  // namespace tovik::launcher
