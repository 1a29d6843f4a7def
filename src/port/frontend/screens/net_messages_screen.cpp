// The lobby messages screen (58) and its list (59): the messages the lobby
// collected for the player, the highlighted one shown with the buttons that
// answer it, Triangle back to the lobby screen that opened it.

#include "net_messages_screen.h"

#include <algorithm>
#include <string>

#include "gui_arith.h"
#include "gui_frontend_handlers.h"
#include "gui_input_event.h"
#include "net_message_kinds.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiNetMessageArrayData;
using gui::GuiNetMessagesData;
using gui::GuiRuntime;
using gui::Widget;

constexpr std::uint8_t kMessagesButtonType = 2;
constexpr std::uint8_t kMessagesHeaderType = 24;  // GuiTextArrayWidget
constexpr std::int32_t kMessagesCommandCenter = 1;
// A kMsgPopupAnswered message must carry this number in p1 to count as consent to leave; other
// popup answers fall through to net_screen_event.
constexpr std::int32_t kMessagesLeaveAnswer = 25;
constexpr std::int32_t kMessagesLeavingString = 119;
constexpr std::int32_t kMessagesLeaveReason = 1;
constexpr std::uint32_t kMessagesColumns = 4;
// Indexed by column and applied to both the list and its header row, so that the titles stay above
// their cells.
constexpr std::int32_t kMessagesColumnWidths[kMessagesColumns] = {40, 200, 10, 10};
constexpr std::int32_t kMessagesKindNames = 12;  // kinds 0 to 11 have a name in column 3
constexpr std::uint32_t kMessagesWidthSite = 3443760u;
constexpr std::uint32_t kMessagesHeightSite = 3443764u;

// Stops the caller when the widget has no record, so every handler of the screen can use the
// reference without a test of its own.
GuiNetMessagesData& messages_record_of(Widget& screen) {
    if (!screen.data.net_messages) throw_gui_runtime_unhosted(0, "the messages screen's record");
    return *screen.data.net_messages;
}

// Checks text_list as well as the list's own record: refresh, wake and sleep dereference
// array.data.text_list straight after calling this.
GuiNetMessageArrayData& array_record_of(Widget& array) {
    if (!array.data.net_message_array || !array.data.text_list)
        throw_gui_runtime_unhosted(0, "the message list's records");
    return *array.data.net_message_array;
}

// A key without a string gives an empty text, and a found string is cut at its first NUL.
std::string messages_host_text(GuiRuntime& runtime, const std::string& key) {
    return gui::string_before_nul(runtime.host().GetString(key).value_or(std::string()));
}

// The header text over a column: "MessagesTitle0" over the icons, 1 over
// the senders, 2 over the kinds' names.
std::optional<std::string> messages_header_text(GuiRuntime& runtime, std::uint32_t column) {
    // Column 3 takes "MessagesTitle2", because column 2 has no title and the caller skips it.
    const std::int32_t title = column == 0 ? 0 : column == 1 ? 1 : 2;
    return runtime.host().GetString(formatted("MessagesTitle%d", title));
}

// Clamps the highlight to the rows that are left and announces it again. With row 5 selected and 3
// rows left, min(5, 2) moves it to row 2. The caller must have been through array_record_of, as
// text_list is not tested here.
void reselect_message_row(GuiRuntime& runtime, Widget& array, std::uint32_t rows) {
    gui::GuiTextListWidgetData& list = *array.data.text_list;
    // The test for zero comes first because rows - 1 is unsigned and would wrap to the largest
    // value on an empty list.
    const std::uint32_t row = rows == 0 ? 0 : std::min(list.selected_row, rows - 1);
    // The selection messages go even when the row stays, so that the screen
    // shows the row's message as it now is.
    runtime.bubble_message(array, gui::kMsgCellLeft, static_cast<std::int32_t>(list.selected_column),
                           static_cast<std::int32_t>(list.selected_row));
    // The old cell's message has gone out by now; changing these fields earlier would make it name
    // the new cell as the one left.
    list.selected_column = 0;
    list.selected_row = row;
    // On an empty list this still reports row 0. The screen then asks the lobby for message 0 and
    // passes the result on, present or not.
    runtime.bubble_message(array, gui::kMsgCellEntered, 0, static_cast<std::int32_t>(row));
    // Scrolls just when the row is out of view, so a refresh does not otherwise move what the
    // player is looking at.
    if (rows != 0 && !GuiRuntime::list_cell_visible(array, 0, row)) GuiRuntime::list_scroll_to(array, 0, row);
}

}  // namespace

