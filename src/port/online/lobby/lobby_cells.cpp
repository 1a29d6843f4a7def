// Agency cells: the player's cell read afresh from the server before every
// report on it, creating, inviting, removing, messaging, leaving, and the
// cell invitations that arrive as lobby messages.

#include "online_lobby_host.h"

#include "lobby_records.h"

#include <algorithm>

namespace tovik {

using online::signed_at;
using online::text_at;

// Assigns a fresh record instead of clearing field by field, so a field added to AgencyCell later
// is reset too.
void OnlineLobbyHost::reset_cell() {
    cell_ = AgencyCell{};
}

// Clears the held cell first, so a failure leaves an empty record and not the previous cell's
// data. True depends on the first request alone: the cell still counts as read when its message or
// member list can't be fetched.
bool OnlineLobbyHost::refresh_cell() {
    reset_cell();
    if (!logged_in()) {
        return false;
    }
    online::LobbyClanInfo clan;
    const auto mine = client_.get_my_clans(&clan);
    if (!mine.answered || mine.status != 0) {
        return false;
    }
    cell_.id = static_cast<std::int32_t>(clan.clan_id);
    cell_.name = clan.name;
    // Kept signed, which is why each leader check casts the client's account id to the same type.
    cell_.leader = static_cast<std::int32_t>(clan.leader_account_id);
    std::string message;
    const auto messages = client_.get_my_clan_messages(clan.clan_id, &message);
    if (messages.answered && messages.status == 0) {
        cell_.message = message;
    }
    std::vector<online::LobbyClanMember> members;
    // The result is not looked at: whatever rows arrived are copied, and none leaves the list
    // empty. The names can be moved out because the temporary vector is dropped right after.
    client_.get_clan_member_list(clan.clan_id, members);
    for (auto& member : members) {
        cell_.members.push_back({member.account_id, std::move(member.name), member.value});
    }
    return true;
}

bool OnlineLobbyHost::has_cell() {
    return refresh_cell();
}

// The refresh result is ignored, so after a failure the comparison runs against the leader value
// of a freshly reset cell. That default must therefore never be a real account id.
bool OnlineLobbyHost::is_cell_leader() {
    refresh_cell();
    return static_cast<std::int32_t>(client_.account_id()) == cell_.leader;
}

std::string OnlineLobbyHost::cell_name() {
    refresh_cell();
    return cell_.name;
}

// A failed refresh leaves no members, and a search of an empty list gives false.
bool OnlineLobbyHost::is_cell_member(std::uint32_t account) {
    refresh_cell();
    return std::any_of(cell_.members.begin(), cell_.members.end(),
                       [&](const CellMember& member) { return member.account_id == account; });
}

CellNameLookup OnlineLobbyHost::cell_name_by_id(std::int32_t cell_id) {
    // Answers from the held cell without a request or a refresh. A negative id can't match here
    // and goes on to the server as unsigned, -1 as 4294967295.
    if (cell_id == cell_.id && cell_id >= 0) {
        return {cell_.name, true};
    }
    online::LobbyClanInfo clan;
    const auto result = client_.get_clan_by_id(static_cast<std::uint32_t>(cell_id), &clan);
    if (result.answered && result.status == 0) {
        return {clan.name, true};
    }
    return {};
}

std::int32_t OnlineLobbyHost::create_cell(const std::string& name) {
    // The limit counts bytes, not characters: 32 pass, 33 are refused before anything is sent.
    if (name.empty() || name.size() > 32) {
        last_error_ = 27;
        return 0;
    }
    const auto result = client_.create_clan(name);
    if (!result.answered) {
        last_error_ = 2;
        return 0;
    }
    if (result.status != 0) {
        // Two server statuses have codes of their own, -970 giving 26 and -992 giving 28; another
        // nonzero status, say -5, gives 1.
        last_error_ = result.status == -970 ? 26 : result.status == -992 ? 28 : 1;
        return 0;
    }
    // Brings the new cell into cell_ before the statistics record is prepared. The upload comes
    // last because it sends the record the two calls before it have changed.
    refresh_cell();
    prepare_stats_record(game_record_);
    reset_stats_lobby_fields(game_record_);
    upload_stats("agency cell created", game_record_);
    last_error_ = 0;
    push_log_line("online: agency cell '" + name + "' created (84 -> 85)");
    return 1;
}

std::int32_t OnlineLobbyHost::invite_to_cell(std::uint32_t account) {
    // Leadership and the cell name sent with the invitation both come from this fresh read.
    refresh_cell();
    if (static_cast<std::int32_t>(client_.account_id()) != cell_.leader) {
        last_error_ = 32;
        return 0;
    }
    const auto result = client_.invite_player_to_clan(account, cell_.name);
    if (!result.answered) {
        last_error_ = 2;
        return 0;
    }
    if (result.status != 0) {
        last_error_ = result.status == -958 ? 31 : 1;
        return 0;
    }
    last_error_ = 0;
    push_log_line("online: agency cell invitation sent to " + std::to_string(account) +
                  " (98 -> 99)");
    return 1;
}

std::int32_t OnlineLobbyHost::remove_cell_member(std::uint32_t account) {
    // Stricter than invite_to_cell: the refresh itself must succeed too, so the cell id passed on
    // below comes from the server's latest answer.
    if (!refresh_cell() || static_cast<std::int32_t>(client_.account_id()) != cell_.leader) {
        last_error_ = 32;
        return 0;
    }
    const auto result =
        client_.remove_player_from_clan(account, static_cast<std::uint32_t>(cell_.id));
    if (!result.answered || result.status != 0) {
        // Reached for either kind of failure: no answer gives 2, an answer with a nonzero status
        // gives 1.
        last_error_ = result.answered ? 1 : 2;
        return 0;
    }
    // Reads the cell again so that the member list reflects the removal.
    refresh_cell();
    last_error_ = 0;
    push_log_line("online: agency cell member " + std::to_string(account) +
                  " removed (218 -> 219)");
    return 1;
}

std::int32_t OnlineLobbyHost::leave_cell() {
    if (!refresh_cell()) {
        last_error_ = 1;
        return 0;
    }
    // Role and id are copied out first, because reset_cell below wipes them and the log line still
    // needs the role.
    const bool leader = static_cast<std::int32_t>(client_.account_id()) == cell_.leader;
    const auto cell = static_cast<std::uint32_t>(cell_.id);
    const auto result = leader ? client_.disband_clan(cell)
                               : client_.remove_player_from_clan(client_.account_id(), cell);
    if (!result.answered || result.status != 0) {
        last_error_ = result.answered ? 1 : 2;
        return 0;
    }
    reset_cell();
    prepare_stats_record(game_record_);
    reset_stats_lobby_fields(game_record_);
    upload_stats("agency cell left", game_record_);
    last_error_ = 0;
    push_log_line(std::string("online: agency cell ") + (leader ? "disbanded" : "resigned"));
    return 1;
}

std::int32_t OnlineLobbyHost::set_cell_message(const std::string& text) {
    const auto result = client_.send_clan_message(text);
    if (!result.answered || result.status != 0) {
        last_error_ = result.answered ? 1 : 2;
        return 0;
    }
    // Changed only after the server has accepted the text, so a refused message leaves the held
    // one in place.
    cell_.message = text;
    last_error_ = 0;
    push_log_line("online: agency cell message set to '" + text +
                  "' (0044a420: 126 -> 127, 114 -> 115, 110 -> 111)");
    return 1;
}

std::int32_t OnlineLobbyHost::open_cell() {
    if (!refresh_cell()) {
        last_error_ = 1;
        return 0;
    }
    // State 7 marks the cell as open; it is entered only after a successful refresh, and
    // close_cell looks for it.
    lobby_state_ = 7;
    cell_refresh_time_ = now_ms();
    last_error_ = 0;
    push_log_line("online: agency cell '" + cell_.name +
                  "' opened: " + std::to_string(cell_.members.size()) + " member(s), message '" +
                  cell_.message + "'");
    return 1;
}

void OnlineLobbyHost::close_cell() {
    // Falls back to 4 only from 7, so a state set by something else in the meantime is kept.
    if (lobby_state_ == 7) {
        lobby_state_ = 4;
    }
    // Only the members go; id and name stay, so cell_name_by_id can still answer from them.
    cell_.members.clear();
}

void OnlineLobbyHost::on_cell_invitations(const online::LobbyFrame& answer) {
    const auto& payload = answer.payload;
    // The last field read ends at 244 + 32 = 276, so this check has to come before all the reads.
    if (payload.size() < 280) {
        return;
    }
    const std::int32_t status = signed_at(payload, 24);
    // Status 1 ends quietly, leaving the error code alone, whereas other nonzero statuses set it
    // and are logged.
    if (status == 1) {
        return;
    }
    if (status != 0) {
        last_error_ = 1;
        push_log_line("online: CheckMyClanInvitations status " + std::to_string(status) +
                      " (004482e0: error 1)");
        return;
    }
    const auto clan = signed_at(payload, 28);
    // The field spans 200 bytes but at most 32 are kept, the same limit create_cell puts on a
    // name.
    const std::string text = text_at(payload, 40, 200).substr(0, 32);
    const std::int32_t inviter = signed_at(payload, 240);
    const std::string name = text_at(payload, 244, 32);
    // A repeated answer for a cell already in the queue adds no second message.
    const bool queued = std::any_of(messages_.begin(), messages_.end(), [&](const auto& message) {
        return message.kind == 0 && message.id == clan;
    });
    // The sign is tested before the cast, since a negative inviter would otherwise turn into a
    // large unsigned id. The player's own invitations are dropped as well.
    if (queued || inviter < 0 || static_cast<std::uint32_t>(inviter) == client_.account_id()) {
        return;
    }
    messages_.push_back({0, clan, name, text, false});
    messages_changed_ = true;
    push_log_line("online: agency cell invitation from " + name + " (101): lobby message 0");
}

}  // namespace tovik
