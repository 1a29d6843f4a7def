// The online connect screen: on the online path it starts the lobby
// connection, offers the server profiles and the network configurations,
// selects the lobby universe, downloads the server's policies and
// announcements for acceptance and opens the account login (or the online
// options); on the LAN path it offers hosting and joining a LAN game.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui_arith.h"
#include "gui_host.h"
#include "online_screens.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiOnlineConnectData;
using gui::GuiRuntime;
using gui::Widget;

// These three numbers come back as p1 of a popup or keyboard answer and tell
// online_connect_message which question was answered.
constexpr std::int32_t kConnectAskLeaveReply = 30;
constexpr std::int32_t kProfileNameReply = 113;
constexpr std::int32_t kProfileAddressReply = 114;
// At this many profiles the "ADD SERVER" row is left out and the name step for a new entry is
// refused.
constexpr std::size_t kMaxServerProfiles = 8;
// Added to repeat_buttons on wake and taken out on sleep, so the change lasts as long as the
// screen is awake.
constexpr std::uint32_t kScrollButtons = gui::kPadL1 | gui::kPadR1;
constexpr const char* kBuiltInUniverse = "ZOLVANKREESH ONLINE QA";
constexpr const char* kProfileTitle = "SERVER PROFILE";

// Stops the caller when the record is missing, so the handlers need no test of their own.
GuiOnlineConnectData& connect_record_of(Widget& screen) {
    if (!screen.data.online_connect)
        throw_gui_runtime_unhosted(0, "the online connect screen's record");
    return *screen.data.online_connect;
}

void connect_set_shown(Widget* widget, bool shown) {
    gui::set_widget_flag(widget, gui::kWidgetShown, shown);
}

// next_policy_page uses this count to tell an empty page from one worth showing. A missing text
// widget throws instead of counting as 0, which would pass for an empty page.
std::size_t connect_text_lines(const Widget* text) {
    if (!text || !text->data.ml_text) throw_gui_runtime_unhosted(0, "a null ML text's line count (+70 read)");
    return text->data.ml_text->lines.size();
}

// joined is taken by value because utf8_to_font_codes rewrites it in place. An empty text clears
// the widget and adds nothing.
void connect_set_ml_text(GuiRuntime& runtime, Widget& text, std::string joined) {
    runtime.ml_text_clear(text);
    if (joined.empty()) return;
    runtime.utf8_to_font_codes(joined);
    runtime.ml_text_append(text, joined);
}

// The announcement of the first id that has text, its chunks joined; every
// chunk of that id and every empty chunk leave the list.
std::string connect_next_announcement(GuiRuntime& runtime) {
    std::vector<gui::LobbyAnnouncement>& list = runtime.announcements;
    const auto has_text = [](const gui::LobbyAnnouncement& a) {
        return !gui::string_before_nul(a.text).empty();
    };
    const auto first = std::find_if(list.begin(), list.end(), has_text);
    if (first == list.end()) {
        // What is left here is chunks without text, so the whole list can go.
        list.clear();
        return std::string();
    }
    // Copied before the erase below, which invalidates the iterator.
    const std::int32_t id = first->id;
    // Chunks of the same id need not be neighbours: with (7, "A"), (9, "B"), (7, "C") the result
    // is "AC" and the entry of id 9 stays for the next call.
    std::string joined;
    for (const gui::LobbyAnnouncement& a : list)
        if (a.id == id) joined += gui::string_before_nul(a.text);
    // Removing what was returned is what moves the sequence on: each further call gives the next
    // announcement until the result is empty.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const gui::LobbyAnnouncement& a) {
                                  return a.id == id || !has_text(a);
                              }),
               list.end());
    return joined;
}

// The agent's stored universe id; callers take -1 as no universe chosen.
std::int32_t connect_universe_word(GuiRuntime& runtime) {
    return runtime.host().profile_word(agent_of(runtime), kUniverseIdOffset);
}

// Back to connection start with the wait popup up; the next update connects.
void connect_start_fresh(GuiRuntime& runtime, Widget& screen, GuiOnlineConnectData& d) {
    // State 0 makes online_connect_update start the connection. The popup handle is kept in the
    // record because it is closed elsewhere: by that update after the attempt, or by sleep if the
    // screen goes first.
    d.state = 0;
    d.wait_popup = runtime.open_popup(0, std::string(), runtime.lobby_string(0), nullptr, 0);
    policy_texts(runtime, screen, 4);
    // Kept in the runtime and read later: select_server uses it to decide on the options screen,
    // next_policy_page to set the mode of the account login.
    runtime.no_universe_chosen = connect_universe_word(runtime) == -1 ? 1 : 0;
}