// Looks the child widgets up once and keeps the pointers in the record for the other handlers. A
// child that is not found is not reported here; net_messages_wake tests the four it cannot do
// without.
void net_messages_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    GuiNetMessagesData& d = messages_record_of(screen);
    d.start_button = GuiRuntime::find_widget(&screen, "start_button");
    d.messages_box = child_of_type(screen, "messages_box", kNetMessageArrayType);
    d.decline_button = child_of_type(screen, "button1", kMessagesButtonType);
    d.accept_button = child_of_type(screen, "button2", kMessagesButtonType);
    d.ok_button = child_of_type(screen, "button3", kMessagesButtonType);
    d.message_info = text_child(screen, "messageinfo");
    d.no_message = GuiRuntime::find_widget(&screen, "nomessage");
    gui::GuiHost& host = runtime.host();
    const std::int32_t font = host.font_handle("default");
    // A font handle of 0 skips the call, so the lobby's message colours are set just for a font
    // that was found.
    if (font != 0) {
        std::array<float, 4> first{1.0f, 1.0f, 1.0f, 1.0f};
        std::array<float, 4> second{0.8f, 1.0f, 0.8f, 1.0f};
        host.lobby_message_colours(font, first, second);
    }
}

// Starts from the "no message" view and leaves it to the list's selection message to bring up a
// real one through net_messages_message.
void net_messages_wake(GuiRuntime& runtime, Widget& screen) {
    GuiNetMessagesData& d = messages_record_of(screen);
    if (!d.decline_button || !d.accept_button || !d.ok_button || !d.no_message)
        throw_gui_runtime_unhosted(0x003477d4u, "GuiNetMessages' wake on a missing button1 / button2 / button3 / nomessage");
    // The buttons and "nomessage" are reset before wake_widget; done afterwards, the reset would
    // wipe out whatever a selection message had shown during the wake.
    for (Widget* button : {d.decline_button, d.accept_button, d.ok_button})
        gui::set_widget_flag(button, gui::kWidgetShown, false);
    gui::set_widget_flag(d.no_message, gui::kWidgetShown, true);
    runtime.wake_widget(screen);
    // The agent's name and rank are fetched once per showing. Sleep and leave clear agent_shown,
    // so the next wake reads them again and picks up a changed profile.
    if (!d.agent_shown) {
        gui::GuiHost& host = runtime.host();
        const std::uint32_t agent = agent_of(runtime);
        // The agent is asked only for the lines the screen has.
        if (Widget* name = text_child(screen, "value_agent"))
            runtime.set_text(*name, gui::string_before_nul(host.profile_agent_name(agent).value_or(std::string())),
                             false);
        if (Widget* rank = text_child(screen, "value_rank"))
            runtime.set_text(*rank, gui::string_before_nul(host.profile_rank_string(agent).value_or(std::string())),
                             false);
        d.agent_shown = 1;
    }
    if (d.start_button) d.start_button->value = -1;
}

// Handles three things: the answer to leave, a new highlighted row and a press on an answer
// button. Everything else goes to net_screen_event, including a press whose message the lobby no
// longer has.
bool net_messages_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                          std::int32_t p2) {
    GuiNetMessagesData& d = messages_record_of(screen);
    gui::GuiHost& host = runtime.host();
    if (id == gui::kMsgPopupAnswered && p1 == kMessagesLeaveAnswer) {
        Widget* select = runtime.load_screen("GuiOnlineOfflineSelect", std::string("ONOFFSEL"));
        if (host.online_active()) {
            // The wait popup stays open across leave_online and is closed before the screens
            // switch. Its handle is local, separate from d.popup, which is closed in either case.
            const std::int32_t wait =
                runtime.open_popup(0, std::nullopt, runtime.lobby_string(kMessagesLeavingString), nullptr, 0);
            runtime.leave_online(kMessagesLeaveReason);
            runtime.close_popup(wait);
        }
        runtime.close_popup(d.popup);
        runtime.switch_screen(&screen, select);
        return true;
    }
    // p2 is the row sent by reselect_message_row. It is kept in d.current, since a later button
    // press carries no row and answers that index. Offline the message is consumed and d.current
    // stays as it was.
    if (id == gui::kMsgCellEntered) {
        if (host.online_active()) {
            d.current = p2;
            net_messages_show(runtime, screen, host.lobby_message(d.current));
        }
        return true;
    }
    // sender is tested for null first, because a null sender would otherwise equal a button
    // pointer that is null.
    if (id == gui::kMsgPressed && sender && host.online_active() &&
        (sender == d.decline_button || sender == d.ok_button || sender == d.accept_button)) {
        if (host.lobby_message(d.current)) {
            // OK counts as accepting, since Accept is hidden whenever OK is the button on show.
            // For an invite of kind 0, button1 gives 0 and button2 gives 1; for kind 10, button3
            // gives 1 because button2 is not shown.
            const bool accept = sender == d.accept_button || !d.accept_button ||
                                !d.accept_button->has(gui::kWidgetShown);
            host.lobby_message_answer(d.current, accept ? 1 : 0);
            // The list's next update sees this flag, counts the messages again and sends its
            // selection messages, which makes the screen show what now stands at the highlighted
            // row.
            host.set_lobby_messages_changed(1);
            return true;
        }
    }
    return runtime.net_screen_event(screen, sender, id, p1, p2);
}

