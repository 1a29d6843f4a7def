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

// The record of a lobby screen, kept in its widget's GuiNetJoinMissionData
// beside the navigator head (which holds the start button and the screen's
// navigator index: 2 join, 4 contacts, 3 agency cell). The widgets are
// bound by name at activation; a widget of another type counts as absent.
struct LobbyScreenData : gui::GuiFrontendRecord, LobbyRefreshLists {
    std::uint8_t awake = 0;
    std::uint8_t in_room = 0;
    std::int32_t tab_mode = 0;
    std::uint8_t chat_opens_keyboard = 1;
    gui::Widget* mission_list_widget = nullptr;  // a GuiMissionList
    MissionListData* mission_list = nullptr;     // its record
    gui::Widget* chat_display = nullptr;         // a GuiChatWindow
    gui::Widget* join_game = nullptr;            // the four tabs
    gui::Widget* agent_chat = nullptr;
    gui::Widget* agent_info = nullptr;
    gui::Widget* agent_remove = nullptr;
    gui::Widget* show_toggle = nullptr;  // join screen
    gui::Widget* online_prefs = nullptr;
    gui::Widget* host_game = nullptr;
    gui::Widget* invite_contact = nullptr;  // contacts screen
    gui::Widget* remove_contact = nullptr;
    gui::Widget* agency_message = nullptr;  // agency cell screen (a GuiTextWidget)
    gui::Widget* resign_cell = nullptr;
    gui::Widget* invite_agent = nullptr;
    gui::Widget* set_message = nullptr;
    LobbyEntryList* shown = nullptr;
    std::int32_t target_id = -1;
    std::string target_name;
    LobbyListEntry retry_game;
    // The join under way carries a password the player typed: a refusal
    // for the password then says the password was wrong before asking again.
    std::uint8_t password_given = 0;
    std::uint8_t cell_leader = 0;
    std::string cell_name;
};

inline constexpr std::uint8_t kNetJoinMissionType = 53;
inline constexpr std::uint8_t kNetContactsType = 60;
inline constexpr std::uint8_t kNetAgencyCellType = 61;

// The reply ids of the chat keyboard and of the join's questions.
inline constexpr std::int32_t kLobbyChatReply = 29;
inline constexpr std::int32_t kJoinConfirmReply = 30;
inline constexpr std::int32_t kJoinPasswordReply = 5024;
// The answer to the popup that says a typed password was refused: the
// password keyboard opens again.
inline constexpr std::int32_t kJoinWrongPasswordReply = 5025;

// What a joiner reads when the host refused the password it typed. The
// game's strings have no words for it (the console's joiner was asked again
// without a reason), so these are the port's.
inline constexpr const char* kJoinWrongPasswordText = "The host refused that password.";

// The longest a join waits for the lobby's answer, in the lobby clock's
// milliseconds.
inline constexpr std::uint64_t kJoinWaitMs = 60000;

// The lobby string of a refused join by the lobby's error code.
std::int32_t online_join_failure_string(std::int32_t error_code);

// Records a lobby callback on a shown screen; a hidden screen (or a LAN
// game) leaves it unrecorded. True when recorded.
bool lobby_record_callback(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t kind,
                           std::int32_t value);

// Joins the game of an entry, online through the lobby or, in LAN mode
// without the lobby, through the front end's LAN link; `ask` is set for a
// chosen row and clear for a retry after a question.
void join_lobby_game(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                     const LobbyListEntry& entry, bool ask);

// The answer to the password keyboard: the password goes to the lobby and
// the waiting game is joined again without asking.
void join_with_password(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& data,
                        const std::string& password);

// The keyboard that asks for the password of the game waiting in
// `retry_game`, its answer to this screen.
void ask_join_password(gui::GuiRuntime& runtime, gui::Widget& screen);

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

// Invites a lobby player into the local agent's agency cell. From their
// agent information (`ask_when_refused_63`) a refusal with error 63 asks
// the question of lobby string 85, whose answer (reply id 19) changes
// nothing; the agency cell screen's invitation by name reports it as any
// other refusal.
void invite_to_cell(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t player_id,
                    const std::string& name, bool ask_when_refused_63 = true);

// ---- The frame the three screens share.

// The lobby record of a screen of type 53, 60 or 61 once it is activated.
LobbyScreenData& lobby_screen_data(gui::Widget& screen);

void lobby_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void lobby_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void lobby_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void lobby_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
bool lobby_input(gui::GuiRuntime& runtime, gui::Widget& screen, const gui::GuiInputEvent& event);
// The shared message handling, for what the per-type handlers leave.
bool lobby_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                   std::int32_t a, std::int32_t b);
// Chooses tab mode 0 to 3; true when the list has rows (focused when asked),
// otherwise the mode's empty-list popup.
bool lobby_set_mode(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t mode, bool focus);
// A tab's press; false when the widget is no tab.
bool lobby_tab_pressed(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* widget, bool from_button);
// View 0 the games, 1 to 3 the people, 4 the list as it is; each with its
// column layout.
void lobby_show_view(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t view);
// The chat keyboard to the entry's player, or without one to everyone.
void lobby_chat_keyboard(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry* entry);
// The screen's lists from the lobby, and in LAN mode from the LAN browse.
void lobby_refresh_lists(gui::GuiRuntime& runtime, gui::Widget& screen);
void lobby_refresh_lan_games(gui::GuiRuntime& runtime, gui::Widget& screen);
// The navigator's leave of the join and contacts screens: the lobby room or
// the contact list is left once.
void join_mission_leave(gui::GuiRuntime& runtime, gui::Widget& screen);
void contacts_leave(gui::GuiRuntime& runtime, gui::Widget& screen);

// ---- The screens' own parts.
void join_mission_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void set_show_toggle_label(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& key);
bool net_join_mission_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                              std::uint16_t id, std::int32_t a, std::int32_t b);
bool net_contacts_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                          std::int32_t a, std::int32_t b);
bool agency_cell_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                         std::int32_t a, std::int32_t b);
void ask_remove_contact(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry);
void ask_remove_member(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry);
// The agency cell's look at the lobby messages: a message naming the cell
// ends the visit.
void check_cell_messages(gui::GuiRuntime& runtime, gui::Widget& screen);
// A lobby player's agent information, row action of tab mode 1.
void show_lobby_agent_info(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry);

void register_lobby_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
