#include "online_screens.h"

namespace tovik::frontend_screens {

void register_online_screens(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& account = handlers.types[kAccountLoginType];
    account.activate = account_login_activate;
    account.message = account_login_message;
    account.input = account_login_input;
    account.update = account_login_update;
    account.sleep = account_login_sleep;
    account.wake = account_login_wake;
    account.navigator_leave = account_login_leave;
    account.save_finished = account_login_done;
}

}  // namespace tovik::frontend_screens