// Takes the two keyboard steps of editing a profile. The name step stores its text and asks for
// the address; the address step hands index, name and address to the host together, so a cancelled
// second step changes no profile.
void connect_keyboard_answer(GuiRuntime& runtime, Widget& screen, Widget* sender,
                             std::uint16_t id, std::int32_t reply) {
    if (id != gui::kMsgPopupAnswered) return;  // cancelled: nothing changes
    const gui::GuiKeyboardData* keyboard =
        sender && sender->data.keyboard ? sender->data.keyboard.get() : nullptr;
    // A missing or empty result ends the edit without a message and leaves the profile as it was.
    if (!keyboard || !keyboard->result || keyboard->result->empty()) return;
    GuiOnlineConnectData& d = connect_record_of(screen);
    const std::string text = gui::string_before_nul(*keyboard->result);
    if (reply == kProfileNameReply) {
        // The name waits here until the address arrives. The second keyboard is opened by the next
        // update, not while this answer is still being handled.
        d.pending_name = text;
        d.ask_address = 1;  // the next update asks for the address
        return;
    }
    // On success the list is built again from the host's profiles, so the new text shows; on
    // refusal a popup says what is expected and the list stays.
    if (runtime.host().edit_server_profile(d.edit_index, d.pending_name, text))
        server_select_screen(runtime, screen);
    else
        runtime.open_popup(2, std::string(kProfileTitle), std::string("Enter a name and host[:port]."),
                           &screen, 0);
}

// Rows match the order in server_select_screen. With 3 profiles, rows 0 to 2 choose one, row 3 is
// "ADD SERVER" and opens the name keyboard, and row 4 is ignored.
void connect_choose_server(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    const std::vector<gui::OnlineServerProfile> profiles = runtime.host().server_profiles();
    const auto count = static_cast<std::int32_t>(profiles.size());
    if (row < 0 || row > count) return;
    if (row == count) {
        edit_server_entry(runtime, screen, count, false);
        return;
    }
    GuiOnlineConnectData& d = connect_record_of(screen);
    // The front end's slot 104 makes the profile the one in use.
    if (runtime.host().remove_server_profile(row)) {
        d.chosen_config = 0;
        // List mode must end before the connection starts, since online_connect_message tests it
        // first and would take a configuration row for a server row.
        d.server_list_mode = 0;
        connect_start_fresh(runtime, screen, d);
    } else {
        runtime.open_popup(2, std::string(kProfileTitle), std::string("Could not select this server."),
                           &screen, 0);
    }
}

// Picks the text that L1 and R1 scroll by the group on show, the policy before the announcement.
// Null means there is nothing to scroll; a shown group without its text widget throws.
Widget* connect_scroll_target(GuiOnlineConnectData& d) {
    if (d.groups[1] && d.groups[1]->has(gui::kWidgetShown)) {
        if (!d.policy_text) throw_gui_runtime_unhosted(0, "the scroll of a null ML text");
        return d.policy_text;
    }
    if (d.groups[2] && d.groups[2]->has(gui::kWidgetShown)) {
        if (!d.announce_text) throw_gui_runtime_unhosted(0, "the scroll of a null ML text");
        return d.announce_text;
    }
    return nullptr;
}

// Binds a scrolling text and its scroll bar. A widget without an ml_text record is stored as null,
// so a null test on the field is enough everywhere else.
void connect_bind_text(GuiRuntime& runtime, Widget& screen, Widget*& field, const char* name,
                       const char* scroll_bar) {
    field = child_of_type(screen, name, 18);
    if (!field || !field->data.ml_text) {
        field = nullptr;
        return;
    }
    field->data.ml_text->scroll_bar = child_of_type(screen, scroll_bar, 17);
    runtime.ml_text_set_font(*field, "callout");
    runtime.ml_text_clear(*field);
}

}  // namespace

