// Sign-in and the account session: sign-in and registration, leaving the
// server, the lobby and mission channels, the policies, notices and system
// messages, the message list's answers, the periodic refreshes and the
// platform badges.

#include "online_lobby_host.h"

#include "lobby_records.h"

#include <algorithm>
#include <cctype>

namespace tovik {

using online::more_than_since;
using online::signed_at;
using online::text_at;

namespace {

constexpr std::uint16_t kSystemMessage = 4124;
constexpr std::int64_t kLobbyRefreshMs = 40000;
constexpr std::int64_t kCellRefreshMs = 10000;

// The four-iterator form of equal returns false for different lengths instead of reading past the
// shorter string. The casts are needed because tolower is undefined for negative char values other
// than EOF.
bool same_ignoring_case(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// Performs the sign-in alone, without the statistics upload that login() adds, so check_account
// can use it too. On failure last_error_ says why: 2 for no answer, otherwise a code derived from
// the status.
bool OnlineLobbyHost::on_login(const std::string& name, const std::string& password) {
    auto result = client_.account_login(name, password);
    const auto timed_out = [&] {
        last_error_ = 2;
        push_log_line("online: login '" + name + "' timed out: " + client_.last_error());
        return false;
    };
    if (!result.answered) {
        return timed_out();
    }
    // Status -997 means that the account still has a session. It is logged out and the login is
    // tried once more; a second -997 is not retried and ends as error 60 below.
    if (result.status == -997) {
        push_log_line("online: '" + name + "' was logged in: logout and login again (00445a40)");
        client_.account_logout();
        result = client_.account_login(name, password);
        if (!result.answered) {
            return timed_out();
        }
    }
    if (result.status != 0) {
        // For this status the login has failed, yet a logout is still sent before the error is
        // reported.
        if (result.status == -991) {
            client_.account_logout();
        }
        // Statuses without a code of their own become 1. For example, -998 gives 59, -978 gives
        // 58, and -991 stays at 1.
        std::int32_t code = 1;
        if (result.status == -998) {
            code = 59;
        } else if (result.status == -997) {
            code = 60;
        } else if (result.status == -978) {
            code = 58;
        }
        last_error_ = code;
        push_log_line("online: login '" + name + "' status " + std::to_string(result.status) +
                      " -> error " + std::to_string(code));
        return false;
    }
    last_error_ = 0;
    // State 9 lies outside the range 4 to 7 that lobby_refresh accepts, so no periodic refresh
    // runs until a channel has been joined.
    lobby_state_ = 9;
    push_log_line("online: logged in as '" + name + "', account " +
                  std::to_string(client_.account_id()));
    // The zero wait takes in what has already arrived, without blocking, before the relay ticket
    // is looked at.
    connection().pump(0);
    on_relay_ticket();
    return true;
}

// The full sign-in: after on_login it loads the agency cell, fetches the agent's record and
// uploads it with fresh lobby fields. Only on_login decides the result; a failed fetch or upload
// does not undo the sign-in.
std::int32_t OnlineLobbyHost::login(const std::string& name, const std::string& password) {
    if (!on_login(name, password)) {
        return 0;
    }
    refresh_cell();
    const auto fetched = client_.get_account_stats(client_.account_id(), &sign_in_record_);
    if (!fetched.answered || fetched.status != 0) {
        // Without a record from the server the game's own copy is the base, so the upload below
        // never sends what an earlier session left in sign_in_record_.
        sign_in_record_ = game_record_;
    }
    prepare_stats_record(sign_in_record_);
    reset_stats_lobby_fields(sign_in_record_);
    upload_stats("login", sign_in_record_);
    // A time of 0 would count as due at once. Stamping it here puts the first lobby_refresh more
    // than 40 s after this upload.
    lobby_refresh_time_ = now_ms();
    return 1;
}

// Creates the account but does not sign in; the caller has to call login() afterwards. No answer
// sets error 2, status -999 sets 61 and any other nonzero status sets 11.
std::int32_t OnlineLobbyHost::register_account(const std::string& name,
                                               const std::string& password) {
    const auto result = client_.account_registration(name, password);
    if (!result.answered) {
        last_error_ = 2;
        push_log_line("online: registration '" + name + "' timed out");
        return 0;
    }
    if (result.status != 0) {
        last_error_ = result.status == -999 ? 61 : 11;
        push_log_line("online: registration '" + name + "' status " +
                      std::to_string(result.status) + " -> error " + std::to_string(last_error_));
        return 0;
    }
    last_error_ = 0;
    push_log_line("online: account '" + name + "' created");
    return 1;
}

// Drops the whole lobby session. The logout has to come before client_.reset(), while there is
// still a session to end, and it is left out in state 10 or during a game.
void OnlineLobbyHost::leave_online() {
    if (logged_in() && lobby_state_ != 10 && !game_current()) {
        client_.account_logout();
    }
    client_.reset();
    if (game_current()) {
        // The world number is logged before it is cleared below. Clearing these fields detaches
        // the lobby side from the game and does not stop the game itself.
        push_log_line("online: the lobby was reset in game " + std::to_string(current_world_) +
                      "; the game goes on without it");
        current_world_ = 0;
        join_world_ = 0;
        pending_request_ = 0;
        game_started_ = false;
        level_ended_ = false;
        lobby_state_ = 0;
    }
    // Only an active relay link is cleared; a host that never used the relay may have no link at
    // all.
    if (relay_link_ && relay_link_->active) {
        relay_link_->clear();
    }
    contacts_in_flight_ = false;
    contacts_open_ = false;
    reset_cell();
    game_cache_.clear();
    cache_changes_.clear();
    push_log_line("online: left the server");
}

// No request goes to the server: being signed in is enough, and joining only moves the state to 4,
// the lowest one in which lobby_refresh works.
std::int32_t OnlineLobbyHost::join_lobby_channel() {
    if (!logged_in()) {
        last_error_ = 1;
        // The command centre answers a failed join with a bare notice box:
        // the log says why.
        push_log_line(
            "online: the lobby channel was not joined (not signed in to the lobby server)");
        return 0;
    }
    last_error_ = 0;
    lobby_state_ = 4;
    push_log_line("online: joined the lobby channel");
    return 1;
}

// Not a plain getter: when the session is gone it also stores 0, so the state checks in the other
// methods see the loss after this call.
std::int32_t OnlineLobbyHost::lobby_state() {
    if (!logged_in()) {
        lobby_state_ = 0;
    }
    return lobby_state_;
}

// Missions 0 to 8 are accepted. The argument is unsigned, so a caller's -1 arrives as 4294967295
// and is refused by the same upper bound; the refusal logs it as signed again.
std::int32_t OnlineLobbyHost::join_mission_channel(std::uint32_t mission) {
    if (logged_in() && mission <= 8) {
        last_error_ = 0;
        push_log_line("online: mission " + std::to_string(mission) + " (the lobby's one channel)");
        return 1;
    }
    last_error_ = 1;
    push_log_line("online: mission " + std::to_string(static_cast<std::int32_t>(mission)) +
                  " refused");
    return 0;
}

bool OnlineLobbyHost::download_policy(bool privacy, std::vector<std::string>& chunks) {
    // New chunks are appended to what the caller already holds, so the count in the log is the
    // difference in size: 3 before and 8 after is 5 chunks. Chunks received before a failure stay
    // in the vector.
    const std::size_t before = chunks.size();
    const bool done = client_.download_policy(privacy, chunks);
    std::string line = std::string("online: ") + (privacy ? "privacy" : "usage") + " policy, " +
                       std::to_string(chunks.size() - before) + " chunk(s)";
    if (!done) {
        line += " (" + client_.last_error() + ")";
    }
    push_log_line(line);
    return done;
}

// Notices end in the log only; the return value is nullopt on every path, so the caller gets no
// text to show.
std::optional<std::string> OnlineLobbyHost::poll_notices() {
    if (is_online()) {
        auto& link = connection();
        link.pump(0);
        for (const auto& notice : link.take_notices()) {
            // The server's text goes into a log line: its control bytes
            // could forge further lines or steer a terminal.
            std::string text = notice.text;
            for (char& c : text) {
                const auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7F) {
                    c = ' ';
                }
            }
            push_log_line("online: notice " + std::to_string(notice.value) + ": " + text);
        }
        // Lost or shortened notices are reported the first time they are seen. The flag then keeps
        // every later poll from repeating the line, because the counters stay above zero.
        if (!notice_loss_logged_ && (link.notices_dropped() != 0 || link.notices_cut() != 0)) {
            notice_loss_logged_ = true;
            push_log_line("online: the server pushed notices faster than they were read: " +
                          std::to_string(link.notices_dropped()) + " dropped (the oldest past " +
                          std::to_string(online::LobbyConnection::kNoticeLimit) + "), " +
                          std::to_string(link.notices_cut()) + " cut to " +
                          std::to_string(online::LobbyConnection::kNoticeBytes) +
                          " bytes (said once)");
        }
    }
    return std::nullopt;
}

// Drains the waiting frames of this type with a zero wait and stops when none is left, so one call
// can handle several messages.
void OnlineLobbyHost::on_system_message() {
    while (auto frame = connection().wait_frame(kSystemMessage, 0)) {
        const auto& payload = frame->payload;
        // The text starts after the first 4 bytes, so a shorter payload would put the iterator
        // below past the end. Such a frame is skipped and the loop goes on with the next.
        if (payload.size() < 4) {
            continue;
        }
        std::string text(payload.begin() + 4, payload.end());
        // This text is for the log only, with its tab separators made visible; the parser below
        // reads the untouched payload.
        std::replace(text.begin(), text.end(), '\t', '|');
        const auto parsed = online::parse_system_message(payload);
        switch (parsed.kind) {
            case online::SystemMessage::Kind::lobby_message:
                messages_.push_back({parsed.code, 0, parsed.name, parsed.text, false});
                messages_changed_ = true;
                push_log_line("online: system message '" + text + "' (0x00445f90): lobby message " +
                              std::to_string(parsed.code));
                break;
            case online::SystemMessage::Kind::direct_record:
                push_log_line("online: system message '" + text +
                              "' (0x00445f90): session +38 record, code " +
                              std::to_string(parsed.code));
                break;
            case online::SystemMessage::Kind::none:
                push_log_line("online: system message '" + text + "' dropped (0x00445f90)");
                break;
        }
    }
}

// Answers one entry of the message list and removes it. The entry goes even when the server
// refuses or nobody is signed in, and indexes after it move down by one, so a caller must read the
// list again.
void OnlineLobbyHost::answer_message(std::int32_t index, bool accept) {
    if (index < 0 || static_cast<std::size_t>(index) >= messages_.size()) {
        return;
    }
    // A copy, so it stays valid whatever the calls below do to messages_.
    const LobbyMessage chosen = messages_[static_cast<std::size_t>(index)];
    push_log_line("online: message " + std::to_string(index) + " answered " +
                  std::to_string(accept ? 1 : 0));
    if (chosen.kind == 0 && logged_in()) {
        const auto result =
            client_.respond_to_clan_invitation(static_cast<std::uint32_t>(chosen.id), accept);
        push_log_line("online: agency cell invitation from " + chosen.sender +
                      (accept ? " accepted" : " declined") + " (102 -> 103, status " +
                      (result.answered ? std::to_string(result.status) : std::string("none")) +
                      ")");
        // Only an accepted invitation that the server confirmed with status 0 changes the
        // membership; just then are the cell and the uploaded record brought up to date.
        if (accept && result.answered && result.status == 0) {
            refresh_cell();
            prepare_stats_record(game_record_);
            reset_stats_lobby_fields(game_record_);
            upload_stats("agency cell joined", game_record_);
        }
    } else if (chosen.kind == 1 && logged_in()) {
        // No result is read here, unlike for the cell invitation, so the log line records what was
        // sent and not what the server made of it.
        client_.answer_buddy_invitation(static_cast<std::uint32_t>(chosen.id), accept);
        push_log_line("online: contact invitation from " + chosen.sender +
                      (accept ? " accepted" : " declined") + " (260)");
    }
    messages_.erase(messages_.begin() + index);
    messages_changed_ = true;
}

// Callable on every tick: it returns unless the lobby state is 4 to 7 and more than 40,000 ms have
// passed. A gap of exactly 40,000 is still too short.
void OnlineLobbyHost::lobby_refresh() {
    if (lobby_state_ < 4 || lobby_state_ > 7 || !logged_in() ||
        !more_than_since(now_ms(), lobby_refresh_time_, kLobbyRefreshMs)) {
        return;
    }
    // Stamped before the request, so a failed fetch also waits the full interval instead of being
    // repeated on each call.
    lobby_refresh_time_ = now_ms();
    const auto fetched = client_.get_account_stats(client_.account_id(), &sign_in_record_);
    // A reference and not a copy: when the fetch fails, the cell id below is written into
    // game_record_ itself.
    AccountStatsRecord& record =
        fetched.answered && fetched.status == 0 ? sign_in_record_ : game_record_;
    // Fills bytes 232 to 235, lowest byte first: a cell id of 258 is stored as 02 01 00 00.
    online::put_u32(record, 232, static_cast<std::uint32_t>(cell_.id));
    upload_stats("lobby refresh", record);
}

// Runs only in state 7 and at most once in any 10,000 ms. The interval is used up even when
// refresh_cell finds no cell.
void OnlineLobbyHost::cell_refresh() {
    if (lobby_state_ != 7 || !logged_in() ||
        !more_than_since(now_ms(), cell_refresh_time_, kCellRefreshMs)) {
        return;
    }
    cell_refresh_time_ = now_ms();
    // The old count and message are kept because refresh_cell replaces them; the log line below
    // reports the difference.
    const std::size_t members = cell_.members.size();
    const std::string message = cell_.message;
    const bool in_cell = refresh_cell();
    std::string line = "online: agency cell refresh (0044b180): ";
    if (!in_cell) {
        line += "no cell, ";
    }
    line += std::to_string(cell_.members.size()) + " member(s)";
    // Only the number is compared, so one member leaving while another joins is not marked as
    // changed.
    if (cell_.members.size() != members) {
        line += " (changed)";
    }
    if (cell_.message != message) {
        line += ", message '" + cell_.message + "'";
    }
    push_log_line(line);
}

// Never asks the server, so it is cheap enough for drawing a list. A missing entry or one of 30 s
// or more gives nullopt, which means unknown and not rank 0; the rank is byte 1 of the record.
std::optional<std::int32_t> OnlineLobbyHost::cached_rank(std::uint32_t account) {
    const auto entry = client_.cached_agent_record(account);
    if (!entry || !online::fresh_agent_record(clock(), entry->stored)) {
        return std::nullopt;
    }
    return entry->block[1];
}

// Returns the name with its badge, or unchanged when badges are off, the name is empty, the server
// does not grant them or the platform is unknown (0). The player's own platform comes from the
// local options, everyone else's from the connection's table.
std::string OnlineLobbyHost::badge_name(const std::string& name, std::uint32_t account,
                                        std::size_t width) const {
    if (!platform_badges || name.empty() || !server_grants(0x01)) {
        return name;
    }
    const std::uint8_t platform = account == client_.account_id()
                                      ? client_.options().platform
                                      : client_.connection().badge_platform(account);
    if (platform == 0) {
        return name;
    }
    std::string badged = online::with_platform_badge(name, platform, true);
    // A badge that does not fit is left out rather than cut. With a width of 31, a badged name of
    // 31 bytes is used, and one of 32 falls back to the plain name.
    return badged.size() > width ? name : badged;
}

// Works like badge_name for callers that know only a name and not an account. Names are compared
// without case, and nullopt stands for every reason to show no tag.
std::optional<std::string> OnlineLobbyHost::player_platform_tag(const std::string& name) const {
    if (!platform_badges || name.empty() || !server_grants(0x01)) {
        return std::nullopt;
    }
    std::uint8_t platform = 0;
    if (same_ignoring_case(name, client_.account_name())) {
        platform = client_.options().platform;
    } else {
        // The first entry with a matching name decides, even if its platform is 0; with no match
        // the platform stays 0 and no tag is returned.
        for (const auto& badge : client_.connection().platform_badges()) {
            if (same_ignoring_case(badge.name, name)) {
                platform = badge.platform;
                break;
            }
        }
    }
    if (platform == 0) {
        return std::nullopt;
    }
    return std::string(online::platform_tag(platform));
}

}  // namespace tovik
