// What the join mission, contacts and agency cell screens add to the
// lobby frame: their own buttons, keyboards and questions, handled before
// the frame's shared handling.

#include "lobby_screen.h"

#include "gui_arith.h"

#include <stdexcept>

#include "agent_info_screen.h"
#include "gui_frontend_handlers.h"
#include "online_screens.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

// Gives three lobby screens their own behaviour on top of the shared lobby code. Each message
// function first looks for presses, focus changes and popup answers that belong to its screen, and
// passes whatever it did not finish to lobby_message. Questions and keyboards work in two steps: a
// popup or keyboard is opened with a reply id, and the answer comes back as a later
// kMsgPopupAnswered message whose first argument is that id. Whatever the second step needs is
// kept in the screen's LobbyScreenData in between, such as target_id and target_name. Server calls
// run under a busy popup that is closed once the result is known.
constexpr std::uint8_t kTypesTextType = 1;
constexpr std::int32_t kTypesCommandCenter = 1;
constexpr std::int32_t kTypesOptionsPage = 5;
constexpr std::int32_t kTypesNoRoomString = 90;
constexpr std::int32_t kTypesNoRoomReply = 11;
constexpr std::int32_t kTypesRegionOffset = kUniverseNameOffset;

// Reply ids of the contacts and agency cell screens.
constexpr std::int32_t kContactNameReply = 12;
// These ids share one number space with the other replies that reach lobby_message, because the
// message functions tell answers apart by this number alone. A new id must not collide with one
// already in use on the same screen.
constexpr std::int32_t kRemoveContactReply = 13;
constexpr std::int32_t kCellMessageReply = 14;
constexpr std::int32_t kCellLeftReply = 15;
constexpr std::int32_t kInviteNameReply = 16;
constexpr std::int32_t kResignReply = 17;
constexpr std::int32_t kRemoveMemberReply = 18;
constexpr std::int32_t kCellNoticeReply = 23;

// The popup kinds: busy, one OK, a Yes/No question with the focus on No.
constexpr std::int32_t kBusyPopup = 0;
constexpr std::int32_t kResultPopup = 2;
// A lobby player's agent information: the refusal of the record, the wait
// while the screen loads and the activation's fade.
constexpr std::int32_t kTypesNoRecordString = 103;
constexpr std::int32_t kTypesRecordWaitString = 125;
constexpr std::int16_t kAgentInfoActivation = 20;
constexpr std::int32_t kQuestionPopup = 5;