// Both strings are cut at their first NUL before the lengths are compared, so padding behind the
// NUL makes no difference.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
    const std::string x = gui::string_before_nul(a);
    const std::string y = gui::string_before_nul(b);
    if (x.size() != y.size()) return false;
    // Folds A to Z alone and uses no locale; other bytes, such as those of accented letters, must
    // match exactly.
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t k = 0; k < x.size(); ++k)
        if (fold(x[k]) != fold(y[k])) return false;
    return true;
}

// Shows one of the three groups: 0 the list, 1 a policy, 2 an announcement; 4 hides them all, and
// other numbers throw. For group 1 the caller must set d.state first, 8 for the usage policy or 9
// for the privacy policy, as it selects the title and the text.
void policy_texts(GuiRuntime& runtime, Widget& screen, std::int32_t group) {
    GuiOnlineConnectData& d = connect_record_of(screen);
    for (Widget* g : d.groups) connect_set_shown(g, false);
    if (group == 4) {
        d.shown_group = 4;
        return;
    }
    if (group < 0 || group > 2) throw_gui_runtime_unhosted(0, "a group index outside 0..2");
    gui::set_widget_flag(d.groups[static_cast<std::size_t>(group)],
                         gui::kWidgetShown | gui::kWidgetEnabled, true);
    runtime.set_focus(runtime.first_focusable(screen));
    if (group == 0 || group == 2) {
        // Filling the text takes an announcement out of runtime.announcements, so another call
        // with group 2 shows the next one.
        if (runtime.lobby_info_loaded && d.announce_text)
            connect_set_ml_text(runtime, *d.announce_text, connect_next_announcement(runtime));
    } else {
        const bool policy_state = d.state == 8 || d.state == 9;
        if (policy_state && d.policy_title)
            runtime.set_text(*d.policy_title,
                             gui::string_before_nul(runtime.host()
                                                        .GetString(d.state == 8 ? "PolicyTitle1"
                                                                                : "PolicyTitle2")
                                                        .value_or(std::string())),
                             false);
        // Without downloaded lobby information or a policy state there is nothing to show. State 4
        // makes the answer to this popup lead back to the online/offline screen, and shown_group
        // keeps its former value.
        if (!runtime.lobby_info_loaded || !policy_state) {
            runtime.open_popup(2, std::nullopt, runtime.lobby_string(5), &screen, 0);
            d.state = 4;
            return;
        }
        if (d.policy_text) {
            // The chunks are joined before conversion, so that a UTF-8 character split between two
            // of them is whole again when it is converted.
            std::string joined;
            for (const std::string& chunk :
                 d.state == 8 ? runtime.usage_policy_chunks : runtime.privacy_policy_chunks)
                joined += gui::string_before_nul(chunk);
            connect_set_ml_text(runtime, *d.policy_text, joined);
        }
    }
    d.shown_group = group;
}

// Works out the next page from shown_group and d.state: usage policy, privacy policy, the
// announcements one by one, then the account login. An empty policy is passed over by another turn
// of the loop: if the usage text has no lines, shown_group is 1 and state is 8, so the next turn
// sets 9.
void next_policy_page(GuiRuntime& runtime, Widget& screen, std::int32_t depth) {
    for (;; ++depth) {
        // Bounds the loop: when policy_texts gives up early it leaves shown_group unchanged, and
        // the same step could otherwise repeat for ever.
        if (depth > 64)
            throw_gui_runtime_unhosted(
                0x0029dfc0u, "0029dfc0 recursing without end (no policy list, an empty policy text)");
        GuiOnlineConnectData& d = connect_record_of(screen);
        if (d.shown_group == 0 || d.shown_group == 4 || (d.shown_group == 1 && d.state == 8)) {
            // State 8 with a policy on show means the usage policy is done, so 9 follows; coming
            // from the list or from no group starts at 8.
            d.state = d.state == 8 && d.shown_group == 1 ? 9 : 8;
            policy_texts(runtime, screen, 1);
            if (connect_text_lines(d.policy_text) == 0) continue;
            return;
        }
        // Reached after the privacy policy and again after each announcement. The call takes the
        // next announcement, and a count of 0 lines means that none is left.
        policy_texts(runtime, screen, 2);
        if (connect_text_lines(d.announce_text) > 0) {
            d.state = 10;
            return;
        }
        policy_texts(runtime, screen, 4);
        Widget* account = runtime.load_screen("GuiAccountLogin", std::string("ACNTLOGN"));
        if (!account) return;
        const bool no_password =
            gui::string_before_nul(runtime.host().profile_string(agent_of(runtime),
                                                                 kAccountPasswordOffset))
                .empty();
        // The mode is true when registration is allowed and the agent has either no universe
        // chosen or no stored password. It is set before the switch, so the login screen opens in
        // the right mode.
        account_set_mode(runtime, *account,
                         (runtime.no_universe_chosen || no_password) && registration_allowed(runtime));
        runtime.switch_screen(&screen, account);
        return;
    }
}

