/*
 * Turns the player's command line into one call of the play session, or into an error message and
 * an exit code. Both `run` overloads feed `run_launcher`, which parses the options, answers the
 * help requests and turns later exceptions into `launcher_failed`. `run_after_options` then takes
 * the steps in a fixed order: install folder, writable `local`, log, card or derive branch, mod
 * panel, settings, disc, level, session. The current directory is shared state: paths such as
 * `local/derived` are relative, so nothing may use them before the move into the install folder.
 * `dialogs_enabled` is shared too and is set once the options are known.
 */
#include "launcher_entry.h"

#include "card_command.h"
#include "crash_platform.h"
#include "crash_report.h"
#include "launcher_platform.h"
#include "launcher_report.h"
#include "mod_management.h"
#include "mod_panel.h"
#include "player_help.h"
#include "port_settings.h"
#include "save_icon_files.h"
#include "sha256.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace tovik::launcher {
namespace {

namespace fs = std::filesystem;

// The marker's path as this system writes it.
std::string install_marker_text() {
    return to_utf8((fs::path("config") / "disc_us.json").make_preferred());
}

// One option with its two file names, stored without extensions: `compose_play_arguments` appends
// `.SKM` to the model and `.TDX` to the texture. The pointers refer to string literals, so a row
// owns nothing.
struct PartRow {
    const wchar_t* option;
    const wchar_t* model;
    const wchar_t* texture;
};

// The agent the front end shows before the player's own is loaded.
constexpr std::array<PartRow, 19> default_agent_parts = {{
    {L"--part", L"1BOOT_COM_B01-0", L"_BOOT_COM_ZIPP0"},
    {L"--part", L"1LEGS_PAN_L01-0", L"_LEGS_PAN_GCAM0"},
    {L"--part", L"1TORS_BAR_U02-0", L"1TORS_BAR3PC1-0"},
    {L"--morph-part", L"1HAND1BAR_NONE0", L"1HAND_BAR3----0"},
    {L"--morph-part", L"1HAND2BAR_NONE0", L"1HAND_BAR3----0"},
    {L"--morph-part", L"1NECK_PLA_DEFA0", L"1NECK_PLA3----0"},
    {L"--morph-part", L"1MOUT_PLA_DEFA0", L"1MOUT_PLA_----0"},
    {L"--morph-part", L"1EYE-_PLA_DEFA0", L"_EYE-_PLA_PURP0"},
    {L"--morph-part", L"1HEAD_PLA_DEFA0", L"1HEAD_PLA3PC030"},
    {L"--morph-part", L"1BEAR_PLA_DEFA0", L"_BEAR_PMA_BROW0"},
    {L"--part", L"1HAIR_A03_HAIR0", L"1HAIR_A03_BLAC0"},
    {L"--part", L"1SHIR_TIG_U02-0", L"_SHIR_TIG_WHIT0"},
    {L"--part", L"1BELT1HOL_T01-0", L"_BELT_HOL_01--0"},
    {L"--part", L"1BELT3HOL_T01-0", L"_BELT_HOL_01--0"},
    {L"--part", L"1BELT2HOL_T01-0", L"_BELT_HOL_01--0"},
    {L"--part", L"1VEST_V02_V02-0", L"_VEST_V02_GREE0"},
    {L"--part", L"1TATT2ARM_U02-0", L"_TATT_ARM_01--0"},
    {L"--part", L"1TATT1ARM_U02-0", L"_TATT_ARM_02--0"},
    {L"--part", L"1STRA_NYL_V02-0", L"_STRA_NYL_BLAC0"},
}};

// True only when the marker is a regular file; a directory of that name does not count. A failure
// other than "not there" is raised, so an unreadable folder is not mistaken for one without a
// marker.
bool marker_in(const fs::path& folder) {
    std::error_code error;
    const fs::file_status status = fs::status(folder / "config" / "disc_us.json", error);
    // `fs::status` may set the error code even for a file that is simply absent, so the two
    // "absent" conditions are let through to the plain false below.
    if (error && error != std::errc::no_such_file_or_directory &&
        error != std::errc::not_a_directory) {
        throw fs::filesystem_error("status", folder / "config" / "disc_us.json", error);
    }
    return fs::is_regular_file(status);
}

// Creates `local` and writes a file into it; false when either fails.
bool local_writable() {
    // The paths are relative, so the current directory must already be the install folder.
    // `create_directories` reports no error when `local` exists.
    std::error_code error;
    fs::create_directories("local", error);
    if (error) {
        return false;
    }
    {
        // The inner block closes the probe before the removal below, because Windows normally
        // refuses to delete a file that is still open. A failed removal does not change the
        // answer: opening the file has already proved the point.
        std::ofstream probe("local/.write_test", std::ios::binary | std::ios::trunc);
        if (!probe) {
            return false;
        }
    }
    fs::remove("local/.write_test", error);
    return true;
}

// Runs a card command in place of the game and returns its result as the exit code. There is no
// catch here, so settings that fail to load end in `launcher_failed` through `run_launcher`, not
// in `launcher_bad_settings` as on the way to the game.
int run_card_branch(const LauncherOptions& options) {
    CardCommand command = *options.card_command;
    command.card_folder = fs::path("local") / "frontend_card";
    const PortSettings settings = load_port_settings(options.settings_path);
    command.card_backups = settings.card_backups();
    // An image given with `--iso` goes before the one remembered in the settings. Having neither
    // is no error here: the command gets a note in place of the icon reader.
    const std::optional<fs::path> image = options.iso ? options.iso : settings.iso();
    if (image) {
        // The path is captured by value and the disc is read only if the command calls this
        // function.
        command.icon_files = [path = *image] { return save_icon_files_from_iso(path); };
    } else {
        command.icon_note = "no disc image: give --iso, or start the game once so iso= is set";
    }
    std::string message;
    const int result = run_card_command(command, std::cout, message);
    std::cout.flush();
    if (result == 0) {
        if (dialogs_enabled) {
            platform::message_box(platform::BoxKind::Information, std::string(launcher_box_title),
                                  message);
        }
        return 0;
    }
    show_launcher_error(message);
    return result;
}

// Builds the derived data from the `--iso` image and prints size and SHA-256 of the four results.
// Problems are thrown, so `run_launcher` shows them and returns `launcher_failed`.
int run_derive_branch(const LauncherOptions& options, const SupportedDisc& disc) {
    if (!options.iso) {
        throw std::runtime_error("--derive-data needs --iso");
    }
    // Both paths are resolved before they are compared, so `..` and links can't disguise the
    // target, and `weakly_canonical` accepts a folder that doesn't exist yet. With `local/derived`
    // the relative path is `derived` and passes; with `local/../other` it is `../other` and is
    // refused. It is empty when no relative path exists, as between two drives.
    const fs::path local = fs::weakly_canonical(fs::current_path() / "local");
    const fs::path folder = fs::weakly_canonical(fs::current_path() / *options.derive_data);
    const fs::path relative = folder.lexically_relative(local);
    if (relative.empty() || *relative.begin() == "..") {
        throw std::runtime_error("--derive-data must name a folder under local/");
    }
    const std::string message = verify_disc_candidate(*options.iso, *options.derive_data, true,
                                                      std::nullopt, true, nullptr, disc);
    if (!message.empty()) {
        throw std::runtime_error(message);
    }
    const derived::DerivedDataPaths paths = derived::derived_data_paths(*options.derive_data);
    for (const fs::path* file :
         {&paths.graph, &paths.female_graph, &paths.actor_tuning, &paths.navigation_tuning}) {
        std::ifstream stream(*file, std::ios::binary);
        // `file_size` throws when a result is missing, so a build without all four files can't end
        // with exit code 0.
        const std::uintmax_t size = fs::file_size(*file);
        std::cout << "Derived (port-only): " << to_utf8(*file) << " " << size << " bytes sha256 "
                  << sha256_hex(stream) << "\n";
    }
    return 0;
}

// Step 6: true when the player closed the launcher from the panel.
bool mod_panel_closed(const LauncherOptions& options) {
    // The Shift key is looked at last, and only when dialogs are allowed and the run isn't hidden;
    // `--mod-panel` alone is enough whatever the keyboard says.
    const bool asked =
        options.mod_panel || (dialogs_enabled && !options.hidden && platform::shift_key_down());
    if (!asked) {
        return false;
    }
    PortSettings settings;
    try {
        settings = load_port_settings(options.settings_path);
    } catch (const std::exception&) {
        // The panel edits the settings itself; a broken file shows there.
    }
    fs::path mods_override;
    // Writing the bound as `i + 1 < size` keeps the value's index in range and also holds for an
    // empty list, where `size - 1` would wrap round. The loop doesn't stop at a match, so the last
    // `--mods` wins.
    for (std::size_t i = 0; i + 1 < options.pass_through.size(); ++i) {
        if (options.pass_through[i] == L"--mods") {
            mods_override = fs::path(options.pass_through[i + 1]);
        }
    }
    ModPanelRequest request;
    request.mods_folder = mods::mods_folder(settings, mods_override);
    request.settings_path = options.settings_path;
    request.script = options.mod_panel_script;
    request.hidden = options.hidden;
    std::cout << "Launcher (port-only): mod panel (" << to_utf8(request.mods_folder) << ")\n";
    // Only a result of 1 ends the launcher; with any other value the start goes on.
    if (open_mod_panel(request) == 1) {
        std::cout << "Launcher (port-only): closed from the mod panel\n";
        return true;
    }
    return false;
}

}  // namespace

