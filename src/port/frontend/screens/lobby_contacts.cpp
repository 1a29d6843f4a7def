/*
 * Sends contact and cell invitation requests to the host and reports each outcome in a popup. Both
 * requests put up a busy popup, make the call, open the result and then close the busy popup by
 * its handle. A refusal is turned into a lobby string through one table that holds a separate
 * column for each kind of request.
 */
#include "lobby_screen.h"

#include "gui_arith.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::int32_t kContactUnknownString = 23;
constexpr std::int32_t kContactAddingString = 57;
constexpr std::int32_t kContactAddedString = 58;
constexpr std::int32_t kContactRefusedTitle = 59;
constexpr std::int32_t kInvitingString = 74;
constexpr std::int32_t kInvitedString = 75;
constexpr std::int32_t kInviteRefusedTitle = 76;
constexpr std::int32_t kInviteQuestionCode = 63;
constexpr std::int32_t kInviteQuestionString = 85;
constexpr std::int32_t kInviteQuestionReply = 19;

// One refusal code with the lobby string to show for it, for adding a contact and for inviting an
// agent.
struct ContactRefusal {
    std::int32_t error_code;
    std::int32_t add_contact;
    std::int32_t invite_agent;
};

// Code 30 gives string 60 when adding a contact but 80 when inviting, while code 29 gives 23 for
// both.
constexpr ContactRefusal kContactRefusals[] = {
    {29, 23, 23}, {30, 60, 80}, {31, 63, 78}, {37, 61, 77}, {42, 62, 79},
};

}  // namespace

std::int32_t add_contact_failure_string(std::int32_t error_code) {
    for (const ContactRefusal& r : kContactRefusals)
        if (r.error_code == error_code) return r.add_contact;
    // A code outside the table gets the same string as code 31.
    return 63;
}

std::int32_t cell_invite_failure_string(std::int32_t error_code) {
    for (const ContactRefusal& r : kContactRefusals)
        if (r.error_code == error_code) return r.invite_agent;
    // The fallback here is the string of code 37, so it differs from the one for contacts.
    return 77;
}

void add_contact(gui::GuiRuntime& runtime, std::int32_t account, const std::string& name) {
    gui::GuiHost& host = runtime.host();
    if (!host.online_active()) return;
    // The handle is kept because the result popup is opened while this one is still up, and
    // close_popup() has to be told which of the two to close.
    const std::int32_t busy = runtime.open_popup(
        0, std::nullopt, runtime.format_lobby_string(kContactAddingString, name, std::nullopt), nullptr, 0);
    if (host.buddy_add(account))
        runtime.open_popup(2, std::nullopt, runtime.format_lobby_string(kContactAddedString, name, std::nullopt),
                           nullptr, 0);
    else
        runtime.open_popup(2, runtime.lobby_string(kContactRefusedTitle),
                           runtime.format_lobby_string(add_contact_failure_string(host.lobby_error_code()), name,
                                                       std::nullopt),
                           nullptr, 0);
    runtime.close_popup(busy);
}

void contact_name_typed(gui::GuiRuntime& runtime, const std::string& typed) {
    const std::string name = gui::string_before_nul(typed);
    gui::GuiHost& host = runtime.host();
    if (name.empty() || !host.online_active()) return;
    const std::int32_t account = host.lobby_account_id(name);
    // Whether the name was found is judged by the host's error code, not by the account value, so
    // the code has to be read right after the lookup.
    if (host.lobby_error_code() != 0) {
        runtime.open_popup(2, std::nullopt, runtime.lobby_string_arg(kContactUnknownString, name), nullptr, 0);
        return;
    }
    add_contact(runtime, account, name);
}

void invite_to_cell(gui::GuiRuntime& runtime, gui::Widget& screen, std::int32_t player_id,
                    const std::string& name, bool ask_when_refused_63) {
    gui::GuiHost& host = runtime.host();
    const std::int32_t busy =
        runtime.open_popup(0, std::string(), runtime.lobby_string_arg(kInvitingString, name), nullptr, 0);
    if (host.cell_invite(player_id)) {
        runtime.open_popup(2, std::string(), runtime.lobby_string_arg(kInvitedString, name), nullptr, 0);
    } else {
        // Read once, before the popups, and then used both to choose the popup and to find its
        // text.
        const std::int32_t code = host.lobby_error_code();
        const std::string title = runtime.lobby_string(kInviteRefusedTitle);
        // Refusal 63 can become a question whose answer returns to the screen as reply 19. When
        // the caller does not want that, 63 is not in the table and the plain popup shows string
        // 77.
        if (code == kInviteQuestionCode && ask_when_refused_63)
            runtime.open_popup(5, title, runtime.lobby_string(kInviteQuestionString), &screen, kInviteQuestionReply);
        else
            runtime.open_popup(2, title, runtime.lobby_string_arg(cell_invite_failure_string(code), name), nullptr,
                               0);
    }
    runtime.close_popup(busy);
}

}  // namespace tovik::frontend_screens
