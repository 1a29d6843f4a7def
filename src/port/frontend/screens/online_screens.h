#pragma once
// The online screens the GUI runtime runs by widget type: the online connect
// screen (51) with its server profiles and universe selection, the mission
// setup (52), the account login (56) that stores the account in the agent,
// and the online options (57) that choose the agent's universe. They share
// the runtime's online state and services; every text they show is a lobby
// string or a string key of the host.

#include <cstdint>
#include <string>

#include "gui_runtime.h"

namespace tovik::frontend_screens {

inline constexpr std::uint8_t kOnlineConnectType = 51;
inline constexpr std::uint8_t kMissionSetupType = 52;
inline constexpr std::uint8_t kAccountLoginType = 56;
inline constexpr std::uint8_t kOnlineOptionsType = 57;

// Where the agent record keeps its lobby account and universe.
inline constexpr std::int32_t kAccountPasswordOffset = 2252;
inline constexpr std::int32_t kUniverseNameOffset = 2396;
inline constexpr std::int32_t kUniverseIdOffset = 2464;
inline constexpr std::int32_t kAccountTextLimit = 15;

// ---- The account login screen.
void account_login_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
bool account_login_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                           std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool account_login_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                         const gui::GuiInputEvent& event);
void account_login_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void account_login_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void account_login_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void account_login_leave(gui::GuiRuntime& runtime, gui::Widget& screen);
// After a login: on to the command center; after a registration: back to
// login mode. The save flow's finish calls it too.
void account_login_done(gui::GuiRuntime& runtime, gui::Widget& screen);
// The mode texts, and with `account_set_mode` the mode itself.
void account_action(gui::GuiRuntime& runtime, gui::Widget& screen, bool create);
void account_set_mode(gui::GuiRuntime& runtime, gui::Widget& screen, bool create);
// The lobby's registration switch, asked for once per runtime.
bool registration_allowed(gui::GuiRuntime& runtime);
// Brings the agent in line with the typed account: a changed password is
// stored, another name renames the agent, and the agent is saved when
// anything changed.
void save_rename(gui::GuiRuntime& runtime, gui::Widget& screen, bool after_registration);

// ---- The online connect screen, its server profiles and the universe
// selection.
void online_connect_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
bool online_connect_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                            std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool online_connect_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                          const gui::GuiInputEvent& event);
void online_connect_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void online_connect_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void online_connect_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
// Discards the profile keyboard the screen opened.
void online_connect_release(gui::GuiRuntime& runtime, gui::Widget& screen);
void back_to_online_offline(gui::GuiRuntime& runtime, gui::Widget& screen, bool with_error);
void fetch_network_configs(gui::GuiRuntime& runtime, gui::Widget& screen);
void lan_game_choices(gui::GuiRuntime& runtime, gui::Widget& screen);
void connect_with_config(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t row);
bool download_lobby_info(gui::GuiRuntime& runtime, gui::Widget& screen);
// Shows group 0 (configurations), 1 (a policy), 2 (an announcement) or, for
// 4, none.
void policy_texts(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t group);
void next_policy_page(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t depth);
void server_select_screen(gui::GuiRuntime& runtime, gui::Widget& screen);
// The keyboard for the name or, with address_step, the address of a
// profile; the index one past the profiles is a new one.
void edit_server_entry(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t index,
                       bool address_step);
void select_server(gui::GuiRuntime& runtime, gui::Widget& screen);
// Both texts cut at their first NUL, A-Z folded, equal.
bool equal_ignoring_case(const std::string& a, const std::string& b);

void register_online_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
