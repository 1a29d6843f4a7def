#pragma once
// What the front end's GUI host reaches through one record: the text lookup
// of its string table, the hooks that the options rows install (the GUI-file
// hook, the options refresh and activation of host slots 99 and 100) and the
// port settings page that host slot 284 reports.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tovik {

struct GuiFile;

namespace gui {
class GuiRuntime;
class PortSettingsScreen;
struct Widget;
}  // namespace gui

// A string-table key to its text; none for an unknown key.
using TextLookup = std::function<std::optional<std::string>(const std::string& key)>;

struct FrontendServices {
    TextLookup text_lookup;
    // Called for every .GUI file parsed, with its name without extension,
    // before the file is cached and its screen built.
    std::function<void(const std::string& name, GuiFile& file)> gui_file_hook;
    // Host slot 99: the options screen woke in the front end.
    std::function<void(gui::GuiRuntime& runtime, gui::Widget& screen)> options_refresh;
    // Host slot 100: a widget of the options screen that the screen does not
    // handle itself was activated; true when the hook handled it.
    std::function<bool(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* activated)>
        options_activation;
    // Host slot 284; null when the process has no port settings page.
    std::shared_ptr<gui::PortSettingsScreen> port_settings_page;
};

// The lookup's text for key; empty when there is no lookup or it has none.
std::string frontend_text(const TextLookup& lookup, const std::string& key);

}  // namespace tovik