// The typed text does not come back from here. The screen later receives kMsgPopupAnswered with
// the given reply id and the keyboard as sender, and types_typed reads the text from it. If the
// keyboard screen cannot be loaded nothing opens.
void types_keyboard(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t title, const std::string& text,
                    std::int32_t limit, std::int32_t reply) {
    if (gui::Widget* keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD")))
        runtime.open_keyboard(*keyboard, runtime.lobby_string(title), text, &screen, limit, reply, 1);
}

// A null sender, a sender without a keyboard record and a keyboard without a result all give an
// empty string, so callers need no checks of their own. The text is cut at its first NUL.
std::string types_typed(const gui::Widget* sender) {
    const gui::GuiKeyboardData* keyboard = sender ? sender->data.keyboard.get() : nullptr;
    return gui::string_before_nul(keyboard && keyboard->result ? *keyboard->result : std::string());
}

std::string types_formatted(gui::GuiRuntime& runtime, std::int32_t id, const std::string& name) {
    return runtime.format_lobby_string(id, name, std::nullopt);
}

// Without a reply_to the popup is only information. Pass the screen and a reply id when pressing
// OK must lead somewhere, as types_resign does.
void types_result(gui::GuiRuntime& runtime, const std::string& text, gui::Widget* reply_to = nullptr,
                  std::int32_t reply = 0) {
    runtime.open_popup(kResultPopup, std::nullopt, text, reply_to, reply);
}

// Second half of ask_remove_contact, which left the id and name in d. If the session has ended by
// the time the answer arrives, nothing happens and no popup opens.
void types_remove_contact(gui::GuiRuntime& runtime, LobbyScreenData& d) {
    gui::GuiHost& host = runtime.host();
    if (!host.online_active()) return;
    const std::int32_t busy =
        runtime.open_popup(kBusyPopup, std::nullopt, types_formatted(runtime, 54, d.target_name), nullptr, 0);
    const bool removed = host.buddy_remove(d.target_id);
    // The result opens while the busy popup is still up, so the busy one has to be closed by the
    // handle open_popup returned. The same order is used by the other server calls below.
    types_result(runtime, types_formatted(runtime, removed ? 55 : 56, d.target_name));
    runtime.close_popup(busy);
}

void types_cell_message_typed(gui::GuiRuntime& runtime, LobbyScreenData& d, const std::string& text) {
    const std::int32_t busy = runtime.open_popup(kBusyPopup, std::nullopt, runtime.lobby_string(66), nullptr, 0);
    if (runtime.host().cell_message_update(text)) {
        // The label changes only after the host has accepted the text. On a refusal the screen
        // keeps the message it showed before.
        if (d.agency_message) runtime.set_text(*d.agency_message, text, false);
    } else {
        types_result(runtime, runtime.lobby_string(67));
    }
    runtime.close_popup(busy);
}

// An empty name ends the invitation without any popup. Otherwise the name is turned into an
// account id first, and invite_to_cell carries on from there.
void types_invite_typed(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& name) {
    if (name.empty()) return;
    gui::GuiHost& host = runtime.host();
    const std::int32_t account = host.lobby_account_id(name);
    // The error code, not the returned id, decides whether the lookup worked. It has to be read
    // before another host call could change it.
    if (host.lobby_error_code() != 0) {
        types_result(runtime, runtime.lobby_string_arg(23, name));
        return;
    }
    invite_to_cell(runtime, screen, account, name, false);
}

void types_resign(gui::GuiRuntime& runtime, gui::Widget& screen) {
    gui::GuiHost& host = runtime.host();
    // The name is copied before resigning because the result texts still need it once the agent
    // has left the cell.
    const std::string name = gui::string_before_nul(host.cell_name());
    const std::int32_t busy =
        runtime.open_popup(kBusyPopup, std::nullopt, runtime.lobby_string_arg(70, name), nullptr, 0);
    if (host.cell_resign())
        types_result(runtime, runtime.lobby_string_arg(71, name), &screen, kCellLeftReply);
    else
        types_result(runtime, runtime.lobby_string_arg(72, name));
    runtime.close_popup(busy);
}

// Uses the target_id stored by ask_remove_member. Only the result is announced here; no entry is
// taken out of the lobby lists.
void types_remove_member(gui::GuiRuntime& runtime, LobbyScreenData& d) {
    const std::int32_t busy = runtime.open_popup(kBusyPopup, std::nullopt, runtime.lobby_string(82), nullptr, 0);
    const bool removed = runtime.host().cell_member_remove(d.target_id);
    types_result(runtime, runtime.lobby_string(removed ? 83 : 84));
    runtime.close_popup(busy);
}

}  // namespace

void join_mission_wake(gui::GuiRuntime& runtime, gui::Widget& screen) {
    LobbyScreenData& d = lobby_screen_data(screen);
    // The set-up below runs once per stay: in_room is set at the end, and later wakes return here
    // until it is cleared again.
    if (d.in_room) return;
    gui::GuiHost& host = runtime.host();
    const bool online = host.online_active();
    if (online) {
        if (host.lobby_state() == 4) host.lobby_channel_leave();
        // The state is read a second time on purpose. If leaving the channel has already moved it
        // from 4 to 9, the lists are emptied in this same wake.
        if (host.lobby_state() == 9) {
            for (LobbyEntryList* list : {&d.chat_lines, &d.people, &d.games}) {
                list->entries.clear();
                // Emptying a list does not mark it as changed, so the dirty flag is set by hand
                // along with it.
                list->dirty = 1;
            }
        }
        // A missing game room does not stop the set-up. The popup's OK comes back to
        // net_join_mission_message as kTypesNoRoomReply, which leaves for the command center.
        if (host.lobby_game_room() == 0)
            runtime.open_popup(kResultPopup, std::nullopt, runtime.lobby_string(kTypesNoRoomString), &screen,
                               kTypesNoRoomReply);
        d.games_revision = host.lobby_game_list().revision;
        d.people_revision = host.lobby_player_list().revision;
    }
    if (gui::Widget* mission = child_of_type(screen, "mission_name", kTypesTextType))
        runtime.set_text(*mission, gui::string_before_nul(runtime.level_title), false);
    if (gui::Widget* region = child_of_type(screen, "region_name", kTypesTextType))
        runtime.set_text(*region,
                         runtime.lan_mode ? std::string("LAN")
                                          : gui::string_before_nul(host.profile_string(agent_of(runtime),
                                                                                       kTypesRegionOffset)),
                         false);
    // View 0, room list kind 1 and the "ShowGames" label belong together. They are the same three
    // settings the toggle button restores, so change them in both places.
    lobby_show_view(runtime, screen, 0);
    if (online) host.lobby_room_list_kind(1);
    set_show_toggle_label(runtime, screen, "ShowGames");
    // With show_level at 0 the status column shows the AgentStatus texts instead of level names;
    // see list_status_text.
    if (d.mission_list) d.mission_list->show_level = 0;
    d.in_room = 1;
}

