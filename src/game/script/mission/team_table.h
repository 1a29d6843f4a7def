#pragma once
// Who is hostile to whom: 16 teams, one byte per (row, column) pair, bit 0
// set when team `row` treats team `column` as an enemy. Teams 0 to 3 are the
// players', 4 to 15 the NPCs'. The relation is directed.

#include <array>
#include <cstdint>

namespace tovik {

using TeamTable = std::array<std::uint8_t, 256>;

// Players and NPCs hostile to each other, friendly among themselves.
void default_team_table(TeamTable& table);
// False for a team outside 0-15 (negative teams included).
bool teams_are_enemies(const TeamTable& table, std::uint32_t row, std::int32_t column);
// "Team index outside 0-15: <team>" for a team outside 0-15, row first;
// writes only bit 0 of the entry.
void set_team_enemy(TeamTable& table, std::int32_t row, std::int32_t column, bool on);
void set_team_enemy_of_npcs(TeamTable& table, std::int32_t row, bool on);
void set_team_enemy_of_players(TeamTable& table, std::int32_t row, bool on);

}  // namespace tovik