// Step 10: the chosen image and its record into the settings, saved once.
void write_back(const PortSettings& settings, const LauncherOptions& options,
                const fs::path& chosen, const std::optional<VerifiedImage>& previous,
                const std::optional<VerifiedImage>& record) {
    const std::optional<fs::path> iso = settings.iso();
    // The paths are compared as text without looking at the disk, so another spelling of the same
    // file counts as a change. An absent new record is no change, and the stored `iso_verified`
    // then stays as it is.
    const bool image_changed = !iso || iso->compare(chosen) != 0;
    const bool record_changed = record && (!previous || *previous != *record);
    if (!image_changed && !record_changed) {
        return;
    }
    // The flags come from the older `settings`, while the edit is made on `current`. Setting only
    // the flagged keys is what keeps the other entries of `current` intact.
    update_port_settings(options.settings_path, [&](PortSettings& current) {
        if (image_changed) {
            current.set_iso(chosen);
        }
        if (record_changed) {
            current.set_iso_verified(*record);
        }
    });
    const std::string file = to_utf8(options.settings_path);
    if (image_changed) {
        std::cout << "Launcher (port-only): iso=" << to_utf8(chosen) << " written to " << file
                  << "\n";
    }
    if (record_changed) {
        std::cout << "Launcher (port-only): iso_verified=" << format_iso_verified(*record)
                  << " written to " << file << "\n";
    }
}

