/*
 * Holds the panel's state and carries out its commands, whether they come from a window or from a
 * script. run_mod_panel_command calls run_command, which changes the settings or the manifests on
 * disk; the catalogue is then read again, so what is shown comes from the files and not from a
 * guess at the result. The selection is an index into that catalogue and is worked out anew at
 * each reading. Changes to the view reach the window through the changed callback. Play and Close
 * set result and done, which end a script's loop and give open_mod_panel its return value.
 */
#include "mod_panel.h"

#include "image_files.h"
#include "launcher_report.h"
#include "mod_priority_move.h"
#include "mod_set.h"
#include "mods_report.h"
#include "port_settings.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace tovik::launcher {
namespace {

namespace fs = std::filesystem;

const std::string line_prefix = "Mod panel (port-only): ";

}  // namespace

// Creates an entry for each button id, since button() raises for an id the map lacks. The three
// buttons that act on a selected mod start disabled; update_mod_buttons enables them once a mod is
// selected.
ModPanel::ModPanel(ModPanelRequest request) : request_(std::move(request)) {
    buttons_[panel_switch] = {"&Enable", false};
    buttons_[panel_move_up] = {"Move &up", false};
    buttons_[panel_move_down] = {"Move do&wn", false};
    buttons_[panel_all_mods] = {"&All mods off", true};
    buttons_[panel_refresh] = {"&Refresh", true};
    buttons_[panel_open_folder] = {"&Open folder", true};
    buttons_[panel_play] = {"&Play", true};
    buttons_[panel_close] = {"&Close", true};
}

void ModPanel::notify() const {
    // The callback may be empty, as when no window has set it; the panel then works without a
    // view.
    if (changed) {
        changed();
    }
}

void ModPanel::log_line(const std::string& text) const {
    if (request_.line_sink) {
        request_.line_sink(text);
    } else {
        std::cout << text << "\n";
    }
}

void ModPanel::set_status_line(const std::string& text) {
    status_line_ = text;
    notify();
}

// Returns a copy of the name, which outlives a refresh. The pointer from selected_entry does not:
// it points into catalogue_ and must not be used after refresh_mod_list.
std::optional<std::string> ModPanel::selected_key() const {
    if (selection_ && *selection_ < catalogue_.statuses.size()) {
        return catalogue_.statuses[*selection_].name;
    }
    return std::nullopt;
}

const mods::ModStatus* ModPanel::selected_entry() const {
    if (selection_ && *selection_ < catalogue_.statuses.size()) {
        return &catalogue_.statuses[*selection_];
    }
    return nullptr;
}

// Rebuilds everything derived from the catalogue and ends in update_mod_buttons, which notifies
// the window once all of it agrees. An exception while reading leaves the previous lists in place.
void ModPanel::refresh_mod_list(const std::optional<std::string>& keep) {
    // 0 when nothing valid was selected.
    const std::size_t remembered = selection_ && *selection_ < list_lines_.size() ? *selection_ : 0;
    catalogue_ = mods::read_mods_panel_state(request_.mods_folder, request_.settings_path);
    list_lines_.clear();
    std::size_t archives = 0;
    for (const mods::ModStatus& mod : catalogue_.statuses) {
        list_lines_.push_back(mods::managed_mod_line(mod));
        archives += mod.archive.empty() ? 0 : 1;
    }
    selection_.reset();
    if (keep) {
        for (std::size_t i = 0; i < catalogue_.statuses.size(); ++i) {
            if (mods::upper_ascii(catalogue_.statuses[i].name) == mods::upper_ascii(*keep)) {
                // There is no break, so if two names differ only in case the later one is
                // selected.
                selection_ = i;
            }
        }
    }
    // With index 4 of five mods selected and that mod gone, min(4, 3) selects the new last entry.
    // On the first call remembered is 0, so the top entry is selected; an empty list leaves no
    // selection.
    if (!selection_ && !list_lines_.empty()) {
        selection_ = std::min(remembered, list_lines_.size() - 1);
    }
    folder_line_ = "Mods folder " + to_utf8(catalogue_.folder) + "   " +
                   std::to_string(catalogue_.statuses.size()) + " mod(s) (" +
                   std::to_string(archives) + " .zip), first wins, then the disc";
    if (!catalogue_.mods_enabled) {
        folder_line_ += "   ALL MODS OFF (mods=0)";
    }
    // The caption names what a press will do, not the present state.
    buttons_[panel_all_mods].text = catalogue_.mods_enabled ? "&All mods off" : "&All mods on";
    update_mod_buttons();
}

