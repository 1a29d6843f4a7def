// Agent lookups and announcements: an agent's account id and statistics
// record, the upload after an agent edit, the announcement rows, the account
// check and the online-connect screen's list.

#include "online_lobby_host.h"

#include "lobby_records.h"

#include <algorithm>

namespace tovik {

namespace {

// Returned by on_account_get_id in place of an id on every failure path; last_error_ then holds
// the reason.
constexpr std::uint32_t kNoAccount = 0xFFFFFFFF;

}  // namespace

// Asks the server for the id behind an agent name. The cheap local checks run first, so a wrong
// lobby state (35), a bad name (34) or a missing sign-in (1) costs no request. The first check
// that fails decides last_error_.
std::uint32_t OnlineLobbyHost::on_account_get_id(const std::string& name) {
    if (lobby_state_ < 5 || lobby_state_ > 7) {
        last_error_ = 35;
        return kNoAccount;
    }
    // A name of 1 to 31 bytes passes; an empty one or one of 32 is refused before anything is
    // sent.
    if (name.empty() || name.size() > 31) {
        last_error_ = 34;
        return kNoAccount;
    }
    if (!logged_in()) {
        last_error_ = 1;
        return kNoAccount;
    }
    const auto answer = client_.account_get_id(name);
    if (!answer) {
        last_error_ = 2;
        push_log_line("online: AccountGetID '" + name + "': " + client_.last_error());
        return kNoAccount;
    }
    // The status at offset 28 is tested before the id at offset 24 is used, since only status 0
    // means that the agent was found.
    if (online::signed_at(answer->payload, 28) != 0) {
        last_error_ = 29;
        push_log_line("online: AccountGetID '" + name + "': no such agent (23 -> 24)");
        return kNoAccount;
    }
    const std::uint32_t id = online::read_u32(answer->payload, 24);
    last_error_ = 0;
    push_log_line("online: AccountGetID '" + name + "' -> " + std::to_string(id) + " (23 -> 24)");
    return id;
}

// Fills the record from the client's cache when the entry is under 30 s old, otherwise from the
// server. Only the failure paths set last_error_, so after a true return it may still hold an
// older code.
bool OnlineLobbyHost::on_account_stats(std::uint32_t account, AccountStatsRecord& record) {
    if (!logged_in()) {
        last_error_ = 1;
        return false;
    }
    const auto entry = client_.cached_agent_record(account);
    if (entry && online::fresh_agent_record(clock(), entry->stored)) {
        std::copy(entry->block.begin(), entry->block.end(), record.begin());
        push_log_line("online: agent " + std::to_string(account) +
                      "'s record from the cache: " + online::describe_agent_record(record));
        return true;
    }
    // The answer goes into a local buffer first, so a failed request leaves the caller's record as
    // it was.
    std::array<unsigned char, online::kAgentRecordSize> fetched{};
    const auto result = client_.get_account_stats(account, &fetched);
    if (!result.answered || result.status != 0) {
        last_error_ = 1;
        push_log_line(
            "online: agent " + std::to_string(account) + "'s record not received (" +
            (result.answered ? "status " + std::to_string(result.status) : client_.last_error()) +
            ")");
        return false;
    }
    std::copy(fetched.begin(), fetched.end(), record.begin());
    push_log_line("online: agent " + std::to_string(account) +
                  "'s record (GetAccountStats): " + online::describe_agent_record(record));
    return true;
}

void OnlineLobbyHost::upload_agent_edit() {
    if (!logged_in()) {
        return;
    }
    // The upload works on a copy, so preparing it does not alter game_record_.
    AccountStatsRecord copy = game_record_;
    prepare_stats_record(copy);
    upload_stats("agent edit", copy);
}

// Appends to rows without clearing them. When the download breaks off, the rows that did arrive
// are still delivered and the return value is false.
bool OnlineLobbyHost::download_announcements(std::vector<AnnouncementRow>& rows) {
    std::vector<online::LobbyAnnouncement> received;
    const bool complete = client_.download_announcements(received);
    for (auto& row : received) {
        // Moving the text out leaves the number of elements in received unchanged, so the count
        // logged below is still right.
        rows.push_back({row.id, std::move(row.text)});
    }
    std::string line = "online: " + std::to_string(received.size()) + " announcement row(s)";
    if (!complete) {
        line += " (" + client_.last_error() + ")";
    }
    push_log_line(line);
    return complete;
}

// Checks the credentials by a real sign-in through on_login, with its effects on last_error_ and
// lobby_state_, and then logs out again. After a failure last_error_ keeps the code that on_login
// chose.
std::int32_t OnlineLobbyHost::check_account(const std::string& name, const std::string& password) {
    const bool signed_in = on_login(name, password);
    if (signed_in) {
        client_.account_logout();
    }
    return signed_in ? 1 : 0;
}

std::int32_t OnlineLobbyHost::network_config_list(std::vector<ConnectionRow>& rows,
                                                  std::vector<NetworkConfigEntry>& entries) {
    rows.push_back({1, "tovik_server " + client_.options().server});
    const std::string& name = client_.connection().server_name();
    // The server's own name is preferred; the fixed text stands in while that name is empty.
    entries.push_back(
        {"ZOLVANKREESH ONLINE QA", name.empty() ? std::string("tovik_server") : name});
    last_error_ = 0;
    return 1;
}

}  // namespace tovik
