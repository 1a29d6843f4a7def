// The online services the command center shares with the online pages:
// numbered lobby strings, leaving the lobby, the server's notice and the
// navigator between the online pages.

#include "gui_runtime.h"

#include "gui_char_map.h"

namespace tovik::gui {

namespace {

// The longest text the lobby string functions return, so that it and its terminator fill 0x400
// bytes. Plain text past it is cut off quietly, whereas an inserted argument that reaches it
// raises.
constexpr std::size_t kLobbyTextLimit = 1023;
constexpr std::int32_t kNoticeOn = 0x4B9B58;   // "onActivate"
constexpr std::int32_t kNoticeOff = 0x4B9B68;  // "onWake"

// A "$" counts only with a digit 1 to 4 right after it. "$5", "$x" and a "$" at the very end are
// ordinary text and are copied as they stand.
bool placeholder(const std::string& text, std::size_t at) {
    return text[at] == '$' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '4';
}

// Only the low byte of the number picks the string: 261 reads "LOBBY_STR5" and -1 reads
// "LOBBY_STR255". The text ends at its first NUL, and a string the host does not have stays
// distinct from an empty one.
std::optional<std::string> lobby_source(GuiHost& host, std::int32_t number) {
    const std::optional<std::string> text =
        host.GetString("LOBBY_STR" + std::to_string(static_cast<std::uint32_t>(number) & 0xFF));
    if (!text) return std::nullopt;
    return text->substr(0, text->find('\0'));
}

// A null class name means that no page follows the current one. The wait string is a number for
// lobby_string, shown in a popup while the page loads.
struct NavigatorPage {
    const char* class_name;
    const char* file;
    std::int32_t wait_string;  // -1 none
};

// Indexed directly by the navigator's page number, so the order of the rows is part of the
// interface. Row 8 has no class, and going there only closes the current screen.
constexpr NavigatorPage kPages[10] = {
    {"GuiOnlineConnect", "ONLINECN", -1},
    {"GuiCommandCenter", "CMDCENTR", 120},
    {"GuiNetJoinMission", "JOINMIS", 121},
    {"GuiNetAgencyCell", "AGENTCEL", 122},
    {"GuiNetContacts", "CONTACTS", 123},
    {"GuiOnlineOptions", "ONLIPREF", -1},
    {"GuiMissionSetup", "MSNSETUP", 121},
    {"GuiAccountLogin", "ACNTLOGN", -1},
    {nullptr, nullptr, -1},
    {"GuiNetMessages", "NETMESS", 124},
};

}  // namespace

// The string with its placeholders dropped: "Join $1 now" gives "Join  now", with both spaces
// kept. A missing string gives an empty one.
std::string GuiRuntime::lobby_string(std::int32_t number) {
    const std::optional<std::string> source = lobby_source(host(), number);
    std::string out;
    if (!source) return out;
    for (std::size_t at = 0; at < source->size() && out.size() < kLobbyTextLimit; ++at) {
        if (placeholder(*source, at)) {
            ++at;
            continue;
        }
        out.push_back((*source)[at]);
    }
    return out;
}

// Each argument is set between control bytes. With "Bob" as the first, "$1" becomes 0x11, "Bob",
// 0x10, since '1' is 0x31 and loses 0x20; "$2" opens with 0x12. "$3", "$4" and a placeholder whose
// argument is absent vanish without marks.
std::string GuiRuntime::format_lobby_string(std::int32_t number,
                                            const std::optional<std::string>& first,
                                            const std::optional<std::string>& second) {
    const std::optional<std::string> source = lobby_source(host(), number);
    std::string out;
    if (!source) return out;
    // Checked before every character of an argument and before its closing mark. The opening mark
    // needs no check, because the loop's own condition has just left room for one character.
    const auto room = [&] {
        if (out.size() >= kLobbyTextLimit)
            throw_gui_runtime_unhosted(
                0x0033D778u, "a lobby string argument reaching the 0x400-byte buffer's end");
    };
    for (std::size_t at = 0; at < source->size() && out.size() < kLobbyTextLimit; ++at) {
        if (!placeholder(*source, at)) {
            out.push_back((*source)[at]);
            continue;
        }
        const char digit = (*source)[++at];
        const std::optional<std::string>* argument = digit == '1'   ? &first
                                                     : digit == '2' ? &second
                                                                    : nullptr;
        if (!argument || !*argument) continue;
        out.push_back(static_cast<char>(digit - 0x20));
        const std::string& text = **argument;
        for (std::size_t k = 0; k < text.size() && text[k] != '\0'; ++k) {
            room();
            out.push_back(text[k]);
        }
        // The closing mark needs a place too, so an argument whose last character is the 1023rd of
        // the text raises here.
        room();
        out.push_back('\x10');
    }
    return out;
}

// An argument that is present but empty still takes the formatting path and leaves its pair of
// control bytes; only an absent one gives the plain string.
std::string GuiRuntime::lobby_string_arg(std::int32_t number,
                                         const std::optional<std::string>& argument) {
    if (argument) return format_lobby_string(number, argument, std::nullopt);
    return lobby_string(number);
}

// Two of the four known codes share a key. An unknown code raises instead of falling back on some
// general key.
std::string GuiRuntime::lobby_callback_error_key(std::int32_t code) {
    switch (code) {
        case 0x4BF9B8:
        case 0x4C0318:
            return "F_TO_CONNECT";
        case 0x4BFA18:
            return "F_TO_JOINGAME";
        case 0x4BFA30:
            return "F_TO_CREATEGAME";
        default:
            throw_gui_runtime_unhosted(0x0033EC18u,
                                       "the lobby callback's error key " + std::to_string(code));
    }
}

// Rewrites the text in place as one font byte per character and drops what the font map cannot
// show. Without a loaded map it returns false and leaves the text alone. A text that is empty up
// to its first NUL returns true, also unchanged.
bool GuiRuntime::utf8_to_font_codes(std::string& text) {
    if (!char_map.loaded) return false;
    const std::string source = text.substr(0, text.find('\0'));
    if (source.empty()) return true;
    std::string out;
    std::size_t at = 0;
    while (at < source.size()) {
        const auto lead = static_cast<std::uint8_t>(source[at]);
        std::uint32_t code = 0;
        std::size_t follow = 0;
        // The lead byte gives the top bits and the number of bytes to follow. For 0xC3 0xA9 the
        // lead leaves 3, and 3 shifted by 6 with 0x29 added makes 0xE9.
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            code = lead & 0x1Fu;
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0Fu;
            follow = 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            code = lead & 0x07u;
            follow = 3;
        } else if (lead >= 0xF8 && lead <= 0xFB) {
            code = lead & 0x03u;
            follow = 4;
        } else if (lead == 0xFC || lead == 0xFD) {
            code = lead & 0x01u;
            follow = 5;
        } else {
            ++at;  // a continuation byte or 0xFE, 0xFF where a lead belongs
            continue;
        }
        std::size_t next = at + 1;
        bool whole = true;
        for (std::size_t k = 0; k < follow; ++k, ++next) {
            if (next >= source.size() ||
                (static_cast<std::uint8_t>(source[next]) & 0xC0u) != 0x80u) {
                whole = false;
                break;
            }
            code = (code << 6) | (static_cast<std::uint8_t>(source[next]) & 0x3Fu);
        }
        // After a broken sequence reading resumes at the byte that broke it, not behind it. In
        // 0xC3 0x41 the first byte is dropped and the "A" is still kept.
        at = next;
        // The map is looked up with 16 bits, so a larger code has to go before the cast: 0x10041
        // would otherwise come out as the glyph of 0x41.
        if (!whole || code >= 0x10000) continue;
        const std::uint8_t glyph = char_map_lookup(char_map, static_cast<std::uint16_t>(code));
        // A lookup result of 255 means no glyph, and the character leaves no gap or substitute
        // behind.
        if (glyph != 255) out.push_back(static_cast<char>(glyph));
    }
    text = std::move(out);
    return true;
}