// If the string is missing or the screen has no toggle button, the present label stays.
void set_show_toggle_label(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& key) {
    LobbyScreenData& d = lobby_screen_data(screen);
    const std::optional<std::string> text = runtime.host().GetString(key);
    if (text && d.show_toggle) runtime.set_text(*d.show_toggle, gui::string_before_nul(*text), false);
}

// Returning true ends the message here. Everything else, including focus changes that have already
// switched the view, goes on to lobby_message.
bool net_join_mission_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                              std::uint16_t id, std::int32_t a, std::int32_t b) {
    LobbyScreenData& d = lobby_screen_data(screen);
    const bool online = runtime.host().online_active();
    if (id == gui::kMsgPopupAnswered && a == kTypesNoRoomReply) {
        runtime.net_navigator(screen, kTypesCommandCenter);
        return true;
    }
    if (id == gui::kMsgPressed && sender) {
        if (sender == d.online_prefs) {
            // Set before navigating so that the value is in place when the options page opens.
            runtime.online_options_entry = 2;
            runtime.net_navigator(screen, kTypesOptionsPage);
            return true;
        }
        if (sender == d.show_toggle) {
            // The current state is read from the list's layout, where 2 means the name column
            // alone; there is no separate flag. From layout 2 a press gives view 0, kind 1 and
            // "ShowGames". From layout 1, or without a list, it gives view 2, kind 0 and
            // "ShowPlayers".
            const bool names_only = d.mission_list && d.mission_list->layout == 2;
            lobby_show_view(runtime, screen, names_only ? 0 : 2);
            if (online) runtime.host().lobby_room_list_kind(names_only ? 1 : 0);
            set_show_toggle_label(runtime, screen, names_only ? "ShowGames" : "ShowPlayers");
            return true;
        }
        // Hosting from here has no behaviour of its own, online or not.
        if (sender == d.host_game) return true;
    }
    // Focus picks the view that suits the focused button. Focus on another widget, the toggle
    // included, leaves the view as it is.
    if (id == gui::kMsgFocusGained && sender) {
        if (sender == d.agent_chat || sender == d.agent_info)
            lobby_show_view(runtime, screen, 2);
        else if (sender == d.join_game || sender == d.host_game)
            lobby_show_view(runtime, screen, 0);
        else if (sender == d.online_prefs)
            lobby_show_view(runtime, screen, 4);
    }
    return lobby_message(runtime, screen, sender, id, a, b);
}

bool net_contacts_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                          std::int32_t a, std::int32_t b) {
    LobbyScreenData& d = lobby_screen_data(screen);
    // The null test on sender matters: without it a message with no sender would match a button
    // this screen does not have, since both pointers would be null.
    if (id == gui::kMsgPressed && sender && sender == d.invite_contact) {
        types_keyboard(runtime, screen, 64, std::string(), 15, kContactNameReply);
        return true;
    }
    // Focus on the list itself keeps the current view, so moving from a button into the list does
    // not change it. Other focus changes choose a view: 3 for joining, 4 for inviting and 1 for
    // the rest.
    if (id == gui::kMsgFocusGained && sender != d.mission_list_widget) {
        const std::int32_t view = sender && sender == d.join_game        ? 3
                                  : sender && sender == d.invite_contact ? 4
                                                                         : 1;
        lobby_show_view(runtime, screen, view);
    }
    // The answer does not say which contact was meant; types_remove_contact takes that from the
    // target stored when the question was asked.
    if (id == gui::kMsgPopupAnswered && a == kRemoveContactReply) {
        types_remove_contact(runtime, d);
        return true;
    }
    if (id == gui::kMsgPopupAnswered && a == kContactNameReply) {
        contact_name_typed(runtime, types_typed(sender));
        return true;
    }
    return lobby_message(runtime, screen, sender, id, a, b);
}