// Takes events of kind 1 from port 0 and acts on presses; a release returns false and so stays
// unconsumed.
bool net_messages_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0) return false;
    GuiNetMessagesData& d = messages_record_of(screen);
    const bool press = event.released == 0;
    switch (event.code) {
        case gui::kPadTriangle:
            if (!press) return false;
            // messages_return_index names the screen that opened this one; if the navigator
            // refuses it, index 1 is tried instead.
            if (!runtime.net_navigator(screen, runtime.messages_return_index))
                runtime.net_navigator(screen, kMessagesCommandCenter);
            return true;
        case gui::kPadUp:
        case gui::kPadDown:
            // Up and Down go straight to the list whichever button has the focus, so the highlight
            // can move while an answer button stays focused.
            if (!press || !d.messages_box) return false;
            if (!d.messages_box->data.text_list)
                throw_gui_runtime_unhosted(0x003474e0u, "the message box's input through a NULL +44");
            return runtime.input_by_type(*d.messages_box, event);
        case gui::kPadRight:
        case gui::kPadLeft: {
            if (!press) return false;
            // Sideways moves the focus between the answer buttons, which sit
            // side by side: the canvas's focus movement sees Up for Right and
            // Down for Left.
            gui::GuiInputEvent turned = event;
            turned.code = event.code == gui::kPadRight ? gui::kPadUp : gui::kPadDown;
            // The event passed on is a changed copy; the caller's event keeps its own code.
            return runtime.canvas_input(turned);
        }
        case gui::kPadStart:
            return press;
        default:
            return false;
    }
}

void net_messages_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    runtime.show_server_notice(screen, messages_record_of(screen).start_button);
}

// Clearing agent_shown here is what makes the next wake fill in the name and rank again.
void net_messages_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
    messages_record_of(screen).agent_shown = 0;
}

// The navigator_leave handler, which makes the same reset without putting the widget to sleep.
void net_messages_leave(GuiRuntime&, Widget& screen) { messages_record_of(screen).agent_shown = 0; }

void net_message_array_activate(GuiRuntime& runtime, Widget& array) {
    GuiNetMessageArrayData& d = array_record_of(array);
    runtime.list_activate(array);
    d.column_header = child_of_type(array, "column_header", kMessagesHeaderType);
    d.icon_notification = GuiRuntime::find_widget(&array, "icon_notification");
    d.icon_chat = GuiRuntime::find_widget(&array, "icon_chat");
    d.icon_question = GuiRuntime::find_widget(&array, "icon_question");
    // The list starts with no rows; net_message_array_refresh sets the real count once the list
    // wakes online.
    runtime.set_list_extent(array, kMessagesColumns, 0);
    for (std::uint32_t column = 0; column < kMessagesColumns; ++column)
        GuiRuntime::list_set_column_width(array, column, kMessagesColumnWidths[column]);
    // The header is optional: without it the list still works, with no titles.
    if (!d.column_header) return;
    Widget& header = *d.column_header;
    runtime.update_list_extent(header, kMessagesColumns, 1);
    for (std::uint32_t column = 0; column < kMessagesColumns; ++column) {
        GuiRuntime::list_set_column_width(header, column, kMessagesColumnWidths[column]);
        // Column 2 is an empty strip between the sender and the kind's name: it gets no title here
        // and no content from net_message_array_cell.
        if (column == 2) continue;
        if (const std::optional<std::string> text = messages_header_text(runtime, column))
            GuiRuntime::text_array_set_text(header, column, 0, gui::string_before_nul(*text));
    }
}

void net_message_array_refresh(GuiRuntime& runtime, Widget& array) {
    GuiNetMessageArrayData& d = array_record_of(array);
    // A reference, so that list.rows below is read after set_list_extent and not from before it.
    const gui::GuiTextListWidgetData& list = *array.data.text_list;
    if (d.online) {
        const std::int32_t count = runtime.host().lobby_message_count();
        // A negative count is turned into 0 before the cast; -1 would otherwise become 4294967295
        // rows. Offline the extent is left alone and just the selection is sent again.
        runtime.set_list_extent(array, kMessagesColumns, count > 0 ? static_cast<std::uint32_t>(count) : 0u);
    }
    reselect_message_row(runtime, array, list.rows);
}

