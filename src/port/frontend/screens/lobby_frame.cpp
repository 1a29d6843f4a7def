// The frame the join mission, contacts and agency cell screens share: the
// widgets bound at activation, the tabs and what a chosen row does under
// each, the list views, the pad keys, the chat window fed from the lobby,
// and entering and leaving the screen's lobby room.

#include "lobby_screen.h"

#include "gui_arith.h"

#include <memory>

#include "lobby_chat.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::uint8_t kFrameTextType = 1;
constexpr std::uint8_t kFrameButtonType = 2;
constexpr std::uint8_t kFrameChatType = 55;
constexpr std::uint8_t kFrameScrollBarType = 17;
constexpr std::uint32_t kFramePageButtons = gui::kPadL1 | gui::kPadR1;
constexpr std::uint32_t kFrameChatButtons = gui::kPadL2 | gui::kPadR2;
constexpr std::int32_t kFrameTabParameter = 0x4B9C68;
constexpr std::int32_t kFrameChatTitle = 100;
constexpr std::int32_t kFrameChatFailed = 101;
constexpr std::size_t kFrameChatLimit = 64;
constexpr std::int32_t kFrameCommandCenter = 1;
constexpr std::int32_t kFrameMessagesPage = 9;

// Checks only that the widget has its record. Whether the lobby data inside it exists is checked
// by lobby_screen_data().
gui::GuiNetJoinMissionData& frame_head(gui::Widget& screen) {
    if (!screen.data.net_join_mission)
        throw_gui_runtime_unhosted(0x0033f338u, "a lobby screen handler on a widget without its record");
    return *screen.data.net_join_mission;
}

bool frame_online(gui::GuiRuntime& runtime) { return runtime.host().online_active(); }

// List rows refer to entries by index, so emptying the entries also marks the list dirty to have
// rows built from the old ones replaced.
void frame_clear(LobbyEntryList& list) {
    list.entries.clear();
    list.dirty = 1;
}

// The mode numbers are shared with tab_mode, the list's filter_kind and the switch in
// frame_row_chosen(): 0 chat, 1 info, 2 join, 3 remove. A change to one has to be made in all of
// them.
gui::Widget* frame_tab_of_mode(const LobbyScreenData& d, std::int32_t mode) {
    switch (mode) {
    case 0: return d.agent_chat;
    case 1: return d.agent_info;
    case 2: return d.join_game;
    case 3: return d.agent_remove;
    default: return nullptr;
    }
}

// The null test matters because a screen may lack one of the tabs; without it, a null widget would
// compare equal to the missing tab.
bool frame_is_tab(const LobbyScreenData& d, const gui::Widget* widget) {
    return widget != nullptr &&
           (widget == d.join_game || widget == d.agent_chat || widget == d.agent_info || widget == d.agent_remove);
}

// Hands the list the shown entries under a column layout, from its first row.
void frame_hand_list(gui::GuiRuntime& runtime, LobbyScreenData& d, std::int32_t layout) {
    if (!d.mission_list_widget || !d.mission_list) return;
    runtime.list_select(*d.mission_list_widget, 0, 0);
    lobby_columns(runtime, *d.mission_list_widget, layout);
    // The source goes in before the reset and the refresh, so that the rows are built from the
    // newly shown entries and not from the previous ones.
    d.mission_list->source = d.shown;
    mission_list_reset_selection(*d.mission_list);
    mission_list_refresh(runtime, *d.mission_list_widget);
}

// After this the list no longer refers to the screen's entries, so callers run it before they
// empty them.
void frame_detach_list(gui::GuiRuntime& runtime, LobbyScreenData& d) {
    if (!d.mission_list_widget || !d.mission_list) return;
    d.mission_list->source = nullptr;
    mission_list_reset_selection(*d.mission_list);
    mission_list_refresh(runtime, *d.mission_list_widget);
}

