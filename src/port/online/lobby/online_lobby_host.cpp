/*
 * Keeps the online lobby moving from repeated poll calls: a pass takes in what has arrived, then
 * advances the request that pending_request_ names and refreshes the lists. What comes out of a
 * pass waits in queues (callback results, level announcements, log lines, connection notices)
 * until the caller takes it. Several queries answer from state that earlier passes left behind, so
 * they are only as fresh as the last poll; take_callback_result runs a poll itself.
 */
#include "online_lobby_host.h"

#include "lobby_records.h"
#include "net_utils.h"

#include <algorithm>
#include <utility>

namespace tovik {

using online::more_than_since;
using online::signed_at;
using online::text_at;

namespace {

constexpr std::uint8_t kStatsVersion = 11;
constexpr std::uint16_t kContactInvitationAnswer = 68;

}  // namespace

OnlineLobbyHost::OnlineLobbyHost(online::LobbyClientOptions options)
    : client_(std::move(options)) {}

OnlineLobbyHost::~OnlineLobbyHost() {
    // The link is shared and may outlive the host: its sink must not call a
    // host that is gone.
    if (relay_link_ && relay_sink_installed_) {
        relay_link_->log = nullptr;
    }
    // Comes before the loop below, so any task it adds to release_tasks_ is taken there as well.
    portmap_release();
    for (auto& task : release_tasks_) {
        task.take();
    }
    release_tasks_.clear();
    portmap_task_ = {};
    renewal_task_ = {};
}

bool OnlineLobbyHost::is_online() const {
    return client_.started() && client_.connection().is_open();
}

// Account id 0 means nobody is signed in. The open connection is checked too, so an id left over
// from a dropped session does not count.
bool OnlineLobbyHost::logged_in() const {
    return is_online() && client_.account_id() != 0;
}

std::int64_t OnlineLobbyHost::now_ms() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock().time_since_epoch())
        .count();
}

// The flags count only once the server's hello has been answered; before that every grant reads as
// false. With a mask of several bits, one of them set is enough.
bool OnlineLobbyHost::server_grants(std::uint32_t bit) const {
    const auto& link = client_.connection();
    return link.hello_answered() && (link.server_flags() & bit) != 0;
}

bool OnlineLobbyHost::transport_running() const {
    return lan_session != nullptr && lan_session->transport != nullptr;
}

void OnlineLobbyHost::push_log_line(const std::string& line) {
    std::lock_guard lock(log_mutex_);
    log_queue_.push_back(line);
}

// Swaps the whole queue out under the lock, so a line pushed at the same moment lands either in
// this batch or in the next one and is never lost or returned twice.
std::vector<std::string> OnlineLobbyHost::take_log_lines() {
    std::lock_guard lock(log_mutex_);
    return std::exchange(log_queue_, {});
}

std::vector<std::string> OnlineLobbyHost::take_connection_notices() {
    return std::exchange(connection_notices_, {});
}

// Only the status and code reach the caller of take_callback_result; the text goes to the log
// alone.
void OnlineLobbyHost::post_callback_result(std::int32_t status, std::uint32_t code,
                                           const std::string& text) {
    callback_results_.push_back({status, code});
    push_log_line("online: " + text + " (callback a3 " + std::to_string(status) + ")");
}

// Without flag 0x10 from the server the notice is dropped whole, without a log line.
// last_connection_notice_ still holds the text after the queue has been taken.
void OnlineLobbyHost::post_connection_notice(const std::string& text) {
    if (!server_grants(0x10)) {
        return;
    }
    last_connection_notice_ = text;
    push_log_line("online: connection notice (port-only): " + text);
    connection_notices_.push_back(text);
}

void OnlineLobbyHost::prepare_stats_record(AccountStatsRecord& record) {
    if (fill_stats) {
        fill_stats(std::span<unsigned char, kAccountStatsSize>(record));
        return;
    }
    // Without a fill_stats callback, a record whose first byte is already 11 is kept as it is. Any
    // other first byte, say 10 or 0, has the whole record zeroed and stamped 11.
    if (record[0] != kStatsVersion) {
        record.fill(0);
        record[0] = kStatsVersion;
    }
}

// Rewrites bytes 232 to 249 and leaves the rest of the record alone. With no cell the id is -1,
// which is stored as 0xFFFFFFFF.
void OnlineLobbyHost::reset_stats_lobby_fields(AccountStatsRecord& record) const {
    online::put_u32(record, 232, static_cast<std::uint32_t>(cell_.id));
    online::put_u32(record, 236, 0);
    online::put_u32(record, 240, 0);
    online::put_u32(record, 244, 0);
    record[248] = 5;
    record[249] = 0;
}