void back_to_online_offline(GuiRuntime& runtime, Widget& screen, bool with_error) {
    GuiOnlineConnectData& d = connect_record_of(screen);
    switch_to(runtime, screen, "GuiOnlineOfflineSelect", "ONOFFSEL");
    // online_started records that this screen holds a lobby connection; it is cleared so that the
    // same connection is not dropped twice.
    if (d.online_started) {
        if (runtime.host().online_active()) runtime.host().lobby_disconnect();
        d.online_started = 0;
    }
    runtime.leave_online(1);
    // Opened after the switch and with null where popups answered by this screen pass &screen, as
    // the player is no longer here.
    if (with_error)
        runtime.open_popup(2, runtime.lobby_string(11), runtime.lobby_string(132), nullptr, 0);
}

// Turns a fresh connection into the list of configurations, or into state 4 with an error popup.
// Called while offline it does nothing and leaves the state alone.
void fetch_network_configs(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    if (!host.online_active()) return;
    GuiOnlineConnectData& d = connect_record_of(screen);
    d.configurations.clear();
    d.universes.clear();
    // A result of 0 is the failure: the connection is dropped here, and online_started is cleared
    // so that leaving does not drop it again.
    if (host.network_config_list(d.configurations, d.universes) == 0) {
        host.lobby_disconnect();
        d.online_started = 0;
        d.state = 4;
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(5), &screen, 0);
        return;
    }
    d.online_started = 1;
    d.state = 5;
    if (d.config_list) {
        runtime.list_clear(*d.config_list);
        // The last entry with a default flag wins, and row 0 is used if none has one: flags 0, 1,
        // 0, 1 select row 3.
        std::uint32_t chosen = 0;
        for (std::size_t k = 0; k < d.configurations.size(); ++k) {
            runtime.list_add_row(*d.config_list, gui::string_before_nul(d.configurations[k].name),
                                 static_cast<std::int32_t>(k), 0);
            if (d.configurations[k].default_flag != 0) chosen = static_cast<std::uint32_t>(k);
        }
        runtime.list_select(*d.config_list, 0, chosen);
    }
    policy_texts(runtime, screen, 0);
}

// Reuses the configuration list and state 5 for the LAN path, so one branch of
// online_connect_message receives both kinds of choice and tells them apart by lan_mode.
void lan_game_choices(GuiRuntime& runtime, Widget& screen) {
    GuiOnlineConnectData& d = connect_record_of(screen);
    d.state = 5;
    set_text_of(runtime, child_of_type(screen, "config_title", 1), "LAN GAME");
    // The hint is hidden because in state 5 Circle leads back to the server list just outside LAN
    // mode.
    connect_set_shown(GuiRuntime::find_widget(&screen, "buttoncircle"), false);
    if (d.config_list) {
        runtime.list_clear(*d.config_list);
        // The row order matters: online_connect_message reads row 0 as hosting and row 1 as
        // joining.
        runtime.list_add_row(*d.config_list, std::string("HOST LAN GAME"), 0, 0);
        runtime.list_add_row(*d.config_list, std::string("JOIN LAN GAME"), 1, 0);
    }
    policy_texts(runtime, screen, 0);
}

// The row is not used here; the caller has already stored it in chosen_config. The popup opened
// here is closed by select_server once that has put up its own.
void connect_with_config(GuiRuntime& runtime, Widget& screen, std::int32_t) {
    if (!runtime.host().online_active()) return;
    GuiOnlineConnectData& d = connect_record_of(screen);
    policy_texts(runtime, screen, 4);
    d.connect_popup = runtime.open_popup(0, std::nullopt, runtime.lobby_string(9), nullptr, 0);
    select_server(runtime, screen);
}

