/*
 * Sorts lobby messages by their kind and shows one of them on the message screen. The same split
 * into invites, chat and everything else decides the icon, the colour and the buttons, so a new
 * kind has to be placed in each of these. net_messages_show is the step that changes the screen:
 * it takes the text from net_message_info, shows either the two invite buttons or the single one,
 * and with no message shows the nomessage widget instead. It keeps no state of its own and
 * compares the buttons' flags before and after each call.
 */
#include "net_message_kinds.h"

#include "gui_arith.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::int32_t kMessageChat = 9;
// Kinds 0 and 1 are the ones answered with accept or decline.
constexpr std::int32_t kMessageQuestionKinds = 2;

// The lobby string of a kind's info text; -1 for kinds shown otherwise.
std::int32_t message_string_of(std::int32_t kind) {
    // The numbers do not run on evenly, so each kind needs its own case. A kind without one gives
    // -1, which net_message_info turns into empty text.
    switch (kind) {
    case 0: return 45;
    case 1: return 46;
    case 2: return 47;
    case 3: return 48;
    case 4: return 49;
    case 5: return 50;
    case 6: return 127;
    case 7: return 51;
    case 8: return 52;
    case 11: return 135;
    default: return -1;
    }
}

constexpr std::uint16_t kMessageButtonShown = 6;
constexpr std::int32_t kMessageButtonShownCode = 0x004BA378;

// A widget of the right name but another type counts as missing, which makes net_messages_show
// return without changes.
gui::Widget* message_button(gui::Widget& screen, const char* name) {
    gui::Widget* found = gui::GuiRuntime::find_widget(&screen, name);
    return found != nullptr && found->type == 2 ? found : nullptr;
}

gui::Widget* message_info_widget(gui::Widget& screen) {
    gui::Widget* found = gui::GuiRuntime::find_widget(&screen, "messageinfo");
    return found != nullptr && (found->type == 1 || found->type == 2 || found->type == 5) ? found : nullptr;
}

}  // namespace

bool net_message_is_invite(std::int32_t kind) { return kind >= 0 && kind < kMessageQuestionKinds; }

// Chat and system messages are dealt with before the table lookup, as they carry their own text.
// The remaining kinds put sender and text into a lobby string.
std::string net_message_info(gui::GuiRuntime& runtime, const gui::LobbyMessage& message) {
    const std::string sender = gui::string_before_nul(message.sender);
    std::string text = gui::string_before_nul(message.text);
    if (message.kind == kMessageChat) return "[\x11" + sender + "\x10] - " + text;
    if (message.kind == kSystemMessageKind) {
        // Converts the string in place; of all kinds only the system message goes through this
        // step.
        runtime.utf8_to_font_codes(text);
        return text;
    }
    const std::int32_t id = message_string_of(message.kind);
    if (id < 0) return std::string();
    return runtime.format_lobby_string(id, sender, text);
}

const char* net_message_icon(std::int32_t kind) {
    if (net_message_is_invite(kind)) return "icon_question";
    if (kind == kMessageChat) return "icon_chat";
    return "icon_notification";
}

// Follows the same order of tests as net_message_icon, so icon and colour agree for every kind.
// The divisions turn byte values into the range 0 to 1, for example 162 into about 0.635.
std::array<float, 4> net_message_colour(std::int32_t kind) {
    if (net_message_is_invite(kind)) return {1.0f, 1.0f, 1.0f, 1.0f};
    if (kind == kMessageChat) return {0.0f, 162.0f / 255.0f, 1.0f, 1.0f};
    return {61.0f / 255.0f, 198.0f / 255.0f, 116.0f / 255.0f, 1.0f};
}

void net_messages_show(gui::GuiRuntime& runtime, gui::Widget& screen,
                       const std::optional<gui::LobbyMessage>& message) {
    gui::Widget* decline = message_button(screen, "button1");
    gui::Widget* accept = message_button(screen, "button2");
    gui::Widget* ok = message_button(screen, "button3");
    // Without all three buttons, or while offline, the screen is left as it stands. A missing info
    // or nomessage widget throws instead, but only after this test has passed.
    if (decline == nullptr || accept == nullptr || ok == nullptr || !runtime.host().online_active()) return;
    gui::Widget* info = message_info_widget(screen);
    gui::Widget* none = gui::GuiRuntime::find_widget(&screen, "nomessage");
    if (info == nullptr || none == nullptr)
        throw_gui_runtime_unhosted(0x003471a4u, "GuiNetMessages' message on a missing messageinfo / nomessage");
    gui::Widget* const buttons[] = {decline, accept, ok};
    bool shown_before[3];
    // Taken before any flag changes, so that the loop near the end can tell which buttons have
    // newly appeared.
    for (int k = 0; k < 3; ++k) shown_before[k] = buttons[k]->has(gui::kWidgetShown);
    if (message) {
        const bool invite = net_message_is_invite(message->kind);
        gui::GuiHost& host = runtime.host();
        if (invite) {
            runtime.set_text(*decline, gui::string_before_nul(host.GetString("MB_Decline").value_or(std::string())),
                             false);
            runtime.set_text(*accept, gui::string_before_nul(host.GetString("MB_Accept").value_or(std::string())),
                             false);
        } else {
            runtime.set_text(*ok, gui::string_before_nul(host.GetString("MB_OK").value_or(std::string())), false);
        }
        // The flags are set for all three buttons, not just those in use, because the message
        // shown before may have used the other set.
        gui::set_widget_flag(decline, gui::kWidgetShown, invite);
        gui::set_widget_flag(accept, gui::kWidgetShown, invite);
        gui::set_widget_flag(ok, gui::kWidgetShown, !invite);
        runtime.set_text(*info, net_message_info(runtime, *message), false);
        gui::set_widget_flag(none, gui::kWidgetShown, false);
    } else {
        for (gui::Widget* button : buttons) gui::set_widget_flag(button, gui::kWidgetShown, false);
        runtime.set_text(*info, std::string(), false);
        gui::set_widget_flag(none, gui::kWidgetShown, true);
    }
    // A button that was already visible gets no message. Going from an invite to a chat message
    // notifies button3 alone; going from one invite to another notifies none.
    for (int k = 0; k < 3; ++k)
        if (!shown_before[k] && buttons[k]->has(gui::kWidgetShown))
            runtime.send_message(&screen, buttons[k], kMessageButtonShown, kMessageButtonShownCode, 0);
    // Comes after the flags are settled, since the focus may still be on a button that was hidden
    // above.
    runtime.set_focus(nullptr);
    runtime.set_focus(runtime.first_focusable(screen));
}

}  // namespace tovik::frontend_screens