// Derives the buttons and the report from the selection and the catalogue, so it has to run after
// a change to either.
void ModPanel::update_mod_buttons() {
    const mods::ModStatus* entry = selected_entry();
    // An entry without a manifest can be selected and reported on, but neither switched nor moved.
    if (entry == nullptr || !entry->manifest) {
        buttons_[panel_switch] = {"&Enable", false};
        buttons_[panel_move_up].enabled = false;
        buttons_[panel_move_down].enabled = false;
    } else {
        const std::size_t i = *selection_;
        buttons_[panel_switch] = {entry->enabled ? "&Disable" : "&Enable", true};
        buttons_[panel_move_up].enabled = i > 0;
        // Moving down needs a next entry, and a manifest in every entry from the top through that
        // one. With index 1 of four, entries 0, 1 and 2 are checked; one missing manifest among
        // them disables the button.
        bool down = i + 1 < catalogue_.statuses.size();
        for (std::size_t k = 0; down && k <= i + 1; ++k) {
            down = catalogue_.statuses[k].manifest.has_value();
        }
        buttons_[panel_move_down].enabled = down;
    }
    report_.clear();
    for (const std::string& line :
         mods::write_mods_report(catalogue_, selected_entry() ? selection_ : std::nullopt)) {
        // CR LF is the line end that a multi-line Windows edit control expects.
        report_ += line + "\r\n";
    }
    notify();
}

void ModPanel::select(std::optional<std::size_t> index) {
    // An index past the end clears the selection instead of raising.
    selection_ = index && *index < list_lines_.size() ? index : std::nullopt;
    update_mod_buttons();
}

bool ModPanel::select_by_name(const std::string& name) {
    const std::string wanted = mods::upper_ascii(name);
    for (std::size_t i = 0; i < catalogue_.statuses.size(); ++i) {
        const mods::ModStatus& mod = catalogue_.statuses[i];
        if (mods::upper_ascii(mod.name) == wanted ||
            (!mod.archive.empty() &&
             mods::upper_ascii(to_utf8(mod.archive.filename())) == wanted)) {
            select(i);
            return true;
        }
    }
    return false;
}

// Returns the text to log and show, or an empty string when nothing was done or the command did
// its own reporting. settings_line is set for changes to the settings file, whose log line then
// says when they apply.
std::string ModPanel::run_command(int id, bool& settings_line) {
    // The key is a copy, so the refresh commands can pass it on while the catalogue is replaced.
    // entry stays valid just until such a refresh.
    const std::optional<std::string> key = selected_key();
    const mods::ModStatus* entry = selected_entry();
    switch (id) {
        case panel_play:
            // Play and Close return no text, so the caller does not read the catalogue again for a
            // panel that is ending.
            result = 0;
            done = true;
            return {};
        case panel_close:
            result = 1;
            done = true;
            return {};
        case panel_switch: {
            // A script reaches this without looking at the button's enabled flag, so the condition
            // is tested again here.
            if (entry == nullptr || !entry->manifest) {
                return {};
            }
            const bool on = !entry->enabled;
            // One locked read, change and write of the panel's own key, so a
            // key another program wrote since the panel last read stays.
            update_port_settings(request_.settings_path, [&](PortSettings& settings) {
                settings.set_mod_switch(entry->name, on);
            });
            settings_line = true;
            return "mod." + entry->name + "=" + (on ? "1" : "0") + " written to " +
                   to_utf8(request_.settings_path);
        }
        case panel_move_up:
        case panel_move_down: {
            if (!selection_ || entry == nullptr) {
                return {};
            }
            const int direction = id == panel_move_up ? -1 : 1;
            // The plan can name several mods, as one move may change more than one priority. An
            // empty plan means there is nothing to write, and the command ends without a log line.
            const std::vector<mods::PriorityChange> plan =
                mods::plan_priority_move(catalogue_.statuses, *selection_, direction);
            if (plan.empty()) {
                return {};
            }
            mods::set_manifest_priority(plan);
            // The old priorities come from the plan, so the line can still show them after the
            // manifests have been written.
            std::string line = entry->name + (direction < 0 ? " moved up" : " moved down") + ":";
            for (const mods::PriorityChange& change : plan) {
                line += " " + change.mod_name + " priority=" + std::to_string(change.new_priority) +
                        " (was " + std::to_string(change.old_priority) + ")";
            }
            return line;
        }
        case panel_all_mods: {
            const bool on = !catalogue_.mods_enabled;
            update_port_settings(request_.settings_path,
                                 [on](PortSettings& settings) { settings.set_mods_enabled(on); });
            settings_line = true;
            return std::string("mods=") + (on ? "1" : "0") + " written to " +
                   to_utf8(request_.settings_path);
        }
        case panel_refresh:
            refresh_mod_list(key);
            set_status_line("Refreshed");
            return {};
        case panel_open_folder: {
            // The catalogue may hold no folder; the requested one is then made absolute.
            const fs::path folder =
                catalogue_.folder.empty() ? fs::absolute(request_.mods_folder) : catalogue_.folder;
            std::error_code ignored;
            fs::create_directories(folder, ignored);
            // A scripted run creates, logs and rescans the folder but opens no shell window.
            if (!scripted() && open_in_shell) {
                open_in_shell(folder);
            }
            log_line(line_prefix + "opened " + to_utf8(folder));
            refresh_mod_list(key);
            return {};
        }
        default:
            return {};
    }
}