// Returns false when the lobby is offline, after going back to the online/offline screen. Callers
// must then not go on to next_policy_page.
bool download_lobby_info(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    if (!host.online_active()) {
        back_to_online_offline(runtime, screen, true);
        return false;
    }
    GuiOnlineConnectData& d = connect_record_of(screen);
    // Opened before the selection popup closes, so that a wait popup is up throughout the
    // handover.
    const std::int32_t wait = runtime.open_popup(0, std::nullopt, runtime.lobby_string(13), nullptr, 0);
    runtime.close_popup(d.select_popup);
    runtime.request_lobby_info();
    std::vector<gui::LobbyAnnouncement> announcements;
    host.announcement_download(announcements);
    // New chunks go behind those the runtime already holds; nothing is replaced here.
    runtime.announcements.insert(runtime.announcements.end(), announcements.begin(),
                                 announcements.end());
    std::vector<std::string> usage;
    // Policy 0 is the usage policy and 1 the privacy policy. A nonzero result of the first
    // download asks for the second; with 0 the privacy chunks stay as they were.
    const std::int32_t more = host.policy_download(0, usage);
    runtime.usage_policy_chunks.insert(runtime.usage_policy_chunks.end(), usage.begin(), usage.end());
    if (more != 0) {
        std::vector<std::string> privacy;
        host.policy_download(1, privacy);
        runtime.privacy_policy_chunks.insert(runtime.privacy_policy_chunks.end(), privacy.begin(),
                                             privacy.end());
    }
    runtime.close_popup(wait);
    return true;
}

// Turns the configuration list into the list of server profiles. It is called on wake, after a
// successful edit and from Circle, so each time the rows are built anew from the host.
void server_select_screen(GuiRuntime& runtime, Widget& screen) {
    GuiOnlineConnectData& d = connect_record_of(screen);
    d.server_list_mode = 1;
    // In list mode this state stands for no policy page. It keeps online_connect_update from
    // connecting or downloading, which it does in states 0, 2 and 7.
    d.state = 9;
    const std::vector<gui::OnlineServerProfile> profiles = runtime.host().server_profiles();
    set_text_of(runtime, child_of_type(screen, "config_title", 1), "SELECT ONLINE SERVER");
    // Circle edits the highlighted profile; its hint says so.
    set_text_of(runtime, GuiRuntime::find_widget(&screen, "buttoncircle"), "EDIT SERVER");
    if (d.config_list) {
        runtime.list_clear(*d.config_list);
        std::optional<std::uint32_t> selected;
        for (std::size_t k = 0; k < profiles.size(); ++k) {
            const gui::OnlineServerProfile& p = profiles[k];
            runtime.list_add_row(*d.config_list,
                                 std::string(p.current ? "* " : "  ") + p.name + "  " + p.address,
                                 static_cast<std::int32_t>(k), 0);
            // The first profile marked current is highlighted; if none is, no row is selected
            // here.
            if (p.current && !selected) selected = static_cast<std::uint32_t>(k);
        }
        // This row's index equals the number of profiles, which connect_choose_server and
        // edit_server_entry read as a new entry: with 3 profiles it is row 3, and with 8 there is
        // no such row.
        if (profiles.size() < kMaxServerProfiles)
            runtime.list_add_row(*d.config_list, std::string("ADD SERVER"),
                                 static_cast<std::int32_t>(profiles.size()), 0);
        if (selected) runtime.list_select(*d.config_list, 0, *selected);
    }
    policy_texts(runtime, screen, 0);
}

// Opens the keyboard for one step of an edit, filled with the profile's present text or empty for
// a new entry. An index equal to the count means a new entry; one beyond it is ignored.
void edit_server_entry(GuiRuntime& runtime, Widget& screen, std::int32_t index, bool address_step) {
    const std::vector<gui::OnlineServerProfile> profiles = runtime.host().server_profiles();
    const auto count = static_cast<std::int32_t>(profiles.size());
    if (index < 0 || index > count) return;
    if (!address_step && index == count && profiles.size() >= kMaxServerProfiles) return;
    GuiOnlineConnectData& d = connect_record_of(screen);
    // Remembered for the rest of the edit: the update opens the address step with it, and the
    // final answer passes it to the host.
    d.edit_index = index;
    Widget* keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD"));
    if (!keyboard) return;
    d.keyboard = keyboard;
    const gui::OnlineServerProfile* profile =
        index < count ? &profiles[static_cast<std::size_t>(index)] : nullptr;
    if (address_step)
        runtime.open_keyboard(*keyboard, std::string("SERVER HOST[:PORT]"),
                              profile ? profile->address : std::string(), &screen, 80,
                              kProfileAddressReply, 0);
    else
        runtime.open_keyboard(*keyboard, std::string("SERVER NAME"),
                              profile ? profile->name : std::string(), &screen, 24,
                              kProfileNameReply, 0);
}