// Step 2 of the sleep, which the navigator's leave runs too: the room, the
// contact list or the member lists go back to the lobby once.
void frame_leave_room(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& d) {
    // Both the navigator's leave and the sleep come here; whichever is second finds in_room at 0
    // and sends the host nothing more.
    if (!d.in_room) return;
    if (screen.type == kNetAgencyCellType) {
        // The cell's own leave detaches the list's rows the same way.
        d.shown = nullptr;
        frame_detach_list(runtime, d);
        // Clears in_room itself, which is why this branch returns early. It must still be set at
        // this point, or the call would do nothing.
        agency_cell_leave(runtime, d);
        return;
    }
    d.shown = nullptr;
    frame_detach_list(runtime, d);
    runtime.repeat_buttons |= kFramePageButtons;
    gui::GuiHost& host = runtime.host();
    if (screen.type == kNetContactsType) {
        if (frame_online(runtime)) {
            // Read before lobby_contacts_end(), because the test below is about the state being
            // left and the call may change it.
            const std::int32_t state = host.lobby_state();
            host.lobby_contacts_end();
            if (state == 6 || state == 10) {
                frame_clear(d.chat_lines);
                frame_clear(d.people);
            }
        }
    } else if (frame_online(runtime)) {
        host.lobby_room_leave();
    }
    // Cleared even when offline, so that a dropped connection does not keep the next wake from
    // entering again.
    d.in_room = 0;
}

void frame_contacts_wake(gui::GuiRuntime& runtime, LobbyScreenData& d) {
    if (d.in_room) return;
    gui::GuiHost& host = runtime.host();
    if (frame_online(runtime)) {
        // A channel still held in state 4 is left first. The state is then read again, since
        // leaving may have changed it.
        if (host.lobby_state() == 4) host.lobby_channel_leave();
        const std::int32_t state = host.lobby_state();
        if (state == 9 || state == 0) {
            frame_clear(d.chat_lines);
            frame_clear(d.people);
        }
        host.lobby_contacts();
        // Remembering the revision lets lobby_refresh_lists() tell a changed contact list from the
        // one present at entry, and ask about the contacts' games only for a changed one.
        d.people_revision = host.buddy_list().revision;
    }
    if (d.mission_list) {
        d.mission_list->show_level = 1;
        d.mission_list->in_game_joinable = 1;
    }
    d.in_room = 1;
}

// The chat keyboard's answer: the typed line to the player (or the room).
void frame_chat_send(gui::GuiRuntime& runtime, LobbyScreenData& d, gui::Widget* sender) {
    // The sender is the keyboard widget. If it has no keyboard data or no result, the text becomes
    // empty and nothing is sent.
    const gui::GuiKeyboardData* keyboard = sender ? sender->data.keyboard.get() : nullptr;
    const std::string text =
        gui::string_before_nul(keyboard && keyboard->result ? *keyboard->result : std::string());
    // A target of -1, set at each wake, means that no chat keyboard has been opened yet. 0 is a
    // valid target and stands for the room.
    if (d.target_id == -1 || text.empty()) return;
    // Being offline and having the host refuse the line end in the same failure popup.
    if (!frame_online(runtime) || !runtime.host().lobby_chat_send(text, d.target_id))
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(kFrameChatFailed), nullptr, 0);
}

// The address only marks which caller is meant in the error thrown when the window is missing.
gui::Widget& frame_chat_window(LobbyScreenData& d, std::uint32_t address) {
    if (!d.chat_display) throw_gui_runtime_unhosted(address, "the chat scroll of a missing chat_display");
    return *d.chat_display;
}

// Goes from the row on screen to its entry in two steps: rows[row].entry is an index into
// shown->entries, so if row 2 holds entry 5, the action gets entries[5]. Both indexes are
// range-checked, and a negative one is dropped without a message.
void frame_row_chosen(gui::GuiRuntime& runtime, gui::Widget& screen, LobbyScreenData& d, std::int32_t row) {
    if (!d.shown || !d.mission_list) return;
    const std::vector<LobbyListRow>& rows = d.mission_list->rows;
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
    const LobbyListRow& chosen = rows[static_cast<std::size_t>(row)];
    if (chosen.entry < 0 || static_cast<std::size_t>(chosen.entry) >= d.shown->entries.size()) return;
    // A row with bit 0 clear is listed but cannot be chosen.
    if ((chosen.flags & 1) == 0) return;
    // A copy: the actions below may rebuild the list the entry lives in.
    const LobbyListEntry entry = d.shown->entries[static_cast<std::size_t>(chosen.entry)];
    switch (d.tab_mode) {
    case 0: lobby_chat_keyboard(runtime, screen, &entry); break;
    case 1: show_lobby_agent_info(runtime, screen, entry); break;
    case 2: join_lobby_game(runtime, screen, d, entry, true); break;
    // Removing depends on the screen: a contact on one, a cell member on the other. On the join
    // mission screen this mode does nothing.
    case 3:
        if (screen.type == kNetContactsType)
            ask_remove_contact(runtime, screen, entry);
        else if (screen.type == kNetAgencyCellType)
            ask_remove_member(runtime, screen, entry);
        break;
    default: break;
    }
}

}  // namespace