// The flag allows one request until release_lobby_info clears it. A call made offline returns
// before setting it, so the request can still be made once the machine is online.
void GuiRuntime::request_lobby_info() {
    if (lobby_info_loaded || !host().online_active()) return;
    usage_policy_chunks.clear();
    privacy_policy_chunks.clear();
    announcements.clear();
    lobby_info_loaded = true;
    host().policy_request();
}

// The host is told to end the request only while still online, but the texts and the flag are
// cleared either way, or a later session could never request them again.
void GuiRuntime::release_lobby_info() {
    if (!lobby_info_loaded) return;
    if (host().online_active()) host().policy_request_end();
    usage_policy_chunks.clear();
    privacy_policy_chunks.clear();
    announcements.clear();
    lobby_info_loaded = false;
}

// The lobby texts are released first, while the host still counts as online and can be told to end
// the request. Without a lobby the result is 0.
std::int32_t GuiRuntime::leave_online(std::int32_t reason) {
    release_lobby_info();
    if (host().lobby_present()) return host().online_leave(reason);
    return 0;
}

// The button's value remembers the last state sent, 1 for on and 0 for off, so repeated polls send
// an event only on a change. Without a lobby the button keeps its value and the result is false.
bool GuiRuntime::show_server_notice(Widget& screen, Widget* button) {
    if (!host().lobby_present()) return false;
    std::string notice;
    host().lobby_poll(notice);
    if (!notice.empty())
        throw_gui_runtime_unhosted(
            0x00532DC8u, "the server's notice (00532dc8, 003fd2d0, 002ca640, 002ca6f0): " + notice);
    const bool state = host().lobby_poll_state();
    if (button) {
        // A mark of -1 (a screen's wake) sends the event for either state.
        if (state && button->value != 1) {
            send_message(&screen, button, 6, kNoticeOn, 0);
            button->value = 1;
        } else if (!state && button->value != 0) {
            send_message(&screen, button, 6, kNoticeOff, 0);
            button->value = 0;
        }
    }
    return state;
}

