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

// ---- The online options screen.
void online_options_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
bool online_options_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                            std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool online_options_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                          const gui::GuiInputEvent& event);
void online_options_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void online_options_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void online_options_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void online_options_leave(gui::GuiRuntime& runtime, gui::Widget& screen);
// Lists the lobby's universes once per wake and marks the agent's.
void online_options_fill(gui::GuiRuntime& runtime, gui::Widget& screen);
// Returns to the recorded screen; with check, only once a universe is stored.
void online_options_back(gui::GuiRuntime& runtime, gui::Widget& screen, bool check);
// Stores the highlighted universe in the agent and saves it.
void online_options_store(gui::GuiRuntime& runtime, gui::Widget& screen);

// ---- The mission setup screen.
void mission_setup_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
bool mission_setup_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                           std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool mission_setup_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                         const gui::GuiInputEvent& event);
void mission_setup_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void mission_setup_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void mission_setup_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void mission_setup_leave(gui::GuiRuntime& runtime, gui::Widget& screen);
// Binds the widgets once per wake and enters the lobby's game room.
void mission_setup_bind(gui::GuiRuntime& runtime, gui::Widget& screen);
void refresh_mission_options(gui::GuiRuntime& runtime, gui::Widget& screen);
// The agents 2 to 4 and the join filter 0 to 2, each wrapping round.
void step_agent_count(gui::GuiRuntime& runtime, gui::Widget& screen, bool up);
void step_join_filter(gui::GuiRuntime& runtime, gui::Widget& screen, bool up);
void begin_mission(gui::GuiRuntime& runtime, gui::Widget& screen);
// Creates the game in the lobby and waits, through the host's wait loop,
// for the lobby's callback.
void create_online_game(gui::GuiRuntime& runtime, gui::Widget& screen);
void start_online_mission(gui::GuiRuntime& runtime, gui::Widget& screen);
void show_game_create_failure(gui::GuiRuntime& runtime, gui::Widget& screen, bool generic);

void register_online_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
