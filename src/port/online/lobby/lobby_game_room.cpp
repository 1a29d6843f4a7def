// The game room: entering and leaving it, its game list and player list
// polled from the server, and received chat lines.

#include "online_lobby_host.h"

#include "lobby_records.h"

namespace tovik {

using online::more_than_since;
using online::signed_at;
using online::text_at;

namespace {

constexpr std::uint16_t kGameListRow = 42;
constexpr std::uint16_t kPlayerListRow = 221;
constexpr std::uint16_t kChatEcho = 153;
constexpr std::uint16_t kChatLine = 60;
// Shared by the game list and the player list, which keep separate times and in-flight flags.
constexpr std::int64_t kListIntervalMs = 999;

}  // namespace

// State 9 is the one way in, so a second call while in the room is refused with error 1. The list
// kind starts at 0, which means that poll_game_room asks for players but not for games until
// set_room_list_kind(1) is called.
std::int32_t OnlineLobbyHost::enter_game_room() {
    if (!logged_in() || lobby_state_ != 9) {
        last_error_ = 1;
        push_log_line("online: game room refused (state " + std::to_string(lobby_state_) + ")");
        return 0;
    }
    lobby_state_ = 5;
    last_error_ = 0;
    room_list_kind_ = 0;
    game_list_.rows.clear();
    player_list_time_ = 0;
    push_log_line("online: game room entered");
    return 1;
}

// State 10 is kept, because on_create_answer sets it for a game that goes on after the room
// closes; states 0 and 5 become 9. With the in-flight flag cleared, player rows that still arrive
// are dropped by poll_player_rows.
void OnlineLobbyHost::leave_game_room() {
    if (lobby_state_ != 0 && lobby_state_ != 5 && lobby_state_ != 10) {
        return;
    }
    if (lobby_state_ != 10) {
        lobby_state_ = 9;
    }
    last_error_ = 0;
    room_list_kind_ = 0;
    game_list_in_flight_ = false;
    game_list_.rows.clear();
    incoming_games_.clear();
    player_list_in_flight_ = false;
    player_list_time_ = 0;
    player_list_.rows.clear();
    incoming_players_.clear();
    ++player_list_.generation;
    chat_records_.clear();
    push_log_line("online: game room left");
}

// Sets the time back to 0 so the game list need not wait out the rest of its interval, then polls
// right away. A kind other than 1 stops further game list requests.
void OnlineLobbyHost::set_room_list_kind(std::int32_t kind) {
    room_list_kind_ = kind;
    game_list_time_ = 0;
    poll();
}

// Asks for and reads the game list when the list kind is 1, and asks for the player list whatever
// the kind. The player rows are read elsewhere, in poll_player_rows.
void OnlineLobbyHost::poll_game_room() {
    const std::int64_t now = now_ms();
    if (room_list_kind_ == 1) {
        // One request at a time: a new one would clear the rows collected so far and mix two
        // answers.
        if (!game_list_in_flight_ && more_than_since(now, game_list_time_, kListIntervalMs)) {
            client_.request_game_list();
            game_list_in_flight_ = true;
            game_list_time_ = now;
            incoming_games_.clear();
        }
        // Ends either when no row is waiting, leaving a partial list for the next pass, or when
        // the last row clears the flag.
        while (game_list_in_flight_) {
            const auto row = connection().wait_frame(kGameListRow, 0);
            if (!row) {
                break;
            }
            const auto& payload = row->payload;
            // 112 bytes cover the highest offset read below, the end mark at 108.
            if (payload.size() < 112) {
                continue;
            }
            // A list that never ends keeps no more rows than a list read takes.
            if (signed_at(payload, 24) == 0 &&
                incoming_games_.size() < online::LobbyConnection::kListRowLimit) {
                GameListEntry entry{online::read_u32(payload, 28), text_at(payload, 32, 64),
                                    online::read_u32(payload, 96), online::read_u32(payload, 104)};
                // The game text is rebuilt only when the badge changed the host's name; otherwise,
                // or when the text does not parse, it stays as received. The rebuilt text must
                // remain readable by parse_game_name, since join_game parses it again for the host
                // account, filter and mission.
                if (auto parsed = online::parse_game_name(entry.game_text)) {
                    const std::string badged = badge_name(
                        parsed->name, static_cast<std::uint32_t>(parsed->host_account), 32);
                    if (badged != parsed->name) {
                        parsed->name = badged;
                        entry.game_text = online::format_game_name(*parsed);
                    }
                }
                incoming_games_.push_back(std::move(entry));
            }
            // The end mark is tested even on a row whose status was nonzero, so an answer without
            // games still finishes and publishes an empty list.
            if (payload[108] != 0) {
                game_list_in_flight_ = false;
                // With a refresh about once a second, logging each list would flood the log, so a
                // line is written when the number of games changed.
                if (incoming_games_.size() != game_list_.rows.size()) {
                    push_log_line("online: game list: " + std::to_string(incoming_games_.size()) +
                                  " game(s)");
                }
                game_list_.rows = std::exchange(incoming_games_, {});
                ++game_list_.generation;
            }
        }
    }
    if (!player_list_in_flight_ && more_than_since(now, player_list_time_, kListIntervalMs)) {
        client_.request_player_list(0);
        player_list_in_flight_ = true;
        player_list_time_ = now;
        incoming_players_.clear();
    }
}

// Drains the player rows without looking at the lobby state. Rows are dropped when no request is
// in flight, which covers those that come after leave_game_room, and so are rows too short to hold
// the end mark at 204.
void OnlineLobbyHost::poll_player_rows() {
    while (auto row = connection().wait_frame(kPlayerListRow, 0)) {
        const auto& payload = row->payload;
        if (!player_list_in_flight_ || payload.size() < 208) {
            continue;
        }
        if (signed_at(payload, 24) == 0) {
            const std::uint32_t account = online::read_u32(payload, 28);
            incoming_players_.push_back({account, badge_name(text_at(payload, 32, 32), account, 31),
                                         online::read_u32(payload, 64)});
        }
        if (payload[204] != 0) {
            player_list_in_flight_ = false;
            if (incoming_players_.size() != player_list_.rows.size()) {
                std::string line =
                    "online: player list: " + std::to_string(incoming_players_.size()) +
                    " player(s)";
                for (std::size_t i = 0; i < incoming_players_.size(); ++i) {
                    line += (i == 0 ? ": " : ", ") + incoming_players_[i].name;
                }
                push_log_line(line);
            }
            // Publishes the complete list in one step and raises the generation; until the end
            // mark arrives, readers keep the previous list.
            player_list_.rows = std::exchange(incoming_players_, {});
            ++player_list_.generation;
        }
    }
}

// Takes chat frames off the connection in all states, but what becomes of them depends on
// chat_shown, the same condition under which send_chat lets a line out.
void OnlineLobbyHost::poll_chat() {
    const bool chat_shown = lobby_state_ == 5 || (lobby_state_ == 6 && contacts_open_);
    while (auto echo = connection().wait_frame(kChatEcho, 0)) {
        const auto& payload = echo->payload;
        const std::uint32_t kind = online::read_u32(payload, 88);
        if (payload.size() < 92 || !chat_shown || (kind != 0 && kind != 4)) {
            continue;
        }
        const std::string id_text = text_at(payload, 0, 21);
        std::int32_t id = 0;
        for (const char c : id_text) {
            if (c < '0' || c > '9') {
                break;
            }
            id = id * 10 + (c - '0');
        }
        const std::string text = text_at(payload, 21, 64);
        // The record carries the player's own name, as the echo is of a line this client sent. A
        // nonzero id marks the line as private, and id 0 as one for the whole channel.
        chat_records_.push_back(
            {id, badge_name(client_.account_name(), client_.account_id(), 15), text, id != 0});
        push_log_line("online: chat (own) " + client_.account_name() + ": " + text);
    }
    while (auto line = connection().wait_frame(kChatLine, 0)) {
        const auto& payload = line->payload;
        // The text field runs from 64 to 127, so a complete line has at least 128 bytes. The
        // sender is at 24, the name from 28 to 59 and the private mark at 60.
        if (payload.size() < 128) {
            continue;
        }
        const std::uint32_t sender = online::read_u32(payload, 24);
        const std::string name = text_at(payload, 28, 32);
        const bool is_private = online::read_u32(payload, 60) == 1;
        const std::string text = text_at(payload, 64, 64);
        if (chat_shown) {
            push_log_line("online: chat from " + name + (is_private ? " (private)" : "") + ": " +
                          text);
            chat_records_.push_back({static_cast<std::int32_t>(sender),
                                     badge_name(name, sender, 15), text, is_private});
        } else if (is_private) {
            // With no chat on screen, a private line is kept as a lobby message of kind 9 so that
            // it is not lost, while a public line is dropped.
            messages_.push_back({9, static_cast<std::int32_t>(sender), name, text, false});
            messages_changed_ = true;
            push_log_line("online: private chat from " + name +
                          " outside the room: lobby message 9");
        }
    }
}

}  // namespace tovik