// The way from a widget to its lobby data. The cast gives null for an empty pointer too, so a
// handler that runs before lobby_activate() throws here instead of working on nothing.
LobbyScreenData& lobby_screen_data(gui::Widget& screen) {
    gui::GuiNetJoinMissionData& head = frame_head(screen);
    auto* d = dynamic_cast<LobbyScreenData*>(head.screen.get());
    if (!d) throw_gui_runtime_unhosted(0x0033f338u, "a lobby screen that was never activated");
    return *d;
}

// Binds the named children once and collects them in a local object. head.screen receives it only
// at the end, so a throw on the way does not install half-bound data.
void lobby_activate(gui::GuiRuntime& runtime, gui::Widget& screen) {
    gui::GuiNetJoinMissionData& head = frame_head(screen);
    runtime.activate_widget(screen);
    auto d = std::make_unique<LobbyScreenData>();
    head.start_button = gui::GuiRuntime::find_widget(&screen, "start_button");
    d->mission_list_widget = child_of_type(screen, "mission_list", kMissionListType);
    d->mission_list = mission_list_data(d->mission_list_widget);
    // Keeps the rule that a non-null mission_list_widget implies a non-null mission_list.
    // lobby_wake(), lobby_message() and lobby_set_mode() test only the widget and then use the
    // data.
    if (!d->mission_list) d->mission_list_widget = nullptr;
    d->chat_display = child_of_type(screen, "chat_display", kFrameChatType);
    gui::Widget* scroll_bar = child_of_type(screen, "vscrollbar2", kFrameScrollBarType);
    d->join_game = child_of_type(screen, "join_game", kFrameButtonType);
    d->agent_chat = child_of_type(screen, "agent_chat", kFrameButtonType);
    d->agent_info = child_of_type(screen, "agent_info", kFrameButtonType);
    d->agent_remove = child_of_type(screen, "agent_remove", kFrameButtonType);
    // The three screen types share the widgets above and differ in these. The last branch takes
    // any type that is neither contacts nor agency cell.
    if (screen.type == kNetContactsType) {
        d->invite_contact = child_of_type(screen, "invite_contact", kFrameButtonType);
        d->remove_contact = child_of_type(screen, "remove_contact", kFrameButtonType);
    } else if (screen.type == kNetAgencyCellType) {
        d->resign_cell = child_of_type(screen, "resign_cell", kFrameButtonType);
        d->invite_agent = child_of_type(screen, "invite_agent", kFrameButtonType);
        d->set_message = child_of_type(screen, "set_message", kFrameButtonType);
        d->agency_message = child_of_type(screen, "agency_message", kFrameTextType);
    } else {
        d->show_toggle = child_of_type(screen, "show_toggle", kFrameButtonType);
        d->online_prefs = child_of_type(screen, "online_prefs", kFrameButtonType);
        d->host_game = child_of_type(screen, "host_game", kFrameButtonType);
    }
    // The chat window is required, since the setup below dereferences it.
    if (!d->chat_display)
        throw_gui_runtime_unhosted(0x0033f338u, "the lobby screen's +7c store into a missing chat_display");
    lobby_chat_setup(runtime, *d->chat_display, scroll_bar);
    // On the contacts screen a press on the chat tab then moves to the list like the other tabs,
    // so the player picks a person instead of writing to the room.
    if (screen.type == kNetContactsType) d->chat_opens_keyboard = 0;
    if (d->agency_message) {
        // The cell's message is cut short like the list's names.
        d->agency_message->text_option_b = 1;
        // A layout that already exists holds its own copy of the option and has to be changed
        // along with the widget.
        if (d->agency_message->layout) d->agency_message->layout->option_b = 1;
    }
    head.screen = std::move(d);
}