// Drops the connection that delivered the configurations, asks for the universes, connects to one
// and selects it, then goes on to the online options or to the lobby's policies. Failures either
// return to the online/offline screen or set state 4, where answering the error popup does so.
void select_server(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    GuiOnlineConnectData& d = connect_record_of(screen);
    if (!host.online_active()) {
        runtime.close_popup(d.connect_popup);
        back_to_online_offline(runtime, screen, true);
        return;
    }
    // Put up before the connect popup closes, so the player is not left without a wait popup in
    // between.
    d.select_popup = runtime.open_popup(0, std::nullopt, runtime.lobby_string(15), nullptr, 0);
    runtime.close_popup(d.connect_popup);
    host.lobby_disconnect();
    d.online_started = 0;
    if (!host.universe_request()) {
        runtime.close_popup(d.select_popup);
        back_to_online_offline(runtime, screen, true);
        return;
    }
    // With this setting at "1" the first universe in the list is taken whatever its name, and the
    // agent's stored universe is tried below before the default.
    const bool skip = equal_ignoring_case(host.lobby_setting("HXIS_SKIP"), "1");
    std::int32_t index = -1;
    for (std::size_t k = 0; k < d.universes.size(); ++k) {
        if (skip || equal_ignoring_case(d.universes[k].name, kBuiltInUniverse)) {
            index = static_cast<std::int32_t>(k);
            break;
        }
    }
    // -1 means that no universe matched, which includes an empty list.
    if (index < 0) {
        d.state = 4;
        runtime.open_popup(2, runtime.lobby_string(2), runtime.lobby_string(132), &screen, 0);
        runtime.close_popup(d.select_popup);
        return;
    }
    std::vector<gui::UniverseEntry> entries;
    if (!host.universe_server_connect(index, entries)) {
        d.state = 4;
        runtime.open_popup(2, runtime.lobby_string(3), runtime.lobby_string(132), &screen, 0);
        runtime.close_popup(d.select_popup);
        host.universe_request_end();
        return;
    }
    bool chosen = false;
    if (skip) {
        const std::uint32_t agent = agent_of(runtime);
        // Cast to unsigned to compare with the entry's id; a stored -1 becomes 4294967295.
        const auto word = static_cast<std::uint32_t>(host.profile_word(agent, kUniverseIdOffset));
        const std::string name = host.profile_string(agent, kUniverseNameOffset);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            // Both id and name must match, so an entry that has the stored id under another name
            // is not selected.
            if (entries[k].id == word && equal_ignoring_case(entries[k].name, name)) {
                chosen = host.universe_select(static_cast<std::int32_t>(k));
                break;
            }
        }
    }
    // Runs when nothing was tried, nothing matched or the selection failed. It comes before
    // universe_request_end, as does the selection above.
    if (!chosen) chosen = host.default_universe();
    host.universe_request_end();
    // The front end's slot 128 tells whether the lobby needs a universe chosen.
    if (runtime.no_universe_chosen || (!chosen && host.lobby_ready())) {
        d.state = 6;
        runtime.online_options_entry = 0;
        runtime.net_navigator(screen, 5);
    } else {
        d.state = 7;
        // The download closes the selection popup itself after opening its own; the pages follow
        // just when it succeeded, since otherwise the screen has been left.
        if (download_lobby_info(runtime, screen)) next_policy_page(runtime, screen, 0);
    }
    runtime.close_popup(d.select_popup);
}