// Returns false when the new page is refused, with the current screen still open. After true the
// current screen has been destroyed, and the caller must not touch it again.
bool GuiRuntime::net_navigator(Widget& current, std::int32_t page) {
    if (page < 0 || page > 9)
        throw_gui_runtime_unhosted(0, "the navigator's page " + std::to_string(page));
    const NavigatorPage& target = kPages[page];
    std::int32_t wait_string = target.wait_string;
    // Only the way back to the command center depends on where it starts: a screen whose navigator
    // index is 9 gets no wait popup.
    if (page == 1) {
        const GuiNavigatorHead* head = nullptr;
        std::int32_t from = -1;
        switch (current.type) {
            case 51:
                if (current.data.online_connect) from = current.data.online_connect->navigator_index;
                break;
            case 11:
                head = current.data.command_center.get();
                break;
            case 52:
                head = current.data.mission_setup.get();
                break;
            case 53:
            case 60:
            case 61:
                head = current.data.net_join_mission.get();
                break;
            case 56:
                head = current.data.account_login.get();
                break;
            case 57:
                head = current.data.online_options.get();
                break;
            case 58:
                head = current.data.net_messages.get();
                break;
            default:
                break;
        }
        if (head) from = head->navigator_index;
        // A screen with a record passes even if its index is -1. Without one, only the online
        // connect screen can pass, and only with an index other than -1.
        if (!head && from == -1)
            throw_gui_runtime_unhosted(0, "the navigator from a screen whose +84 is not modelled");
        if (from == 9) wait_string = -1;
    }
    // The popup is opened before the load and its id kept, because it outlives the wait_begin and
    // wait_end pair: it closes only after the current page is gone or the move has been refused.
    std::int32_t wait_popup = -1;
    if (wait_string != -1) {
        wait_popup = open_popup(0, std::string(), lobby_string(wait_string), nullptr, 0);
        host().wait_begin();
    }
    Widget* next = target.class_name ? load_screen(target.class_name, target.file) : nullptr;
    if (wait_string != -1) host().wait_end();
    if (next) {
        bool allowed = true;
        // Pages 2 and 6 need a usable segment. On a LAN that is 0 to 8, with either no session or
        // a busy one; online, the lobby must have a mission channel for it. Segment 9 on a LAN is
        // refused even with no session.
        if (page == 2 || page == 6) {
            if (lan_mode)
                allowed = online_segment >= 0 && online_segment <= 8 &&
                          (!host().lan_session_present() || host().lan_session_busy());
            else
                allowed = host().lobby_present() && host().lobby_mission_channel(online_segment);
        } else if (page == 3) {
            allowed = host().lobby_present() && host().my_cells();
        } else if (page == 0 || page == 7) {
            next->value = 1;
        }
        // The refusal comes before the current screen is torn down and before the new one is
        // activated, so releasing the loaded page and closing the popup undo the whole move.
        if (!allowed) {
            release_screen(next);
            if (wait_popup != -1) close_popup(wait_popup);
            return false;
        }
    }
    // The screen's own leaving step runs while it is still intact, ahead of the new page's
    // activation and of destroy_widget. Type 51 needs none, and a type not listed raises.
    switch (current.type) {
        case 11:
            command_center_teardown(current);
            break;
        case 51:
            break;
        case 52:
        case 53:
        case 56:
        case 57:
        case 58:
        case 60:
        case 61:
            run_frontend_hook(&FrontendTypeHandlers::navigator_leave, current, "navigator leave");
            break;
        default:
            throw_gui_runtime_unhosted(0, "the navigator's vt +68 of this screen");
    }
    // The new page comes in hidden, so that it shows only once the current
    // one is gone and the wait popup closed.
    if (next) {
        next->flags &= static_cast<std::uint16_t>(~kWidgetShown);
        activate_screen(next, 0);
    }
    destroy_widget(&current);
    if (wait_popup != -1) close_popup(wait_popup);
    if (next) {
        next->flags |= kWidgetShown;
        send_message(next, &canvas, kMsgPlaySound, 2, 0);
    }
    return true;
}

}  // namespace tovik::gui