// Enters the room or lists for the screen's type first, and only then picks a view, because
// showing a view tells the host which list it wants and reads what the entry has filled in.
void lobby_wake(gui::GuiRuntime& runtime, gui::Widget& screen) {
    gui::GuiNetJoinMissionData& head = frame_head(screen);
    LobbyScreenData& d = lobby_screen_data(screen);
    runtime.wake_widget(screen);
    if (screen.type == kNetContactsType)
        frame_contacts_wake(runtime, d);
    else if (screen.type == kNetAgencyCellType)
        agency_cell_actions(runtime, screen, d);
    else
        join_mission_wake(runtime, screen);
    if (head.start_button) head.start_button->value = -1;
    // agency_cell_actions() may just have set this. Clearing it makes lobby_show_view() below see
    // a change, so the host is told the list kind at every wake that finds it online.
    d.shown = nullptr;
    d.target_id = -1;
    d.target_name.clear();
    if (d.mission_list_widget) {
        lobby_show_view(runtime, screen, 1);
        d.mission_list->screen_id = head.navigator_index;
        d.mission_list_widget->data.text_list->paging = 1;
    }
    d.awake = 1;
    gui::GuiHost& host = runtime.host();
    if (gui::Widget* name = child_of_type(screen, "agent_name", kFrameTextType))
        runtime.set_text(*name, gui::string_before_nul(host.profile_agent_name(agent_of(runtime)).value_or("")),
                         false);
    // Wipes what an earlier callback recorded, so that it is not taken for an answer to this
    // screen.
    runtime.lobby_callback_received = 0;
    runtime.lobby_callback_kind = 0;
    runtime.lobby_callback_value = 0;
    runtime.repeat_buttons |= kFrameChatButtons | kFramePageButtons;
    // LAN play has no messages page to open: lobby_input() ignores Start in this mode, and the
    // start button is hidden to match.
    if (runtime.lan_mode) {
        host.lan_browse(1);
        gui::set_widget_flag(head.start_button, static_cast<std::uint16_t>(gui::kWidgetShown | gui::kWidgetEnabled),
                             false);
    }
}

// Runs each frame. The lists are refreshed before the children are updated, so the widgets work
// with this frame's entries, and the chat lines gathered by the refresh are passed on afterwards.
void lobby_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames) {
    gui::GuiNetJoinMissionData& head = frame_head(screen);
    LobbyScreenData& d = lobby_screen_data(screen);
    if (frame_online(runtime)) lobby_refresh_lists(runtime, screen);
    runtime.update_children(screen, frames);
    if (screen.type == kNetAgencyCellType)
        check_cell_messages(runtime, screen);
    else
        runtime.show_server_notice(screen, head.start_button);
    // L2 and R2 repeat for chat scrolling only while this screen is the canvas's last child. Once
    // another widget is added after it, such as a popup, the repeat is switched off.
    if (!runtime.canvas.children.empty() && runtime.canvas.children.back() == &screen)
        runtime.repeat_buttons |= kFrameChatButtons;
    else
        runtime.repeat_buttons &= ~kFrameChatButtons;
    // chat_lines works as a queue: its entries go to the window here and are cleared just below.
    // Without the clearing, the same lines would be added again on the next frame.
    if (d.chat_display)
        for (const LobbyListEntry& line : d.chat_lines.entries)
            chat_add_line(runtime, *d.chat_display, line.name, line.text, line.chat_flag != 0);
    frame_clear(d.chat_lines);
    if (screen.type == kNetAgencyCellType && d.agency_message)
        runtime.set_text(*d.agency_message, gui::string_before_nul(runtime.host().cell_message()), false);
    if (runtime.lan_mode) lobby_refresh_lan_games(runtime, screen);
}

