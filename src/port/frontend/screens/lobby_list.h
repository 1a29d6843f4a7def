#pragma once
// The rows of the online and LAN lobby lists: every game, player, contact,
// agency cell member and chat line is one LobbyListEntry; a list widget shows
// them through LobbyListRow records that it sorts into display order by one
// of three orders with the 4.4BSD C library's quicksort, so that rows which
// compare equal end where that sort leaves them, as players know the lists.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_runtime.h"

namespace tovik::frontend_screens {

struct LobbyListEntry {
    std::int32_t id = 0;       // the game's, player's, contact's or member's id
    std::string name;          // at most 31 characters
    std::int32_t status = 0;   // 0 a game, 1 in a game, 2 in the lobby, 3 offline
    std::int32_t kind = 0;     // 2 contacts and members, 0 games
    std::int32_t spare = 0;
    std::int32_t open = 0;     // 1: the game may be joined
    std::int32_t players = -1;
    std::int32_t max_players = -1;
    std::int32_t extra = 0;
    std::int32_t level = -1;        // the mission 0 to 8
    std::int32_t filter_type = 5;   // the game type 0 to 4, 5 none
    std::int32_t game_id = 0;
    std::int32_t spare2 = 0;
    std::uint64_t lan_key = 0;
    std::uint8_t version_mismatch = 0;
    std::string text;  // a chat line, at most 63 characters
    std::uint8_t chat_flag = 0;
};

// One shown row: its key, the index of its entry (outside the entries: no
// entry) and its row state.
struct LobbyListRow {
    std::int32_t key = 0;
    std::int32_t entry = -1;
    std::int32_t flags = 0;
};

enum class LobbySortOrder : std::uint8_t { name, status, game };

// The id of a LAN game's entry: the low word of its key, or the high word
// with bit 0 set when the low word is 0, so that it is never 0.
std::int32_t lobby_lan_game_id(std::uint64_t key);

// Bytewise unsigned comparison of two names cut at their first NUL; a name
// that is a prefix of the other sorts first.
std::int32_t compare_lobby_names(const std::string& a, const std::string& b);

// The comparison of two rows in one order: negative, zero or positive; zero
// when either row refers to no entry.
std::int32_t compare_lobby_rows(const LobbyListRow& a, const LobbyListRow& b,
                                const std::vector<LobbyListEntry>& entries, LobbySortOrder order);

// Sorts the first `count` rows in place by the order.
void sort_lobby_rows(LobbyListRow* rows, std::size_t count,
                     const std::vector<LobbyListEntry>& entries, LobbySortOrder order);

// The popup of a failed join: lobby string 102 over the lobby string of the
// id with the entry's name as its argument, one OK button, no reply.
void show_join_failure(gui::GuiRuntime& runtime, const LobbyListEntry& entry, std::int32_t id);

}  // namespace tovik::frontend_screens