namespace {

// Gives the play session an argument vector shaped like that of `main`, with the program name
// first, and wraps the call in the crash reporter. The session's exit code is returned unchanged.
int start_play_session(int argc, wchar_t** argv, PlayMain play_entry,
                       const std::vector<std::wstring>& arguments) {
    std::vector<std::wstring> strings;
    strings.reserve(arguments.size() + 1);
    strings.emplace_back(argc >= 1 && argv != nullptr && argv[0] != nullptr ? argv[0]
                                                                            : L"TovikBrenth");
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    // The pointers lead into the buffers of `strings`, so that vector must not grow, shrink or be
    // edited after this loop, and it has to outlive the call below.
    std::vector<wchar_t*> pointers;
    for (std::wstring& text : strings) {
        pointers.push_back(text.data());
    }
    // The closing null is not counted in argc: 98 arguments give 99 strings and 100 pointers, and
    // the session is told 99.
    pointers.push_back(nullptr);
    std::cout << "Launcher (port-only): starting the front end and play session ("
              << arguments.size() << " arguments)\n";
    std::cout.flush();
    crash::InstallOptions crash_options;
    // The crash folder is made absolute, so it stays the same place if the session changes the
    // current directory.
    crash_options.folder = fs::absolute("local") / "crashes";
    crash_options.dialogs = dialogs_enabled;
    crash_options.log_line_count = 200;
    crash::install(crash_options);
    launcher_session_running = true;
    const int code = play_entry(static_cast<int>(strings.size()), pointers.data());
    crash::disarm_shutdown();
    launcher_session_running = false;
    std::cout << "Launcher (port-only): session ended (exit " << code << ")\n";
    // A nonzero code gets the general message only if no error was reported during the session;
    // otherwise the player would be told twice.
    if (code != 0 && !session_error_reported) {
        show_launcher_error("The game stopped with exit code " + std::to_string(code) + ". " +
                            log_hint());
    }
    return code;
}

// The disc's values, asked for in the install folder, whose identity file
// may give them.
SupportedDisc supported_disc_here(const std::function<SupportedDisc()>& ask) {
    const SupportedDisc supported = ask();
    // The test switch is checked first, so one line at most is printed. A disc from neither source
    // is returned without a word.
    if (supported.from_test_switch) {
        std::cout << "Launcher (port-only test): " << test_disc_identity_variable
                  << " replaces the supported size and SHA-256 with " << supported.image_size
                  << " " << supported.identity.image_digest << "\n";
    } else if (supported.from_install_file) {
        std::cout << "Launcher (port-only): the supported disc's identity from "
                  << disc_identity_file << ": " << supported.image_size << " bytes, SHA-256 "
                  << supported.identity.image_digest << "\n";
    }
    return supported;
}

int run_after_options(int argc, wchar_t** argv, PlayMain play_entry, const LauncherOptions& options,
                      const std::function<SupportedDisc()>& ask_disc) {
    const fs::path install = find_install_folder();
    // Later relative paths depend on this move, among them `local`, the log and the derived data.
    // `--iso` was made absolute during parsing, so it still means the folder the player started
    // from.
    fs::current_path(install);
    if (!local_writable()) {
        show_launcher_error(
            "The game folder " + to_utf8(install) +
            " is not writable (the settings, the memory card and the derived data "
            "are kept in its local folder). Move the folder somewhere you own, e.g. "
            "Documents.");
        return launcher_not_writable;
    }
    // The log lies in `local`, so it can be opened only after the folder proved writable, and the
    // switch comes before the first line printed below.
    if (platform::standard_output_missing()) {
        platform::redirect_output_to(fs::path("local") / "tovik_brenth.log");
    }
    std::cout << "Launcher (port-only, checkpoint 132win8): install folder " << to_utf8(install)
              << "\n";
    // Card commands leave before the disc's values are asked for, and the derive branch leaves
    // before the mod panel, so neither can open it.
    if (options.card_command) {
        return run_card_branch(options);
    }
    const SupportedDisc disc = supported_disc_here(ask_disc);
    if (options.derive_data) {
        return run_derive_branch(options, disc);
    }
    if (mod_panel_closed(options)) {
        return launcher_ok;
    }
    // Read after the panel has closed, so that changes made there count for this start.
    PortSettings settings;
    try {
        settings = load_port_settings(options.settings_path);
    } catch (const std::exception& error) {
        show_launcher_error(error.what());
        return launcher_bad_settings;
    }
    std::optional<VerifiedImage> previous;
    for (const PortSettingEntry& entry : settings.entries) {
        if (entry.first == "iso_verified") {
            previous = parse_iso_verified(entry.second);
            break;
        }
    }
    const fs::path derived_folder = fs::path("local") / "derived";
    DiscImageChoice choice;
    choice.derived_folder = derived_folder;
    choice.previous = previous;
    // `choice` holds only a pointer to the options, which belong to `run_launcher` and outlive it.
    choice.options = &options;
    choice.disc = disc;
    // The user's folders are looked up only for a search that can take place: `--iso` or
    // `--no-search` leaves the list empty.
    const std::vector<fs::path> user_folders =
        options.search && !options.iso ? platform::known_user_folders() : std::vector<fs::path>{};
    // An empty message means success, and the code below then relies on `choice.chosen` being set
    // when it dereferences it.
    if (const std::string message = choose_disc_image(choice, settings.iso(), user_folders);
        !message.empty()) {
        show_launcher_error(message);
        return launcher_no_disc;
    }
    // Saved before the level is checked, so an image that passed is remembered even when `--level`
    // is refused.
    write_back(settings, options, *choice.chosen, previous, choice.new_record);
    if (options.level) {
        // Refused before anything starts: no window, no level load.
        if (const std::string refusal = level_refusal(*choice.chosen, *options.level); !refusal.empty()) {
            show_launcher_error(refusal);
            return launcher_bad_arguments;
        }
        std::cout << "Launcher (port-only): --level " << *options.level
                  << ": the game goes straight into it, as if chosen in the command centre\n";
    }
    const std::vector<std::wstring> arguments = compose_play_arguments(
        *choice.chosen, derived::derived_data_paths(derived_folder), options);
    return start_play_session(argc, argv, play_entry, arguments);
}

}  // namespace

