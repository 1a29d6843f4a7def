#pragma once
// The process-wide pause-menu extras switch: while it is on, the pause menu
// and the title options list the port's own Cheats and Port Settings
// entries. Off at start; the play session sets it from the settings file's
// pause_menu_extras or from --pause-menu-extras, which wins.

namespace tovik {

bool pause_menu_extras();
void set_pause_menu_extras(bool on);

}  // namespace tovik