// Leaves the room while the connection and the lists are still in place, then detaches and empties
// them. Clearing the entries earlier would leave list rows with indexes into nothing.
void lobby_sleep(gui::GuiRuntime& runtime, gui::Widget& screen) {
    LobbyScreenData& d = lobby_screen_data(screen);
    runtime.sleep_widget(screen);
    frame_leave_room(runtime, screen, d);
    // Repeated here because frame_leave_room() returns early when the navigator's leave has
    // already run, and a view may have been set since.
    d.shown = nullptr;
    frame_detach_list(runtime, d);
    d.chat_lines.entries.clear();
    d.people.entries.clear();
    d.games.entries.clear();
    d.awake = 0;
    runtime.repeat_buttons &= ~kFrameChatButtons;
    if (runtime.lan_mode) runtime.host().lan_browse(0);
}

// Run by the navigator ahead of the sleep, which then finds the room already left.
void join_mission_leave(gui::GuiRuntime& runtime, gui::Widget& screen) {
    frame_leave_room(runtime, screen, lobby_screen_data(screen));
}

void contacts_leave(gui::GuiRuntime& runtime, gui::Widget& screen) {
    frame_leave_room(runtime, screen, lobby_screen_data(screen));
}

// Takes only fresh presses from the first port. True means the event is used up; false lets it go
// on to others.
bool lobby_input(gui::GuiRuntime& runtime, gui::Widget& screen, const gui::GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    LobbyScreenData& d = lobby_screen_data(screen);
    gui::Widget* focused = runtime.focused();
    switch (event.code) {
    // Both buttons step back from the list to the tab it belongs to. With the focus elsewhere,
    // Left is passed on while Triangle goes to the command center page.
    case gui::kPadTriangle:
    case gui::kPadLeft: {
        gui::Widget* tab = frame_tab_of_mode(d, d.tab_mode);
        if (d.mission_list_widget && focused == d.mission_list_widget && tab) {
            runtime.set_focus(tab);
            runtime.send_message(tab, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
            return true;
        }
        if (event.code != gui::kPadTriangle) return false;
        runtime.net_navigator(screen, kFrameCommandCenter);
        return true;
    }
    case gui::kPadR2:
        runtime.ml_text_scroll_up(frame_chat_window(d, 0x0033dc58u), false);
        return true;
    case gui::kPadL2:
        runtime.ml_text_scroll_down(frame_chat_window(d, 0x0033dcbcu), false);
        return true;
    case gui::kPadSelect:
        lobby_chat_to_end(runtime, frame_chat_window(d, 0x0033dd1cu));
        return true;
    case gui::kPadRight:
        if (!frame_is_tab(d, focused)) return false;
        // Right acts as a press on the focused tab, but with from_button false, so the chat tab
        // moves into the list instead of opening the keyboard for the room.
        lobby_tab_pressed(runtime, screen, focused, false);
        runtime.send_message(focused, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
        return true;
    case gui::kPadStart:
        if (!d.awake || runtime.lan_mode) return false;
        // Stored before navigating, so that the messages page knows which page to return to.
        runtime.messages_return_index = frame_head(screen).navigator_index;
        runtime.net_navigator(screen, kFrameMessagesPage);
        return true;
    default: return false;
    }
}

// Cases that end in break, and unknown messages, fall through to the network screens' common
// handler at the end; those that return true stop here.
bool lobby_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                   std::int32_t a, std::int32_t b) {
    LobbyScreenData& d = lobby_screen_data(screen);
    switch (id) {
    case gui::kMsgFocusGained:
        if (!d.mission_list_widget || sender == d.mission_list_widget) break;
        {
            // Moving the focus over the tabs previews the list under that tab's filter. Only
            // filter_kind changes; tab_mode, which decides what a chosen row does, waits for a
            // press. The info tab and any other widget give kind 1.
            std::uint8_t kind = 1;
            if (sender && sender == d.agent_chat)
                kind = 0;
            else if (sender && sender == d.join_game)
                kind = 2;
            else if (sender && sender == d.agent_remove)
                kind = 3;
            // An unchanged filter skips the rebuild, which would otherwise reset the selection on
            // each focus change.
            if (d.mission_list->filter_kind != kind) {
                d.mission_list->filter_kind = kind;
                mission_list_reset_selection(*d.mission_list);
                mission_list_build_rows(runtime, *d.mission_list_widget);
            }
        }
        return true;
    case gui::kMsgPressed:
        if (!frame_is_tab(d, sender)) break;
        lobby_tab_pressed(runtime, screen, sender, true);
        return true;
    case gui::kMsgCellChosen:
        if (!d.mission_list_widget || sender != d.mission_list_widget) break;
        // For this message b is the row number.
        frame_row_chosen(runtime, screen, d, b);
        return true;
    case gui::kMsgPopupAnswered:
        if (a == kLobbyChatReply) {
            frame_chat_send(runtime, d, sender);
            return true;
        }
        if (a == kJoinConfirmReply) {
            // Copied because join_lobby_game() is also given d and may overwrite retry_game while
            // it still reads the game.
            const LobbyListEntry game = d.retry_game;
            join_lobby_game(runtime, screen, d, game, false);
            return true;
        }
        if (a == kJoinPasswordReply) {
            const gui::GuiKeyboardData* keyboard = sender ? sender->data.keyboard.get() : nullptr;
            // A keyboard without a result counts as answered, but no join is tried.
            if (keyboard && keyboard->result) join_with_password(runtime, screen, d, *keyboard->result);
            return true;
        }
        if (a == kJoinWrongPasswordReply) {
            ask_join_password(runtime, screen);
            return true;
        }
        break;
    case gui::kMsgPopupDeclined:
        // Giving up on the chat or password keyboard needs no action, so it is used up here; other
        // declined popups go to the common handler.
        if (a == kLobbyChatReply || a == kJoinPasswordReply) return true;
        break;
    case gui::kMsgStringPopup:
        if (runtime.lan_session) break;
        return lobby_record_callback(runtime, screen, a, b);
    default: break;
    }
    return runtime.net_screen_event(screen, sender, id, a, b);
}

// Makes a tab current and filters the list for it. The result says whether the list has any rows,
// which callers use to decide on a follow-up; an empty list is explained in a popup and never
// takes the focus.
bool lobby_set_mode(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t mode, bool focus) {
    LobbyScreenData& d = lobby_screen_data(screen);
    // Set before the check for a list, so the mode changes even on a screen without one.
    d.tab_mode = mode;
    if (!d.mission_list_widget) return false;
    if (d.mission_list->filter_kind != mode) {
        d.mission_list->filter_kind = static_cast<std::uint8_t>(mode);
        mission_list_reset_selection(*d.mission_list);
        mission_list_build_rows(runtime, *d.mission_list_widget);
    }
    if (!d.mission_list->rows.empty()) {
        if (focus) runtime.set_focus(d.mission_list_widget);
        return true;
    }
    // Indexed by mode: an empty join list, mode 2, shows string 16, and an empty chat list, mode
    // 0, shows string 17.
    static constexpr std::int32_t kEmptyListStrings[] = {17, 18, 16, 19};
    if (mode >= 0 && mode <= 3)
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(kEmptyListStrings[mode]), nullptr, 0);
    return false;
}