std::filesystem::path executable_path() {
    return crash::platform::executable_path();
}

bool is_shipped_executable_name(const std::filesystem::path& executable) {
    const std::wstring stem = executable.stem().wstring();
    constexpr std::wstring_view kShipped = L"tovikbrenth";
    // Equal lengths keep `kShipped[i]` in range and rule out longer stems: `TovikBrenth.old.exe`
    // has a stem of 15 characters against 11. Only A to Z are folded, so the result doesn't depend
    // on the locale.
    if (stem.size() != kShipped.size()) {
        return false;
    }
    for (std::size_t i = 0; i < stem.size(); ++i) {
        wchar_t c = stem[i];
        if (c >= L'A' && c <= L'Z') {
            c = static_cast<wchar_t>(c - L'A' + L'a');
        }
        if (c != kShipped[i]) {
            return false;
        }
    }
    return true;
}

bool wants_launcher(int argc, const wchar_t* const* argv) {
    // With no arguments `argv[1]` must not be read as an option, so this test comes first. The
    // comparisons below are exact: `--help-all` in first place doesn't match.
    if (argc <= 1) {
        return true;
    }
    const std::wstring_view first = argv[1] ? argv[1] : L"";
    return first == L"--launch" || first == L"--derive-data" || first == L"--help" ||
           first == L"-h";
}