// The online state is sampled here and held until sleep; refresh, update and the cell handler go
// by d.online, not by the host's current state.
void net_message_array_wake(GuiRuntime& runtime, Widget& array) {
    GuiNetMessageArrayData& d = array_record_of(array);
    runtime.list_wake(array);
    d.layout = lobby_cell_template(runtime, array, kMessagesWidthSite, kMessagesHeightSite);
    d.layout_present = 1;
    // Must be set before the refresh below, which reads the message count just when d.online is
    // set.
    d.online = runtime.host().online_active() ? 1 : 0;
    array.data.text_list->selected_row = 0;
    net_message_array_refresh(runtime, array);
    if (d.column_header) lobby_header_one_line(*d.column_header);
}

void net_message_array_update(GuiRuntime& runtime, Widget& array, float frames) {
    runtime.update_children(array, frames);
    GuiNetMessageArrayData& d = array_record_of(array);
    gui::GuiHost& host = runtime.host();
    // The flag is polled once per update and cleared after the refresh, so several changes between
    // two updates cost one refresh.
    if (d.online && host.lobby_messages_changed()) {
        net_message_array_refresh(runtime, array);
        host.set_lobby_messages_changed(0);
    }
}

void net_message_array_sleep(GuiRuntime& runtime, Widget& array) {
    GuiNetMessageArrayData& d = array_record_of(array);
    runtime.sleep_widget(array);
    const gui::GuiTextListWidgetData& list = *array.data.text_list;
    runtime.bubble_message(array, gui::kMsgCellLeft, static_cast<std::int32_t>(list.top_row),
                           static_cast<std::int32_t>(list.selected_row));
    // With these two cleared, net_message_array_cell returns no content until the next wake sets
    // them again.
    d.layout_present = 0;
    d.online = 0;
}

// Builds a cell on request from the lobby's current message, with nothing cached. A missing record
// gives no content here, where array_record_of would throw.
std::optional<gui::NetMessageCell> net_message_array_cell(GuiRuntime& runtime, const Widget& array,
                                                          std::uint32_t column, std::uint32_t row) {
    const GuiNetMessageArrayData* d = array.data.net_message_array.get();
    if (!d || !d->layout_present || !d->online || column == 2) return std::nullopt;
    gui::GuiHost& host = runtime.host();
    const std::int32_t count = host.lobby_message_count();
    // The row is checked against the lobby's present count, as the list's own extent can be older
    // than that until the next refresh.
    if (count <= 0 || row >= static_cast<std::uint32_t>(count)) return std::nullopt;
    const std::optional<gui::LobbyMessage> message = host.lobby_message(static_cast<std::int32_t>(row));
    if (!message) return std::nullopt;
    gui::NetMessageCell cell;
    if (column == 0) {
        // The icon's name is mapped to the widget bound at activation; a name other than the
        // question or chat one falls back to the notification icon.
        const std::string icon = net_message_icon(message->kind);
        cell.icon = icon == "icon_question" ? d->icon_question : icon == "icon_chat" ? d->icon_chat
                                                                                      : d->icon_notification;
        return cell;
    }
    cell.colour = net_message_colour(message->kind);
    if (column == 1) {
        cell.text = gui::string_before_nul(message->kind == kSystemMessageKind ? d->system_text : message->sender);
        cell.alignment = 2;
        cell.ellipsis = 1;
    } else if (column == 3 && message->kind >= 0 && message->kind < kMessagesKindNames) {
        // Kind 3, for example, reads the string "NetMessage3". A kind outside 0 to 11 skips this
        // and returns a cell with its colour but no text.
        cell.text = messages_host_text(runtime, formatted("NetMessage%d", message->kind));
    }
    return cell;
}

void register_net_messages_screens(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& screen = handlers.types[kNetMessagesType];
    screen.activate = net_messages_activate;
    screen.message = net_messages_message;
    screen.input = net_messages_input;
    screen.update = net_messages_update;
    screen.sleep = net_messages_sleep;
    screen.wake = net_messages_wake;
    screen.navigator_leave = net_messages_leave;

    // The list has no message or input handler here: its selection messages bubble up, and the
    // screen hands it Up and Down through input_by_type.
    gui::FrontendTypeHandlers& array = handlers.types[kNetMessageArrayType];
    array.activate = net_message_array_activate;
    array.wake = net_message_array_wake;
    array.sleep = net_message_array_sleep;
    array.update = net_message_array_update;
    handlers.net_message_cell = net_message_array_cell;
}

}  // namespace tovik::frontend_screens
