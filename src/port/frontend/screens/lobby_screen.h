#pragma once
// What the join mission, contacts and agency cell screens share: their
// lists, the list now shown, whom a keyboard or question is about, the game
// waiting for a password or a confirmation, and the joining of a game.

#include <cstdint>
#include <string>

#include "gui_runtime.h"
#include "lobby_list.h"
#include "lobby_refresh.h"
#include "mission_list.h"

namespace tovik::frontend_screens {

struct LobbyScreenData : LobbyRefreshLists {
    std::uint8_t awake = 0;
    std::uint8_t in_room = 0;
    std::int32_t screen_index = 2;  // 2 join, 4 contacts, 3 agency cell
    std::int32_t tab_mode = 0;
    std::uint8_t chat_opens_keyboard = 1;
    MissionListData* mission_list = nullptr;
    LobbyEntryList* shown = nullptr;
    std::int32_t target_id = -1;
    std::string target_name;
    LobbyListEntry retry_game;
    std::uint8_t cell_leader = 0;
    std::string cell_name;
};

// The reply ids of the join's questions.
inline constexpr std::int32_t kJoinConfirmReply = 30;
inline constexpr std::int32_t kJoinPasswordReply = 5024;

// The longest a join waits for the lobby's answer, in the lobby clock's
// milliseconds.
inline constexpr std::uint64_t kJoinWaitMs = 60000;

// The lobby string of a refused join by the lobby's error code.
std::int32_t online_join_failure_string(std::int32_t error_code);

// Records a lobby callback on a shown screen; a hidden screen (or a LAN
// game) leaves it unrecorded. True when recorded.
bool lobby_record_callback(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t kind,
                           std::int32_t value);

// Joins the game of an entry, online through the lobby; `ask` is set for a
// chosen row and clear for a retry after a question.
void join_lobby_game(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                     const LobbyListEntry& entry, bool ask);

// The answer to the password keyboard: the password goes to the lobby and
// the waiting game is joined again without asking.
void join_with_password(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                        const std::string& password);

// The agency cell screen's fill on wake: the cell's members, name and
// message, and the leader's controls shown or hidden. Nothing happens while
// the screen is already filled.
void agency_cell_actions(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data);

// The agency cell screen's leave: the member lists go back to the lobby
// once.
void agency_cell_leave(gui::GuiRuntime& runtime, LobbyScreenData& data);

// The lobby strings of a refused contact add and cell invitation by the
// lobby's error code.
std::int32_t add_contact_failure_string(std::int32_t error_code);
std::int32_t cell_invite_failure_string(std::int32_t error_code);

// Adds the account as a contact, with a busy popup while the lobby works
// and the outcome after.
void add_contact(gui::GuiRuntime& runtime, std::int32_t account, const std::string& name);

// The contact name typed on the keyboard: an unknown name is reported, a
// known one added.
void contact_name_typed(gui::GuiRuntime& runtime, const std::string& typed);

// Invites a lobby player into the local agent's agency cell from their
// agent information; a refusal with error 63 asks the question of lobby
// string 85, whose answer (reply id 19) changes nothing.
void invite_to_cell(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t player_id,
                    const std::string& name);

}  // namespace tovik::frontend_screens
