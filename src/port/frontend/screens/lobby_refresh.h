#pragma once
// The copy of what the lobby knows into a lobby screen's three lists: games,
// people (players, contacts or agency cell members) and chat lines. A list
// that changes is marked dirty so that the mission list rebuilds its rows on
// its next update; revision numbers keep an unchanged player or game list
// from being rebuilt every frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui_host.h"
#include "gui_host_records.h"
#include "lobby_list.h"

namespace tovik::frontend_screens {

// One of a screen's lists with the dirty byte that the mission list reads
// and clears.
struct LobbyEntryList {
    std::vector<LobbyListEntry> entries;
    std::uint8_t dirty = 0;
};

// The lobby's records as its host delivers them.
using gui::LobbyChatRecord;
using gui::LobbyGameRecord;
using gui::LobbyGameStatusRecord;
using gui::LobbyPersonRecord;

// The screens whose people list the refresh fills differently.
enum class LobbyPeopleSource : std::uint8_t { players, contacts, cell_members };

// The lists and revision numbers of one lobby screen that the refresh keeps.
struct LobbyRefreshLists {
    LobbyEntryList chat_lines;
    LobbyEntryList people;
    LobbyEntryList games;
    std::int32_t games_revision = 0;
    std::int32_t people_revision = 0;
};

// What the lobby reports in one frame; the revisions belong to the lists
// beside them.
struct LobbySnapshot {
    std::vector<LobbyGameStatusRecord> game_status;
    std::vector<LobbyChatRecord> chat_records;
    std::int32_t chat_history_lines = 8;
    std::vector<LobbyPersonRecord> people;
    std::int32_t people_revision = 0;
    std::vector<LobbyGameRecord> games;
    std::int32_t games_revision = 0;
};

// The status of a player, contact or member by their presence: 3 in a game
// gives 1, 2 in the lobby gives 2, anything else offline (3).
std::int32_t lobby_status_of_presence(std::int32_t presence);

// The entry of a player, contact or cell member.
LobbyListEntry lobby_member_entry(std::int32_t id, const std::string& name, std::int32_t presence);

// The entry of a lobby game whose description parses and holds a limit of 1
// to 4, a mission of 0 to 8, a filter of 0 to 5 and a name of fewer than 32
// characters; none otherwise.
std::optional<LobbyListEntry> parse_lobby_game(const LobbyGameRecord& game);

// Appends the chat records to the chat lines, dropping the oldest beyond the
// history limit (the host's value when 6 or more, else 5).
void append_lobby_chat(LobbyEntryList& chat_lines, const std::vector<LobbyChatRecord>& records,
                       std::int32_t history_lines);

// One online refresh of a screen's lists from what the lobby reports. The
// cell member list is built anew every time; players and contacts only when
// their revision moved, and the games only on the join screen when theirs
// did. `contact_game_status` answers the status of a contact's game when the
// lobby knows it.
void lobby_refresh_from(LobbyRefreshLists& lists, LobbyPeopleSource source, const LobbySnapshot& snapshot,
                        const std::vector<LobbyGameStatusRecord>& contact_game_status);

// A LAN game as the browse found it.
struct LobbyLanGameRecord {
    std::uint64_t key = 0;
    std::string name;
    std::int32_t level = 0;
    std::int32_t players = 0;
    std::int32_t max_players = 0;
    std::uint8_t filter_type = 0;
    std::uint8_t blocked = 0;
    std::uint8_t other_version = 0;
};

// The LAN refresh: both people and games hold the LAN games; a list that
// already holds the same entries stays clean.
void lobby_refresh_lan_from(LobbyRefreshLists& lists, const std::vector<LobbyLanGameRecord>& games);

// The LAN link's listed games as the refresh reads them, in the listing's
// order.
std::vector<LobbyLanGameRecord> lobby_lan_game_records(const std::vector<gui::GuiHost::LanGame>& games);

}  // namespace tovik::frontend_screens
