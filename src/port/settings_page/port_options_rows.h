#pragma once
// The rows the port adds to the game's options screen (GAMEOPT) in the front
// end: CPU PARTNER and PORT SETTINGS in its Control group, FULLSCREEN and
// VSYNC below the video mode row. They are cloned from the screen's own rows
// while the file is parsed, before the screen is built, so they look and
// move like the console's rows; their values come from and go to the port
// settings store.

#include <functional>
#include <memory>
#include <string>

#include "port_settings.h"

namespace tovik {

struct FrontendServices;
struct GuiNode;
class PortSettingsPage;

// An on/off state of the host that a row shows and changes; either callback
// may be empty.
struct PortToggleRow {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

// Installs the GUI-file hook and the options screen's refresh and activation
// hooks in the services (replacing what they held), stores the page there,
// makes the port menu available, and returns the reader of the current
// settings. Throws
// std::invalid_argument without a store.
std::function<PortSettings()> bind_port_settings_rows(FrontendServices& services,
                                                      std::shared_ptr<PortSettingsStore> store,
                                                      PortToggleRow fullscreen, PortToggleRow vsync,
                                                      std::shared_ptr<PortSettingsPage> page);

// The GUI-file hook's work on a GAMEOPT tree: the CPU PARTNER row, the PORT
// SETTINGS row when `port_settings_row`, and the video rows when
// `video_rows`. Adds nothing a second time.
void add_port_option_rows(GuiNode& root, bool port_settings_row, bool video_rows);

}  // namespace tovik