std::filesystem::path find_install_folder() {
    const fs::path executable = executable_path();
    // The executable's folder goes before the current directory, so a start from a shortcut or
    // another folder still finds its own install.
    if (!executable.empty() && marker_in(executable.parent_path())) {
        return executable.parent_path();
    }
    const fs::path current = fs::current_path();
    if (marker_in(current)) {
        return current;
    }
    const std::string name =
        executable.empty() ? std::string("TovikBrenth") : to_utf8(executable.filename());
    // The message names a second folder only when the executable's differs from the current one.
    std::string where = to_utf8(current);
    if (!executable.empty() && executable.parent_path() != current) {
        where = to_utf8(executable.parent_path()) + " nor in " + where;
    }
    throw std::runtime_error("This is no install folder: " + install_marker_text() +
                             " is neither in " + where + ". Start " + name +
                             " from the unpacked game folder (docs/playing.md, \"Installing\").");
}

std::vector<std::wstring> compose_play_arguments(const std::filesystem::path& image,
                                                 const derived::DerivedDataPaths& derived,
                                                 const LauncherOptions& options) {
    // Widening character by character is enough, because the option parser lets only ASCII
    // letters, digits and `_` into a level name.
    const std::wstring mission =
        options.level ? std::wstring(options.level->begin(), options.level->end()) : std::wstring(L"TORONTO1");
    std::vector<std::wstring> arguments = {L"--iso",
                                           image.wstring(),
                                           L"--mission",
                                           mission,
                                           L"--objects",
                                           L"--graph",
                                           derived.graph.wstring(),
                                           L"--tuning",
                                           derived.actor_tuning.wstring()};
    // Looks for the exact word anywhere in the pass-through, whether it stands there as an option
    // or as a value.
    const auto given = [&](std::wstring_view option) {
        return std::find(options.pass_through.begin(), options.pass_through.end(), option) !=
               options.pass_through.end();
    };
    // The player's own parts (a disc of a test's own has not the default
    // agent's) take the default agent's place.
    if (!given(L"--part") && !given(L"--morph-part")) {
        // Either option drops the whole default agent, not just the matching rows. Each of the 19
        // rows adds four arguments, 76 in all; with 9 before them and 13 after, a plain start has
        // 98.
        for (const PartRow& row : default_agent_parts) {
            arguments.emplace_back(row.option);
            arguments.emplace_back(std::wstring(row.model) + L".SKM");
            arguments.emplace_back(L"--tex");
            arguments.emplace_back(std::wstring(row.texture) + L".TDX");
        }
    }
    arguments.emplace_back(L"--textured");
    arguments.emplace_back(L"--gui-overlay");
    if (!options.hidden) {
        arguments.emplace_back(L"--audio-out");
    }
    for (const std::wstring& argument :
         {std::wstring(L"--mission-scripts"), std::wstring(L"--combat"),
          std::wstring(L"--npc-perception"), std::wstring(L"--hard-mesh"),
          std::wstring(L"1HARD_DEF_V02-0.SKM"), std::wstring(L"--navigation-tuning"),
          derived.navigation_tuning.wstring(), std::wstring(L"--frontend"),
          std::wstring(L"--female-graph"), derived.female_graph.wstring()}) {
        // The option and its file name are skipped as a pair; leaving one behind would put a stray
        // word on the command line.
        if (given(L"--hard-mesh") &&
            (argument == L"--hard-mesh" || argument == L"1HARD_DEF_V02-0.SKM")) {
            continue;
        }
        arguments.push_back(argument);
    }
    if (options.level) {
        arguments.emplace_back(L"--frontend-level");
        arguments.push_back(mission);
    }
    // The player's own arguments come last, in the order they were given.
    arguments.insert(arguments.end(), options.pass_through.begin(), options.pass_through.end());
    return arguments;
}

