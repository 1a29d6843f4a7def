#pragma once
// What the runtime keeps of its menus: the flow's requests, the start and
// port menus, the popup queue and the options in force.

#include <cstdint>
#include <string>
#include <vector>

#include "gui_host_records.h"
#include "gui_widget.h"

namespace tovik::gui {

// One queued popup: shown one at a time in the message box.
struct GuiPopupRecord {
    std::int32_t id = 0;
    std::int32_t kind = 0;
    std::string title;
    std::string message;
    Widget* owner = nullptr;
    std::int32_t value = 0;
};

struct GuiMenuState {
    // What the front end's flow is asked to do next; a string popup nobody
    // takes asks it to start the selected mission (3).
    std::int32_t flow_request = 0;
    std::int32_t previous_flow_request = 0;
    // The port menu is open; in the front end the screens that were open
    // when it opened are not updated meanwhile.
    std::uint16_t port_menu_open = 0;
    std::vector<Widget*> port_menu_hidden;
    // The start menu (or the port menu) is open.
    std::uint8_t menu_open = 0;
    std::int32_t port_menu_entry = 7;

    // Popups.
    Widget* message_box = nullptr;
    std::vector<GuiPopupRecord> popup_queue;
    std::int32_t next_popup_id = 0;

    // The options in force; the options screen edits a copy of them.
    OptionsRecord committed_options;
    // The debrief pages' brightness: 191.25 x gamma, low byte.
    std::uint8_t brightness = 0;
    // This machine hosts the network game.
    bool hosting_network_game = false;
    // The port menu opened the start-menu backdrop (in a level).
    std::uint8_t port_menu_backdrop = 0;
};

}  // namespace tovik::gui
