/*
 * Fills one handler table by passing it in turn to the agent edit, dossier, agent info, online,
 * lobby and network message screens, which add their own entries by widget type.
 */
#include "frontend_screens.h"

#include "agent_edit_screens.h"
#include "agent_info_screen.h"
#include "dossier_screens.h"
#include "lobby_screen.h"
#include "net_messages_screen.h"
#include "online_screens.h"

namespace tovik::frontend_screens {

void register_frontend_screens(gui::FrontendScreenHandlers& handlers) {
    register_agent_edit_screens(handlers);
    register_dossier_screens(handlers);
    register_agent_info_screens(handlers);
    register_online_screens(handlers);
    register_lobby_screens(handlers);
    register_net_messages_screens(handlers);
}

}  // namespace tovik::frontend_screens
