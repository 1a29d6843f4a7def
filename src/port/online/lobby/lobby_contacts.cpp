// Contacts, the lobby channel and chat: the contact list kept fresh while the
// contacts screen is open, contact invitations and removals, chat lines, and
// the invitation poll of every pump pass.

#include "online_lobby_host.h"

#include "lobby_records.h"

#include <algorithm>

namespace tovik {

using online::more_than_since;
using online::signed_at;
using online::text_at;

namespace {

// The numbers here name frame types: wait_frame and read_rows take them to pick one kind of frame
// out of what the connection has received.
constexpr std::uint16_t kContactRow = 215;
constexpr std::uint16_t kBuddyInvitation = 262;
constexpr std::uint16_t kIncomingInvitation = 259;
constexpr std::uint16_t kClanInvitation = 101;
// Counted from the moment contacts_time_ was stamped; poll_contacts compares against this value
// minus one, so a request falls due at exactly 20000 ms.
constexpr std::int64_t kContactListMs = 20000;
// Serves two purposes in poll_contact_games: the pause between two passes over the contacts, and
// the age up to which a cached game still counts as fresh.
constexpr std::int64_t kContactGamesMs = 5000;
constexpr std::int64_t kClanInvitationsMs = 20000;

}  // namespace

// Acts in state 4 alone, so a call in another state changes nothing. State 9 is the one
// enter_game_room demands and open_contacts accepts.
void OnlineLobbyHost::leave_lobby_channel() {
    if (lobby_state_ != 4) {
        return;
    }
    lobby_state_ = 9;
    last_error_ = 0;
    push_log_line("online: lobby channel left");
}

// Returns 1 once the line is handed to the client. State 6 by itself is not enough, because
// join_game sets it too; contacts_open_ tells that the contacts screen is what is showing.
// poll_chat uses the same condition to decide whether a line is shown.
std::int32_t OnlineLobbyHost::send_chat(const std::string& text, std::uint32_t account) {
    const bool allowed = lobby_state_ == 5 || (lobby_state_ == 6 && contacts_open_);
    if (!allowed || !logged_in()) {
        last_error_ = 36;
        push_log_line("online: chat refused (state " + std::to_string(lobby_state_) + ")");
        return 0;
    }
    // An empty line is dropped without touching last_error_, so a 0 returned here brings no new
    // error code with it.
    if (text.empty()) {
        return 0;
    }
    // The sent line is not put into chat_records_ here. poll_chat adds it when its echo comes
    // back, and adding it here as well would show it twice.
    client_.send_chat(text, account);
    push_log_line("online: chat sent" + (account != 0 ? " to " + std::to_string(account) : "") +
                  ": " + text);
    return 1;
}

// Polls first so that lines already received are part of the answer. The exchange leaves an empty
// list behind, so a record is handed out once.
std::vector<ChatRecord> OnlineLobbyHost::take_chat_records() {
    poll();
    return std::exchange(chat_records_, {});
}

// Marks the list as in flight, without which poll_contacts throws arriving rows away, and stamps
// the time at sending, so the refresh interval runs from the request and not from its answer.
void OnlineLobbyHost::send_buddy_request() {
    client_.request_buddy_list();
    contacts_in_flight_ = true;
    contacts_time_ = now_ms();
}

// Works from state 9 or 0 and otherwise returns 0 with error 33. Both the shown list and the
// half-read one are emptied before the request goes out, so no row of an earlier visit can mix
// with the new list.
std::int32_t OnlineLobbyHost::open_contacts() {
    if (!logged_in() || (lobby_state_ != 9 && lobby_state_ != 0)) {
        last_error_ = 33;
        push_log_line("online: contacts refused (state " + std::to_string(lobby_state_) + ")");
        return 0;
    }
    lobby_state_ = 6;
    last_error_ = 0;
    contacts_open_ = true;
    chat_records_.clear();
    contacts_.rows.clear();
    incoming_contacts_.clear();
    // The generation goes up wherever contacts_.rows is replaced or cleared in these methods,
    // which lets a reader notice a change even when the number of rows stays the same.
    ++contacts_.generation;
    send_buddy_request();
    push_log_line("online: contacts opened: GetBuddyList_ExtraInfo sent (214, 0044df80)");
    return 1;
}

void OnlineLobbyHost::poll_contacts() {
    const bool screen = lobby_state_ == 6 && contacts_open_;
    // A new request waits until the last one was answered. A time of 0, as remove_contact leaves
    // it, makes the request due at once. Otherwise, with a request at 1000 ms, the check at 20999
    // gives 19999 > 19999 and fails, and the one at 21000 passes.
    if (screen && !contacts_in_flight_ &&
        (contacts_time_ == 0 || now_ms() - contacts_time_ > kContactListMs - 1)) {
        send_buddy_request();
        incoming_contacts_.clear();
    }
    // Rows are taken off the connection even when the screen is closed or nothing is in flight;
    // those are dropped, so they cannot turn up later as part of a newer list.
    while (auto row = connection().wait_frame(kContactRow, 0)) {
        if (contacts_in_flight_) {
            on_contact_row(*row);
        }
    }
    if (screen && logged_in()) {
        poll_contact_games();
    }
}

// Collects one row and returns true when that row completed the list and the list was published.
// poll_contacts ignores the result, while invite_contact passes it on to read_rows. The size check
// of 208 bytes covers the highest offset read, 204.
bool OnlineLobbyHost::on_contact_row(const online::LobbyFrame& row) {
    const auto& payload = row.payload;
    if (payload.size() < 208) {
        return false;
    }
    // A list that never ends keeps no more rows than a list read takes.
    if (signed_at(payload, 24) == 0 &&
        incoming_contacts_.size() < online::LobbyConnection::kListRowLimit) {
        incoming_contacts_.push_back({online::read_u32(payload, 28), text_at(payload, 32, 32),
                                      online::read_u32(payload, 64),
                                      online::read_u32(payload, 72)});
    }
    // A nonzero byte at 204 marks the last row. It is tested apart from the status at 24, so a
    // frame that carries no contact can still end the list, and a lone frame of that kind
    // publishes an empty one.
    if (payload[204] == 0) {
        return false;
    }
    contacts_in_flight_ = false;
    // The list is fetched again and again while the screen is open, so it is logged only when its
    // length changed.
    if (incoming_contacts_.size() != contacts_.rows.size()) {
        std::string line =
            "online: contact list: " + std::to_string(incoming_contacts_.size()) + " contact(s)";
        for (std::size_t i = 0; i < incoming_contacts_.size(); ++i) {
            line += (i == 0 ? ": " : ", ") + incoming_contacts_[i].name + " (status " +
                    std::to_string(incoming_contacts_[i].status) + ")";
        }
        push_log_line(line);
    }
    // The finished list replaces the old one in a single step; until then readers keep seeing the
    // previous complete list. The exchange also empties the buffer for the next answer.
    contacts_.rows = std::exchange(incoming_contacts_, {});
    ++contacts_.generation;
    return true;
}

void OnlineLobbyHost::poll_contact_games() {
    const std::int64_t now = now_ms();
    if (contacts_.rows.empty() ||
        (contact_games_time_ != 0 && now - contact_games_time_ < kContactGamesMs)) {
        return;
    }
    contact_games_time_ = now;
    for (const ContactRow& contact : contacts_.rows) {
        // Contacts with another status are passed over, and no game is asked for on their behalf.
        if (contact.status != 3) {
            continue;
        }
        // The world at offset 240 of the contact's cached agent record comes first, the same
        // offset where join_game writes the world into the player's own record. When there is no
        // record, or it holds 0, the world from the contact row is used; 0 in both means there is
        // nothing to ask for.
        std::uint32_t world = 0;
        if (const auto cached = client_.cached_agent_record(contact.account_id)) {
            world = online::read_u32(cached->block, 240);
        }
        const bool from_row = world == 0;
        if (from_row) {
            world = contact.world_id;
        }
        if (world == 0) {
            continue;
        }
        const auto entry = std::find_if(game_cache_.begin(), game_cache_.end(),
                                        [&](const auto& game) { return game.world_id == world; });
        // An entry that changed 4000 ms ago is skipped, one that changed 6000 ms ago is asked for
        // again. record_game moves changed_ms only when a value differs, so a game that stays the
        // same does not count as fresh for long.
        if (entry != game_cache_.end() && now - entry->changed_ms <= kContactGamesMs) {
            continue;
        }
        client_.request_game_info(world);
        push_log_line("online: contact " + contact.name + "'s game " + std::to_string(world) +
                      ": GameInfo sent (0044ebd0" +
                      (from_row ? ", PORT-ONLY world from the contact row)" : ")"));
    }
}

// State 10 is accepted but kept, as it belongs to a created game; only state 6 goes back to 9.
// Clearing the in-flight flag makes poll_contacts drop rows that still arrive after the close.
void OnlineLobbyHost::close_contacts() {
    if ((lobby_state_ != 6 && lobby_state_ != 10) || !contacts_open_) {
        return;
    }
    if (lobby_state_ == 6) {
        lobby_state_ = 9;
    }
    contacts_open_ = false;
    contacts_in_flight_ = false;
    contacts_.rows.clear();
    incoming_contacts_.clear();
    ++contacts_.generation;
    chat_records_.clear();
    push_log_line("online: contacts closed");
}

// Looks at the last published list, not at rows still coming in. After close_contacts, which
// empties that list, it answers false for all accounts until a new list is complete.
bool OnlineLobbyHost::is_contact(std::uint32_t account) const {
    return std::any_of(contacts_.rows.begin(), contacts_.rows.end(),
                       [&](const ContactRow& row) { return row.account_id == account; });
}

// Returns 1 on success, otherwise 0 with last_error_ telling the cause: 41 for a negative account
// or a nonzero status from the server, 1 when not logged in, 2 when no answer came.
std::int32_t OnlineLobbyHost::remove_contact(std::int32_t account) {
    if (account < 0) {
        last_error_ = 41;
        return 0;
    }
    if (!logged_in()) {
        last_error_ = 1;
        return 0;
    }
    const auto result = client_.remove_from_buddy_list(static_cast<std::uint32_t>(account));
    if (!result.answered) {
        last_error_ = 2;
        push_log_line("online: contact " + std::to_string(account) + " not removed (" +
                      client_.last_error() + ")");
        return 0;
    }
    // Makes the next poll_contacts fetch the list at once if the screen is open and nothing is in
    // flight. The removed contact stays in contacts_.rows until that list is complete.
    contacts_time_ = 0;
    if (result.status != 0) {
        last_error_ = 41;
        push_log_line("online: contact " + std::to_string(account) + " not removed (status " +
                      std::to_string(result.status) + ", 66)");
        return 0;
    }
    last_error_ = 0;
    push_log_line("online: contact " + std::to_string(account) + " removed (65 -> 66)");
    return 1;
}

std::int32_t OnlineLobbyHost::invite_contact(std::int32_t account) {
    if (account < 0) {
        last_error_ = 29;
        return 0;
    }
    // Account 0 is let through, so that a client whose own id is still 0 gets the login error
    // below and not the one for inviting oneself.
    if (static_cast<std::uint32_t>(account) == client_.account_id() && account != 0) {
        last_error_ = 37;
        return 0;
    }
    if (!logged_in()) {
        last_error_ = 1;
        return 0;
    }
    // Fetches the list again before the duplicate check, since the contacts screen may be closed
    // and the published list empty. The wait is bounded by timeout_ms, and the time is stamped
    // after the reading, so the next refresh counts from there.
    client_.request_buddy_list();
    contacts_in_flight_ = true;
    incoming_contacts_.clear();
    connection().read_rows(kContactRow, client_.options().timeout_ms,
                           [&](const online::LobbyFrame& row) { return on_contact_row(row); });
    contacts_time_ = now_ms();
    const auto id = static_cast<std::uint32_t>(account);
    if (is_contact(id)) {
        last_error_ = 30;
        push_log_line("online: contact " + std::to_string(account) +
                      " not invited: a contact already");
        return 0;
    }
    // Nothing in the stats is used; the request just shows whether the server answers for this
    // account before an invitation goes out.
    const auto stats = client_.get_account_stats(id);
    if (!stats.answered) {
        last_error_ = 1;
        push_log_line("online: contact " + std::to_string(account) + " not invited (" +
                      client_.last_error() + ")");
        return 0;
    }
    // The 1 returned below means that the invitation was sent. Nothing here waits for the other
    // player's decision.
    client_.invite_buddy(id);
    last_error_ = 0;
    push_log_line("online: contact invitation sent to " + std::to_string(account) +
                  " (258, 0044db60)");
    return 1;
}

// Both invitation frames end up here as a lobby message of kind 1 with an empty text. The tag is
// the frame number and serves the log line alone.
void OnlineLobbyHost::add_contact_invitation(std::uint32_t account, const std::string& name,
                                             const std::string& tag) {
    messages_.push_back({1, static_cast<std::int32_t>(account), name, "", false});
    messages_changed_ = true;
    push_log_line("online: contact invitation from " + name + " (" + tag + "): lobby message 1");
}

void OnlineLobbyHost::poll_invitations() {
    on_system_message();
    // Being logged out resets the once-per-login flags and the clan time, so the next login sends
    // these requests afresh.
    if (!logged_in()) {
        invitations_sent_ = false;
        extras_sent_ = false;
        clan_invitations_time_ = 0;
        return;
    }
    if (!invitations_sent_ && lobby_state_ >= 4) {
        invitations_sent_ = true;
        client_.request_buddy_invitations();
        push_log_line("online: GetBuddyInvitations sent (261, 0044d780)");
    }
    // This frame carries a status at 24 that must be 0, with the account at 28 and the name after
    // it. The frame read by the next loop has no status check, and its account and name sit four
    // bytes earlier.
    while (auto frame = connection().wait_frame(kBuddyInvitation, 0)) {
        if (frame->payload.size() >= 72 && signed_at(frame->payload, 24) == 0) {
            add_contact_invitation(online::read_u32(frame->payload, 28),
                                   text_at(frame->payload, 32, 32), "262");
        }
    }
    while (auto frame = connection().wait_frame(kIncomingInvitation, 0)) {
        if (frame->payload.size() >= 64) {
            add_contact_invitation(online::read_u32(frame->payload, 24),
                                   text_at(frame->payload, 28, 32), "259");
        }
    }
    if (lobby_state_ >= 4 && lobby_state_ <= 7 &&
        more_than_since(now_ms(), clan_invitations_time_, kClanInvitationsMs)) {
        client_.check_clan_invitations();
        clan_invitations_time_ = now_ms();
        push_log_line("online: CheckMyClanInvitations sent (100, state " +
                      std::to_string(lobby_state_) + ")");
    }
    // Runs outside the state test above, so an answer is still taken when the lobby state moved on
    // after the request.
    while (auto frame = connection().wait_frame(kClanInvitation, 0)) {
        on_cell_invitations(*frame);
    }
    // Tested on each pass until the server grants 0x100, then done once per login. An unset
    // chat_filter sends no filter frame at all, which is different from sending a 0 for off.
    if (!extras_sent_ && server_grants(0x100)) {
        extras_sent_ = true;
        if (chat_filter) {
            const unsigned char on = *chat_filter ? 1 : 0;
            connection().send_frame(0xF082, std::span(&on, 1));
            push_log_line(std::string("online: chat filter ") + (*chat_filter ? "on" : "off") +
                          " (online_chat_filter, port-only)");
        }
        connection().send_frame(0xF080, {});
    }
    if (auto recent = connection().take_recent_players()) {
        std::string line = "online: recent players (port-only): " + std::to_string(recent->size());
        for (std::size_t i = 0; i < recent->size(); ++i) {
            const auto& player = (*recent)[i];
            line += (i == 0 ? ": " : ", ") +
                    online::with_platform_badge(player.name, player.platform, platform_badges) +
                    (player.online ? " (online)" : "");
        }
        push_log_line(line);
    }
}

}  // namespace tovik