void online_connect_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    GuiOnlineConnectData& d = connect_record_of(screen);
    d.start_button = GuiRuntime::find_widget(&screen, "start_button");
    // The order is fixed: policy_texts and connect_scroll_target use the positions 0, 1 and 2 as
    // list, policy and announcement.
    d.groups = {GuiRuntime::find_widget(&screen, "config_grp"),
                GuiRuntime::find_widget(&screen, "policy_grp"),
                GuiRuntime::find_widget(&screen, "announce_grp")};
    d.config_list = child_of_type(screen, "config_list", 8);
    if (d.config_list && d.config_list->data.text_list) {
        GuiRuntime::list_set_view(*d.config_list, 1, 10);
        d.config_list->data.text_list->style = 1;
        d.config_list->data.text_list->cursor = GuiRuntime::find_widget(&screen, "select_config_select");
    }
    d.policy_title = child_of_type(screen, "policy_title", 1);
    connect_bind_text(runtime, screen, d.policy_text, "policy_text", "vscrollbar");
    d.policy_accept = GuiRuntime::find_widget(&screen, "policy_accept");
    d.policy_decline = GuiRuntime::find_widget(&screen, "policy_decline");
    connect_bind_text(runtime, screen, d.announce_text, "announce_text", "vscrollbar2");
    d.announce_ok = GuiRuntime::find_widget(&screen, "announce_ok");
}

// Chooses the way in: the LAN choices, the server list if the host has profiles and no connection
// is up, or the connection itself. The last either resumes after the navigator or starts fresh at
// state 0.
void online_connect_wake(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    GuiOnlineConnectData& d = connect_record_of(screen);
    runtime.wake_widget(screen);
    if (d.start_button) d.start_button->value = -1;
    host.card_wait();
    d.online_started = 0;
    policy_texts(runtime, screen, 4);
    if (runtime.lan_mode) {
        lan_game_choices(runtime, screen);
    } else if (host.has_server_profiles() && !host.online_active()) {
        server_select_screen(runtime, screen);
    } else {
        d.server_list_mode = 0;
        if (screen.value == 1) {
            // Re-entered through the navigator: the agent's universe decides.
            d.state = 6;
            // Without a stored universe the player gets an error whose answer leads back; with
            // one, state 7 makes the next update download the lobby information.
            if (connect_universe_word(runtime) == -1) {
                runtime.open_popup(2, runtime.lobby_string(3), runtime.lobby_string(132), &screen, 0);
                d.state = 4;
            } else {
                d.state = 7;
            }
        } else {
            connect_start_fresh(runtime, screen, d);
        }
    }
    runtime.repeat_buttons |= kScrollButtons;
}

// Drives the steps that must not run inside a message handler's turn: the address keyboard, the
// connection attempt of states 0 and 2, and the download of state 7.
void online_connect_update(GuiRuntime& runtime, Widget& screen, float frames) {
    gui::GuiHost& host = runtime.host();
    runtime.update_children(screen, frames);
    GuiOnlineConnectData& d = connect_record_of(screen);
    if (d.server_list_mode && d.ask_address) {
        // Cleared before the keyboard opens, so that it opens once for each name entered.
        d.ask_address = 0;
        edit_server_entry(runtime, screen, d.edit_index, true);
        return;
    }
    runtime.show_server_notice(screen, d.start_button);
    if (d.state == 0) {
        host.wait_begin();
        // The test for state 2 comes next, so the attempt follows in this same update.
        d.state = 2;
    }
    if (d.state == 2) {
        host.music_stop();
        // An active connection is used as it is; online_start runs just when there is none.
        // fetch_network_configs then moves the state to 5, or to 4 on failure.
        if (host.online_active() || host.online_start()) {
            fetch_network_configs(runtime, screen);
            host.wait_end();
            runtime.close_popup(d.wait_popup);
            host.play_music(0);
        } else {
            d.state = 4;
            runtime.open_popup(2, runtime.lobby_string(1), runtime.lobby_string(4), &screen, 0);
            host.play_music(0);
            runtime.close_popup(d.wait_popup);
            host.wait_end();
        }
    }
    // State 7 comes here from the navigator's way in; select_server downloads at once by itself.
    // next_policy_page moves the state on, so the download is not repeated.
    if (d.state == 7 && download_lobby_info(runtime, screen)) next_policy_page(runtime, screen, 0);
}