bool agency_cell_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender, std::uint16_t id,
                         std::int32_t a, std::int32_t b) {
    LobbyScreenData& d = lobby_screen_data(screen);
    gui::GuiHost& host = runtime.host();
    if (id == gui::kMsgPressed && sender) {
        if (sender == d.resign_cell) {
            const std::string name = gui::string_before_nul(host.cell_name());
            // A leader is asked with string 69 and an ordinary member with string 68. Nothing is
            // sent to the host until the answer arrives as kResignReply.
            runtime.open_popup(kQuestionPopup, std::nullopt, types_formatted(runtime, d.cell_leader ? 69 : 68, name),
                               &screen, kResignReply);
            return true;
        }
        if (sender == d.invite_agent) {
            types_keyboard(runtime, screen, 73, std::string(), 16, kInviteNameReply);
            return true;
        }
        if (sender == d.set_message) {
            // The keyboard opens with the current cell message, so the player edits it rather than
            // starting over. The two invitation keyboards start empty.
            types_keyboard(runtime, screen, 65, gui::string_before_nul(host.cell_message()), 40, kCellMessageReply);
            return true;
        }
    }
    // Same rule as on the contacts screen, with other buttons: 3 for the remove button, 4 for
    // resigning, inviting and setting the message, 1 otherwise. The message then still reaches
    // lobby_message.
    if (id == gui::kMsgFocusGained && sender != d.mission_list_widget) {
        std::int32_t view = 1;
        if (sender && sender == d.agent_remove)
            view = 3;
        else if (sender && (sender == d.resign_cell || sender == d.invite_agent || sender == d.set_message))
            view = 4;
        lobby_show_view(runtime, screen, view);
    }
    if (id == gui::kMsgPopupAnswered) {
        switch (a) {
        case kCellMessageReply: types_cell_message_typed(runtime, d, types_typed(sender)); return true;
        case kInviteNameReply: types_invite_typed(runtime, screen, types_typed(sender)); return true;
        case kResignReply: types_resign(runtime, screen); return true;
        case kRemoveMemberReply: types_remove_member(runtime, d); return true;
        // Two ways of no longer belonging here end alike: a completed resignation and the notice
        // opened by check_cell_messages.
        case kCellLeftReply:
        case kCellNoticeReply: runtime.net_navigator(screen, kTypesCommandCenter); return true;
        // Answers with other ids belong to popups of the shared lobby code and fall through to
        // lobby_message.
        default: break;
        }
    }
    return lobby_message(runtime, screen, sender, id, a, b);
}

// The answer arrives in a separate message, so the id and name are kept in the screen's record now
// instead of relying on the entry. Asking again overwrites the earlier target.
void ask_remove_contact(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry) {
    LobbyScreenData& d = lobby_screen_data(screen);
    d.target_id = entry.id;
    d.target_name = gui::string_before_nul(entry.name);
    runtime.open_popup(kQuestionPopup, std::nullopt, types_formatted(runtime, 53, d.target_name), &screen,
                       kRemoveContactReply);
}

void ask_remove_member(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry) {
    LobbyScreenData& d = lobby_screen_data(screen);
    // For anyone but the leader nothing opens and the stored target is left untouched.
    if (!d.cell_leader) return;
    d.target_id = entry.id;
    d.target_name = gui::string_before_nul(entry.name);
    runtime.open_popup(kQuestionPopup, std::nullopt, types_formatted(runtime, 81, d.target_name), &screen,
                       kRemoveMemberReply);
}

