#pragma once
// The mod panel the launcher offers before the game starts: the mods of the
// mods folder in load order, switched on and off, moved up and down, all
// switched off or on, rescanned, and then Play or Close. Every change is
// written at once (the settings' "mod.<name>" and "mods" lines, the mods'
// own manifest priorities). `ModPanel` is the panel without its window, so
// that a script drives it anywhere; the window shows it and feeds it the
// player's clicks (mod_panel_window_win32.cpp).

#include "mod_management.h"
#include "png_image.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tovik::launcher {

struct ModPanelRequest {
    std::filesystem::path mods_folder;
    std::filesystem::path settings_path;
    std::optional<std::filesystem::path> script;
    bool hidden = false;
    std::function<void(const std::string&)> line_sink;  // empty: standard output
};

// Control ids of the panel; the buttons' ids are also the command ids.
enum ModPanelControl : int {
    panel_play = 1,
    panel_close = 2,
    panel_list = 100,
    panel_report = 101,
    panel_folder_line = 102,
    panel_status_line = 103,
    panel_switch = 110,
    panel_move_up = 111,
    panel_move_down = 112,
    panel_all_mods = 113,
    panel_refresh = 114,
    panel_open_folder = 115,
};

struct ModPanelButton {
    std::string text;
    bool enabled = true;
};

class ModPanel {
public:
    explicit ModPanel(ModPanelRequest request);

    const ModPanelRequest& request() const { return request_; }
    bool scripted() const { return request_.script.has_value(); }

    // The catalogue read again, its lines listed, the selection kept on the
    // key (ASCII case ignored), else on the index clamped to the list.
    void refresh_mod_list(const std::optional<std::string>& keep = std::nullopt);
    void update_mod_buttons();
    // A player's or a script's press of a button; errors are logged, shown in
    // the status line and passed on.
    void run_mod_panel_command(int id);
    void select(std::optional<std::size_t> index);
    // The first entry whose key name or archive file name equals name, ASCII
    // case ignored; false when none does.
    bool select_by_name(const std::string& name);
    void set_status_line(const std::string& text);
    void log_line(const std::string& text) const;

    // What the window shows.
    const mods::ModsPanelState& catalogue() const { return catalogue_; }
    const std::vector<std::string>& list_lines() const { return list_lines_; }
    std::optional<std::size_t> selection() const { return selection_; }
    const std::string& folder_line() const { return folder_line_; }
    const std::string& report() const { return report_; }
    const std::string& status_line() const { return status_line_; }
    const ModPanelButton& button(int id) const { return buttons_.at(id); }

    int result = 1;  // 0 play, 1 closed
    bool done = false;
    // Called after every change of what the window shows.
    std::function<void()> changed;
    // Opens the folder in the shell (a window's own); empty: nothing opens.
    std::function<void(const std::filesystem::path&)> open_in_shell;

private:
    std::optional<std::string> selected_key() const;
    const mods::ModStatus* selected_entry() const;
    std::string run_command(int id, bool& settings_line);
    void notify() const;

    ModPanelRequest request_;
    mods::ModsPanelState catalogue_;
    std::vector<std::string> list_lines_;
    std::optional<std::size_t> selection_;
    std::string folder_line_;
    std::string report_;
    std::string status_line_ = "Changes are written at once and apply when the game starts.";
    std::map<int, ModPanelButton> buttons_;
};

// What the panel needs of its window.
class ModPanelWindow {
public:
    virtual ~ModPanelWindow() = default;
    // Shows the window (unless hidden) and gives the list the focus.
    virtual void show() = 0;
    // Handles the window messages that wait (a script's pause for repaint).
    virtual void pump_messages() = 0;
    // The player's message loop until the panel is done.
    virtual void run_message_loop() = 0;
    // The client area with its visible controls drawn into it.
    virtual Image capture() = 0;
};

// The platform's window for the panel; raises when it cannot be made.
std::unique_ptr<ModPanelWindow> make_mod_panel_window(ModPanel& panel);

// The script in place of the message loop; the panel is done on return.
void run_mod_panel_script(ModPanel& panel, ModPanelWindow& window,
                          const std::filesystem::path& script);

// The window's picture into a PNG file, its folder made as needed.
void capture_mod_panel(ModPanel& panel, ModPanelWindow& window, const std::filesystem::path& path);

// 0 when the player chose to play, 1 when the panel was closed.
int open_mod_panel(const ModPanelRequest& request);

}  // namespace tovik::launcher