namespace {

// The options, the help and the disc; `disc` is asked for only when the
// launcher goes on past its options.
template <class Disc>
int run_launcher(int argc, wchar_t** argv, PlayMain play_entry, Disc disc) {
    // Parsing has its own catch, so a mistyped option yields `launcher_bad_arguments` and not the
    // general `launcher_failed`.
    LauncherOptions options;
    try {
        options = parse_launcher_options(argc, argv);
    } catch (const std::exception& error) {
        show_launcher_error(std::string("Launcher arguments: ") + error.what());
        return launcher_bad_arguments;
    }
    if (options.help_all) {
        // The whole option list is the play session's own: it prints it and
        // starts nothing, so no install folder or disc is needed for it.
        std::wstring name = argc >= 1 && argv != nullptr && argv[0] != nullptr
                                ? std::wstring(argv[0])
                                : std::wstring(L"TovikBrenth");
        std::wstring option = L"--help-all";
        // `PlayMain` takes writable strings, so the name and the option are local copies that live
        // through the call.
        wchar_t* strings[] = {name.data(), option.data(), nullptr};
        return play_entry(2, strings);
    }
    if (options.help) {
        std::cout << player_help_text();
        std::cout.flush();
        return launcher_ok;
    }
    dialogs_enabled = options.dialogs;
    try {
        return run_after_options(argc, argv, play_entry, options, disc);
    } catch (const std::exception& error) {
        show_launcher_error(error.what());
        return launcher_failed;
    }
}

}  // namespace

int run(int argc, wchar_t** argv, PlayMain play_entry) {
    // The disc is passed as a function, not a value, so it is asked for only after the move into
    // the install folder.
    return run_launcher(argc, argv, play_entry, [] { return SupportedDisc::supported(); });
}

int run(int argc, wchar_t** argv, PlayMain play_entry, const SupportedDisc& disc) {
    return run_launcher(argc, argv, play_entry, [&disc] { return disc; });
}

}  // namespace tovik::launcher