bool online_connect_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    GuiOnlineConnectData& d = connect_record_of(screen);
    switch (event.code) {
        case gui::kPadTriangle:
            // The two lists are left at once; in other states a popup asks first and leaves when
            // answered with kConnectAskLeaveReply.
            if (d.server_list_mode || d.state == 5)
                back_to_online_offline(runtime, screen, false);
            else
                runtime.open_popup(5, std::nullopt, runtime.lobby_string(14), &screen,
                                   kConnectAskLeaveReply);
            return true;
        case gui::kPadCircle:
            if (d.server_list_mode) {
                const auto count = static_cast<std::int32_t>(runtime.host().server_profiles().size());
                std::int32_t row = 0;
                if (d.config_list && d.config_list->data.text_list)
                    row = static_cast<std::int32_t>(d.config_list->data.text_list->selected_row);
                // The row is limited to the number of profiles, so the highest index passed on is
                // that of a new entry.
                edit_server_entry(runtime, screen, std::min(row, count), false);
            } else if (!runtime.lan_mode && d.state == 5 && runtime.host().has_server_profiles()) {
                // From the configuration list Circle gives up the connection and goes back to
                // choosing a server.
                runtime.leave_online(1);
                d.online_started = 0;
                server_select_screen(runtime, screen);
            }
            return true;
        case gui::kPadR1:
        case gui::kPadL1:
            // The buttons are consumed even when no text is on show.
            if (Widget* text = connect_scroll_target(d)) {
                if (event.code == gui::kPadR1)
                    runtime.ml_text_scroll_up(*text, false);
                else
                    runtime.ml_text_scroll_down(*text, false);
            }
            return true;
        default:
            return false;
    }
}

bool online_connect_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                            std::int32_t p1, std::int32_t p2) {
    GuiOnlineConnectData& d = connect_record_of(screen);
    // List mode is tested first because both lists send kMsgCellChosen, and here the row means a
    // server.
    if (d.server_list_mode) {
        if (id == gui::kMsgCellChosen) {
            connect_choose_server(runtime, screen, p2);
            return true;
        }
        if ((id == gui::kMsgPopupAnswered || id == gui::kMsgPopupDeclined) &&
            (p1 == kProfileNameReply || p1 == kProfileAddressReply)) {
            connect_keyboard_answer(runtime, screen, sender, id, p1);
            return true;
        }
    }
    if (id == gui::kMsgCellChosen && d.state == 5) {
        d.chosen_config = p2;
        // Hides the list before the choice is acted on.
        policy_texts(runtime, screen, 4);
        if (!runtime.lan_mode) {
            connect_with_config(runtime, screen, p2);
        } else if (p2 == 0 || p2 == 1) {
            runtime.lan_join = p2 == 1 ? 1 : 0;
            runtime.net_navigator(screen, 1);
        }
        return true;
    }
    // Popup answers end here whether or not they do anything. Agreeing leaves in state 4, the
    // error state, or in reply to the leave question; declining keeps the screen. A refused server
    // choice has state 9 and reply 0, so its popup just closes.
    if (id == gui::kMsgPopupAnswered || id == gui::kMsgPopupDeclined) {
        if (id == gui::kMsgPopupAnswered && (d.state == 4 || p1 == kConnectAskLeaveReply))
            back_to_online_offline(runtime, screen, false);
        return true;
    }
    if (id == gui::kMsgPressed && sender) {
        // Accept and OK share one path, as next_policy_page finds out from the state which page
        // was on show.
        if (sender == d.policy_accept || sender == d.announce_ok) {
            next_policy_page(runtime, screen, 0);
            return true;
        }
        if (sender == d.policy_decline) {
            runtime.open_popup(5, std::nullopt, runtime.lobby_string(14), &screen,
                               kConnectAskLeaveReply);
            return true;
        }
    }
    return runtime.net_screen_event(screen, sender, id, p1, p2);
}

void online_connect_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
    GuiOnlineConnectData& d = connect_record_of(screen);
    d.configurations.clear();
    d.universes.clear();
    runtime.repeat_buttons &= ~kScrollButtons;
    // Closes the connection popup if the screen goes to sleep before the update has finished the
    // attempt.
    runtime.close_popup(d.wait_popup);
}

void online_connect_release(GuiRuntime& runtime, Widget& screen) {
    GuiOnlineConnectData& d = connect_record_of(screen);
    // The keyboard was loaded as a screen of its own by edit_server_entry, so it is discarded
    // separately; the pointer is then cleared so that a second release does not discard it again.
    if (d.keyboard) runtime.discard_root(d.keyboard, false);
    d.keyboard = nullptr;
}

}  // namespace tovik::frontend_screens
