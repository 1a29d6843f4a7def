/*
 * Connects four widget types to the functions that run their screens, by writing function pointers
 * into the handler table the caller passes in. No screen code runs here; the runtime reaches it
 * later through the slots. Registering again just writes the same handlers.
 */
#include "online_screens.h"

namespace tovik::frontend_screens {

void register_online_screens(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& connect = handlers.types[kOnlineConnectType];
    connect.activate = online_connect_activate;
    connect.message = online_connect_message;
    connect.input = online_connect_input;
    connect.update = online_connect_update;
    connect.sleep = online_connect_sleep;
    connect.wake = online_connect_wake;
    // This screen has cleanup in the release slot, where the other three fill navigator_leave
    // instead.
    connect.release = online_connect_release;

    gui::FrontendTypeHandlers& setup = handlers.types[kMissionSetupType];
    setup.activate = mission_setup_activate;
    setup.message = mission_setup_message;
    setup.input = mission_setup_input;
    setup.update = mission_setup_update;
    setup.sleep = mission_setup_sleep;
    setup.wake = mission_setup_wake;
    setup.navigator_leave = mission_setup_leave;

    gui::FrontendTypeHandlers& options = handlers.types[kOnlineOptionsType];
    options.activate = online_options_activate;
    options.message = online_options_message;
    options.input = online_options_input;
    options.update = online_options_update;
    options.sleep = online_options_sleep;
    options.wake = online_options_wake;
    options.navigator_leave = online_options_leave;
    // The slot passes only the runtime and the screen, so the lambda supplies the missing check
    // argument. False lets the screen close after a save even when no universe is stored.
    options.save_finished = [](gui::GuiRuntime& runtime, gui::Widget& screen) {
        online_options_back(runtime, screen, false);
    };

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