// Answers whether the widget was one of the tabs, not whether its list had rows.
bool lobby_tab_pressed(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* widget, bool from_button) {
    LobbyScreenData& d = lobby_screen_data(screen);
    if (!widget) return false;
    std::int32_t mode = -1;
    if (widget == d.agent_chat) {
        if (d.chat_opens_keyboard && from_button) {
            // A direct press on the chat tab writes to the whole room: the null entry becomes
            // target 0. The keyboard opens only if the list has rows, as otherwise the empty-list
            // popup is already up.
            if (lobby_set_mode(runtime, screen, 0, false)) lobby_chat_keyboard(runtime, screen, nullptr);
            return true;
        }
        mode = 0;
    } else if (widget == d.join_game) {
        mode = 2;
    } else if (widget == d.agent_info) {
        mode = 1;
    } else if (widget == d.agent_remove) {
        mode = 3;
    } else {
        return false;
    }
    lobby_set_mode(runtime, screen, mode, true);
    runtime.send_message(widget, &screen, 6, kFrameTabParameter, 0);
    return true;
}

// Views 1 to 3 show people and view 0 shows games; another number keeps the current list. The host
// hears of it only when the list changes, so going from view 1 to 2 just lays out other columns
// and starts again from the first row.
void lobby_show_view(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t view) {
    LobbyScreenData& d = lobby_screen_data(screen);
    if (view >= 1 && view <= 3) {
        if (d.shown != &d.people) {
            if (frame_online(runtime)) runtime.host().lobby_room_list_kind(0);
            d.shown = &d.people;
        }
    } else if (view == 0) {
        if (d.shown != &d.games) {
            if (frame_online(runtime)) runtime.host().lobby_room_list_kind(1);
            d.shown = &d.games;
        }
    }
    frame_hand_list(runtime, d, view);
}