// The outcome is not returned: a caller sees a refused or unanswered upload only in the log, where
// a missing answer shows as status "none".
void OnlineLobbyHost::upload_stats(const std::string& reason, const AccountStatsRecord& record) {
    const auto result = client_.account_update_stats(record);
    push_log_line("online: stats uploaded (" + reason + ", status " +
                  (result.answered ? std::to_string(result.status) : std::string("none")) +
                  "): " + online::describe_agent_record(record));
}

bool OnlineLobbyHost::online_start() {
    online::trace("002ca710 online start: begin (the lobby's TCP session)");
    const bool started = client_.start();
    online::trace(started ? std::string("002ca710 online start: returned 1")
                          : "002ca710 online start: returned 0 (" + client_.last_error() + ")");
    if (!started) {
        push_log_line("online: start failed: " + client_.last_error());
        return false;
    }
    std::string line = "online: connected to " + client_.options().server;
    if (client_.connection().hello_answered()) {
        line += " (server '" + client_.connection().server_name() + "')";
    }
    push_log_line(line);
    return true;
}

void OnlineLobbyHost::poll() {
    // Offline, the pass stops here except for a pending create, which still reaches its handler
    // after the connection has dropped. Requests 2 to 4 stay pending.
    if (!is_online()) {
        if (pending_request_ == 1) {
            on_create_answer();
        }
        return;
    }
    if (lan_session != nullptr) {
        lan_session->poll();
    }
    connection().pump(0);
    on_relay_ticket();
    portmap_poll();
    poll_invitations();
    lobby_refresh();
    cell_refresh();
    // These are separate tests, not an else chain: a handler that moves pending_request_ from 2 to
    // 3 has the next step run in the same pass. Steps 3 and 4 wait as long as there is no LAN
    // session.
    if (pending_request_ == 1) {
        on_create_answer();
    }
    if (pending_request_ == 2) {
        on_join_answer();
    }
    if (pending_request_ == 3 && lan_session != nullptr) {
        on_join_progress();
    }
    if (pending_request_ == 4 && lan_session != nullptr) {
        on_host_level();
    }
    if (lobby_state_ == 5) {
        poll_game_room();
    }
    poll_player_rows();
    poll_contacts();
    // Taking the infos empties the client's list, so one whose value at offset 24 is not 0 is
    // dropped here, not kept for a later pass.
    for (const auto& info : client_.take_game_infos()) {
        if (signed_at(info.payload, 24) == 0) {
            record_game(info.payload, "contacts");
        }
    }
    poll_contact_answers();
    poll_chat();
}

void OnlineLobbyHost::poll_contact_answers() {
    while (auto answer = connection().wait_frame(kContactInvitationAnswer, 0)) {
        // The size is checked before offset 24 is read. A short frame is already consumed by then,
        // so continue goes on to the next one.
        if (answer->payload.size() < 64) {
            continue;
        }
        push_log_line("online: contact invitation answered, status " +
                      std::to_string(signed_at(answer->payload, 24)) + " (68, 004466b0)");
    }
}

// Polls first, so a result produced by this very call can be returned at once. One result is
// handed out per call, oldest first; the others stay queued.
std::optional<CallbackResult> OnlineLobbyHost::take_callback_result() {
    poll();
    if (callback_results_.empty()) {
        return std::nullopt;
    }
    const CallbackResult result = callback_results_.front();
    callback_results_.pop_front();
    return result;
}

std::optional<std::int32_t> OnlineLobbyHost::take_level_announcement() {
    if (level_queue_.empty()) {
        return std::nullopt;
    }
    const std::int32_t level = level_queue_.front();
    level_queue_.pop_front();
    return level;
}

// Returns a copy, so changing it does not touch the stored message; the read mark has to go
// through mark_message_read.
std::optional<LobbyMessage> OnlineLobbyHost::message(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= messages_.size()) {
        return std::nullopt;
    }
    return messages_[static_cast<std::size_t>(index)];
}

void OnlineLobbyHost::mark_message_read(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= messages_.size()) {
        return;
    }
    messages_[static_cast<std::size_t>(index)].read = true;
}

// The connected server is the single universe, at index 0 with id 1, the id default_universe
// returns. The entry is appended, so a caller that wants a fresh list clears it first, as
// list_universes does.
bool OnlineLobbyHost::connect_universe_server(std::int32_t index,
                                              std::vector<UniverseEntry>& list) {
    if (index != 0) {
        return false;
    }
    const std::string& name = client_.connection().server_name();
    list.push_back({1, name.empty() ? std::string("tovik_server") : name});
    return true;
}

bool OnlineLobbyHost::list_universes(std::vector<UniverseEntry>& list) {
    list.clear();
    return connect_universe_server(0, list);
}

}  // namespace tovik
