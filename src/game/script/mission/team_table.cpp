/*
 * Fills, reads and edits the flat 16 by 16 hostility table, where the entry for a pair sits at row
 * * 16 + column. The setters throw on a bad team before they write, while the query answers false
 * instead. Edits go through team_table_set_bit and keep the other seven bits; the default fill
 * overwrites whole bytes.
 */
#include "team_table.h"

#include <stdexcept>
#include <string>

namespace tovik {

namespace {

constexpr std::uint32_t kTeams = 16;
constexpr std::uint32_t kPlayerTeams = 4;

std::uint32_t checked_team(std::int32_t team) {
    // The cast turns a negative team into a huge value, so one comparison rejects both ends: -1
    // becomes 4294967295.
    if (static_cast<std::uint32_t>(team) >= kTeams) {
        throw std::runtime_error("Team index outside 0-15: " + std::to_string(team));
    }
    return static_cast<std::uint32_t>(team);
}

void team_table_set_bit(std::uint8_t& entry, bool on) {
    entry = static_cast<std::uint8_t>(on ? (entry | 1u) : (entry & ~1u));
}

void set_columns(TeamTable& table, std::int32_t row, std::uint32_t first, std::uint32_t end,
                 bool on) {
    const std::uint32_t r = checked_team(row);
    for (std::uint32_t c = first; c < end; ++c) team_table_set_bit(table[r * kTeams + c], on);
}

}  // namespace

void default_team_table(TeamTable& table) {
    for (std::uint32_t r = 0; r < kTeams; ++r) {
        for (std::uint32_t c = 0; c < kTeams; ++c) {
            // Unequal sides give 1: row 2, column 7 is hostile, row 5, column 7 is not.
            table[r * kTeams + c] = (r < kPlayerTeams) != (c < kPlayerTeams) ? 1 : 0;
        }
    }
}

bool teams_are_enemies(const TeamTable& table, std::uint32_t row, std::int32_t column) {
    const auto c = static_cast<std::uint32_t>(column);
    if (row >= kTeams || c >= kTeams) return false;
    return (table[row * kTeams + c] & 1u) != 0;
}

void set_team_enemy(TeamTable& table, std::int32_t row, std::int32_t column, bool on) {
    const std::uint32_t r = checked_team(row);
    const std::uint32_t c = checked_team(column);
    team_table_set_bit(table[r * kTeams + c], on);
}

void set_team_enemy_of_npcs(TeamTable& table, std::int32_t row, bool on) {
    set_columns(table, row, kPlayerTeams, kTeams, on);
}

void set_team_enemy_of_players(TeamTable& table, std::int32_t row, bool on) {
    set_columns(table, row, 0, kPlayerTeams, on);
}

}  // namespace tovik