void lobby_chat_keyboard(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry* entry) {
    LobbyScreenData& d = lobby_screen_data(screen);
    if (!d.mission_list || !d.mission_list->source || !frame_online(runtime)) return;
    // Stored now because the keyboard's answer arrives later as a message that carries only the
    // text; frame_chat_send() reads the target from here.
    d.target_id = entry ? entry->id : 0;
    if (gui::Widget* keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD")))
        runtime.open_keyboard(*keyboard, runtime.lobby_string(kFrameChatTitle), std::string(), &screen,
                              static_cast<std::int32_t>(kFrameChatLimit), kLobbyChatReply, 1);
}

// Gathers all that the host knows into one snapshot and lets lobby_refresh_from() apply it. The
// game status and chat are read for all screens, the people and games according to the screen's
// type.
void lobby_refresh_lists(gui::GuiRuntime& runtime, gui::Widget& screen) {
    LobbyScreenData& d = lobby_screen_data(screen);
    gui::GuiHost& host = runtime.host();
    LobbySnapshot snapshot;
    snapshot.game_status = host.lobby_game_status_list();
    snapshot.chat_records = host.lobby_chat_records();
    snapshot.chat_history_lines = host.chat_history_lines();
    std::vector<LobbyGameStatusRecord> contact_games;
    LobbyPeopleSource source = LobbyPeopleSource::players;
    if (screen.type == kNetAgencyCellType) {
        // Cell members come without a revision number, unlike the contact and player lists.
        source = LobbyPeopleSource::cell_members;
        for (const gui::CellMember& member : host.cell_member_list())
            snapshot.people.push_back({member.account_id, member.name, member.presence, 0});
    } else if (screen.type == kNetContactsType) {
        source = LobbyPeopleSource::contacts;
        // A local copy of the list, so its people can be moved into the snapshot instead of being
        // copied a second time.
        gui::LobbyPersonList contacts = host.buddy_list();
        snapshot.people_revision = contacts.revision;
        snapshot.people = std::move(contacts.people);
        // The lobby is asked about a contact's game only when the list is
        // rebuilt.
        if (snapshot.people_revision != d.people_revision)
            for (const LobbyPersonRecord& contact : snapshot.people)
                if (contact.presence == 3)
                    if (std::optional<LobbyGameStatusRecord> status = host.lobby_game_status(contact.game_id))
                        contact_games.push_back(*status);
    } else {
        // Players and games carry separate revisions, so a change in one list can be told from a
        // change in the other.
        gui::LobbyPersonList players = host.lobby_player_list();
        snapshot.people_revision = players.revision;
        snapshot.people = std::move(players.people);
        gui::LobbyGameList games = host.lobby_game_list();
        snapshot.games_revision = games.revision;
        snapshot.games = std::move(games.games);
    }
    lobby_refresh_from(d, source, snapshot, contact_games);
}

void lobby_refresh_lan_games(gui::GuiRuntime& runtime, gui::Widget& screen) {
    // The browse hears the hosts' answers only when its session is polled;
    // nothing else polls it while this screen is up, so without this the
    // list would stay empty however many games the LAN holds.
    runtime.host().lan_poll();
    // Polling comes first, so that answers heard in this frame are already among the games read
    // here.
    lobby_refresh_lan_from(lobby_screen_data(screen), lobby_lan_game_records(runtime.host().lan_games()));
}

}  // namespace tovik::frontend_screens