// Looks for an unread notice about the player's own cell. Finding one opens a single popup and
// skips the server notice; finding none lets show_server_notice run.
void check_cell_messages(gui::GuiRuntime& runtime, gui::Widget& screen) {
    LobbyScreenData& d = lobby_screen_data(screen);
    gui::GuiHost& host = runtime.host();
    if (!d.awake || !host.online_active()) return;
    gui::Widget* start_button = screen.data.net_join_mission->start_button;
    const std::int32_t count = host.lobby_message_count();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::optional<gui::LobbyMessage> message = host.lobby_message(i);
        if (!message || (message->kind != 2 && message->kind != 6) || message->read) continue;
        // Called before the name is compared, so notices that name another cell go through it as
        // well and the scan then moves on.
        host.lobby_message_store(i);
        if (!equal_ignoring_case(message->text, d.cell_name)) continue;
        // Clearing awake makes later calls return at the top, which keeps the same event from
        // opening a second popup while this one waits for its OK.
        d.awake = 0;
        runtime.open_popup(kResultPopup, std::nullopt,
                           runtime.format_lobby_string(message->kind == 2 ? 47 : 127, message->sender, message->text),
                           &screen, kCellNoticeReply);
        return;
    }
    runtime.show_server_notice(screen, start_button);
}

void show_lobby_agent_info(gui::GuiRuntime& runtime, gui::Widget& screen, const LobbyListEntry& entry) {
    LobbyScreenData& d = lobby_screen_data(screen);
    gui::GuiHost& host = runtime.host();
    if (!d.shown || !host.online_active()) return;
    // The buffer has its full size before the call, since account_stats is handed it to fill. The
    // contents are checked before fill_lobby_agent_info reads them.
    gui::AgentRecordBytes record(kLobbyAccountRecordSize, 0);
    if (!host.account_stats(entry.id, record)) {
        types_result(runtime, runtime.lobby_string(kTypesNoRecordString));
        return;
    }
    check_lobby_account_record(record);
    const std::int32_t busy = runtime.open_popup(
        kBusyPopup, std::nullopt, types_formatted(runtime, kTypesRecordWaitString, gui::string_before_nul(entry.name)),
        nullptr, 0);
    host.wait_begin();
    gui::Widget* info = runtime.load_screen("GuiAgentInfo", std::string("AGNTINFO"));
    // The wait ends before the result is tested, so both the failure path and the normal one leave
    // the waiting state.
    host.wait_end();
    // Without the screen this one stays shown: hiding it would leave the
    // player looking at nothing.
    if (!info) {
        runtime.close_popup(busy);
        return;
    }
    // The opener and the texts are set before activation, so the new screen starts complete. This
    // screen is hidden only once its replacement is known to exist.
    agent_info_state(*info).opener = &screen;
    fill_lobby_agent_info(runtime, *info, entry, record);
    gui::set_widget_flag(&screen, gui::kWidgetShown, false);
    runtime.activate_screen(info, kAgentInfoActivation);
    runtime.close_popup(busy);
}

void register_lobby_screens(gui::FrontendScreenHandlers& handlers) {
    // The three types share five lobby handlers and differ only in their message and
    // navigator_leave entries. A further lobby type needs all seven.
    for (std::uint8_t type : {kNetJoinMissionType, kNetContactsType, kNetAgencyCellType}) {
        gui::FrontendTypeHandlers& screen = handlers.types[type];
        screen.activate = lobby_activate;
        screen.wake = lobby_wake;
        screen.update = lobby_update;
        screen.sleep = lobby_sleep;
        screen.input = lobby_input;
    }
    handlers.types[kNetJoinMissionType].message = net_join_mission_message;
    handlers.types[kNetJoinMissionType].navigator_leave = join_mission_leave;
    handlers.types[kNetContactsType].message = net_contacts_message;
    handlers.types[kNetContactsType].navigator_leave = contacts_leave;
    handlers.types[kNetAgencyCellType].message = agency_cell_message;
    // agency_cell_leave takes the lobby record rather than the widget, so a small adapter gives it
    // the handler's signature.
    handlers.types[kNetAgencyCellType].navigator_leave = [](gui::GuiRuntime& runtime, gui::Widget& screen) {
        agency_cell_leave(runtime, lobby_screen_data(screen));
    };
    register_mission_list(handlers);
}

}  // namespace tovik::frontend_screens