// Wraps run_command with logging, the status line and a rescan. An exception is logged and shown;
// it goes further only in a scripted run, where it must stop the script, while a player keeps the
// panel and can try again.
void ModPanel::run_mod_panel_command(int id) {
    try {
        bool settings_line = false;
        const std::string line = run_command(id, settings_line);
        if (line.empty()) {
            return;
        }
        log_line(line_prefix + line +
                 (settings_line
                      ? " (applies at the next level of a running game, else at its start)"
                      : ""));
        set_status_line(line);
        // Keeping the name rather than the index lets the selection follow a moved mod: one that
        // goes from index 2 to 1 is still selected at 1.
        refresh_mod_list(selected_key());
    } catch (const std::exception& error) {
        log_line(line_prefix + "error: " + error.what());
        set_status_line(std::string("Error: ") + error.what());
        if (scripted()) {
            throw;
        }
    }
}

// Runs one command per line until the text ends or a command sets done, so lines after play or
// close are not read. Errors leave as exceptions; those raised here carry the line number.
void run_mod_panel_script(ModPanel& panel, ModPanelWindow& window, const fs::path& script) {
    std::ifstream file(script, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read the mod panel script " + to_utf8(script));
    }
    std::string line;
    // Blank lines and comments count too, so the number matches what an editor shows.
    for (std::size_t number = 1; !panel.done && std::getline(file, line); ++number) {
        // The file is opened in binary mode, so the CR of a CR LF line end is still there and
        // would become part of the last word.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') {
            continue;
        }
        // Splits the line into its first word and the rest: "  select  Foo Bar" gives "select" and
        // "Foo Bar". Blanks inside or after the argument are kept.
        const std::string text = line.substr(start);
        const std::size_t word_end = text.find_first_of(" \t");
        const std::string word = text.substr(0, word_end);
        std::string argument;
        if (word_end != std::string::npos) {
            const std::size_t arg_start = text.find_first_not_of(" \t", word_end);
            argument = arg_start == std::string::npos ? std::string() : text.substr(arg_start);
        }
        const std::string where = "mod panel script line " + std::to_string(number) + ": ";
        panel.log_line(line_prefix + "script: " + text);
        // Waiting window messages are handled before and after the command, so a capture sees the
        // effect of the lines before it.
        window.pump_messages();
        static const std::map<std::string, int, std::less<>> buttons = {
            {"toggle", panel_switch}, {"up", panel_move_up},      {"down", panel_move_down},
            {"all", panel_all_mods},  {"refresh", panel_refresh}, {"play", panel_play},
            {"close", panel_close},
        };
        if (const auto button = buttons.find(word); button != buttons.end()) {
            panel.run_mod_panel_command(button->second);
        } else if (word == "select") {
            if (!panel.select_by_name(argument)) {
                throw std::runtime_error(where + "no mod folder " + argument);
            }
        } else if (word == "capture") {
            if (argument.empty()) {
                throw std::runtime_error(where + "capture needs a file");
            }
            // The argument's bytes are taken as UTF-8, whatever the system's narrow encoding is.
            capture_mod_panel(panel, window,
                              fs::path(std::u8string(argument.begin(), argument.end())));
        } else {
            throw std::runtime_error(where + "unknown command " + word);
        }
        window.pump_messages();
    }
    // A script that ends without play or close counts as closing the panel, so the game does not
    // start by accident.
    if (!panel.done) {
        panel.result = 1;
        panel.done = true;
    }
}

void capture_mod_panel(ModPanel& panel, ModPanelWindow& window, const fs::path& path) {
    const Image image = window.capture();
    // A bare file name has no parent, and there is no folder to create for it.
    if (path.has_parent_path()) {
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        // Raised here so the message names the folder that failed, before any attempt to write the
        // picture.
        if (error) {
            throw fs::filesystem_error("create_directories", path.parent_path(), error);
        }
    }
    write_png_file(path, image);
    panel.log_line(line_prefix + "captured " + to_utf8(path) + " (" + std::to_string(image.width) +
                   "x" + std::to_string(image.height) + ")");
}

// The window is declared after the panel it refers to, so it is destroyed first. It is also made
// before the first refresh, so a callback it installs while being made hears of that refresh.
int open_mod_panel(const ModPanelRequest& request) {
    ModPanel panel(request);
    std::unique_ptr<ModPanelWindow> window = make_mod_panel_window(panel);
    panel.refresh_mod_list();
    std::string opened = line_prefix + std::to_string(panel.catalogue().statuses.size()) +
                         " mod(s) in " + to_utf8(panel.catalogue().folder) + ", settings " +
                         to_utf8(request.settings_path);
    if (!panel.catalogue().mods_enabled) {
        opened += " (mods=0)";
    }
    panel.log_line(opened);
    if (!request.hidden) {
        window->show();
    }
    // A script replaces the message loop entirely; either way the answer is read from panel.result
    // afterwards.
    if (request.script) {
        run_mod_panel_script(panel, *window, *request.script);
    } else {
        window->run_message_loop();
    }
    panel.log_line(line_prefix + (panel.result == 1 ? "closed" : "play"));
    return panel.result;
}

}  // namespace tovik::launcher
