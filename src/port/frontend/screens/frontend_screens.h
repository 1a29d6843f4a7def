#pragma once
// The front end's screen logic in one table: every screen this library
// builds puts its handlers into the GUI runtime's front-end handler table
// by widget type. A type nobody registered keeps the runtime's unhosted
// error naming its handler.

#include "gui_frontend_handlers.h"

namespace tovik::frontend_screens {

void register_frontend_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
