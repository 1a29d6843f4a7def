#pragma once
// GuiAgentInfo (widget type 49, "AGNTINFO"): the agent's personnel file with
// its statistics, best ratings, awards and a turnable figure, the
// GuiAgentDisplay (type 50) "playercharacter".

#include <cstdint>

#include "gui_runtime.h"
#include "lobby_list.h"

namespace tovik::frontend_screens {

inline constexpr std::uint8_t kAgentInfoType = 49;

gui::AgentInfoState& agent_info_state(gui::Widget& screen);

// 100 x a / b in single precision, truncated toward zero and saturated; 0
// when a or b is 0.
std::int32_t statistics_ratio(std::int32_t a, std::int32_t b);

void agent_info_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_info_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_info_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_info_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
bool agent_info_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                      const gui::GuiInputEvent& event);
bool agent_info_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                        std::uint16_t id, std::int32_t p1, std::int32_t p2);
// Fills the file with the player's own agent and shows it.
void show_own_agent_info(gui::GuiRuntime& runtime, gui::Widget& screen);
void show_agent_info(gui::GuiRuntime& runtime, gui::Widget& screen);

// The size of the account record the lobby hands out for a player.
inline constexpr std::size_t kLobbyAccountRecordSize = 252;
// Refuses an account record of any other size before anything is shown.
void check_lobby_account_record(const gui::AgentRecordBytes& record);
// Fills the file with a lobby player's account record (the local player's
// own entry keeps both buttons unselectable) and shows it in lobby mode.
void fill_lobby_agent_info(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& player,
                           const gui::AgentRecordBytes& record);

void agent_display_wake(gui::GuiRuntime& runtime, gui::Widget& display);
void agent_display_update(gui::GuiRuntime& runtime, gui::Widget& display, float frames);

void register_agent_info_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
