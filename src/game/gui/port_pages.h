#pragma once
// The port's own screens, built at run time from the disc's GUI files: the
// pause menu INGAMENU.GUI with the Cheats ("08") and Port Settings ("09")
// buttons, the port menu that holds only those two, and the Cheats and Port
// Settings pages assembled from copies of the options screen GAMEOPT2.GUI's
// widgets. Each builder raises a runtime error naming the shape it did not
// expect; an output tree is only written once the whole tree is built.

#include <cstdint>
#include <optional>
#include <string>

#include "gui_file.h"

namespace tovik {

// The texts of the port pages' string keys (given without the "$").
std::optional<std::string> port_menu_pages(const std::string& key);

// Adds button "08" (Cheats) to INGAMENU.GUI's seven-button group.
void attach_port_cheats_page(GuiNode& ingamenu);
// Adds button "09" (Port Settings); with nine buttons the group is squeezed
// to seven eighths of its spacing in the height it had with eight.
void attach_port_settings_page(GuiNode& ingamenu);
// The port menu: the two buttons in the places of the first two, the
// X-button message and the paused label, under a root "portmenu".
void install_port_menu_buttons(GuiNode& out, const GuiNode& ingamenu);

// A page of `rows` rows from GAMEOPT2.GUI's templates: a title, then a
// background and a label per row, then the value of every row.
void build_port_page(GuiNode& out, const GuiNode& gameopt2, const std::string& page_name,
                     const std::string& prefix, const std::string& title_text,
                     const std::string& row_text_prefix, std::int32_t rows, float top, float step);
// The ten cheat rows, the one-click rows centred on their backgrounds.
void build_port_cheat_rows(GuiNode& out, const GuiNode& gameopt2);
void build_port_settings_rows(GuiNode& out, const GuiNode& gameopt2, std::int32_t rows);

}  // namespace tovik
