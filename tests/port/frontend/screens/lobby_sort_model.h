#pragma once
// Lobby list rows as a Python model of the lists' orders and of the 4.4BSD
// qsort sorts them (make_lobby_sort_model.py).

#include <cstdint>
#include <string>
#include <vector>

namespace tovik::test {

struct LobbySortEntry {
    std::int32_t status;
    std::int32_t filter_type;
    std::int32_t max_players;
    std::int32_t players;
    std::string name;
};

struct LobbySortCase {
    std::int32_t order;  // 0 name, 1 status, 2 game
    std::vector<LobbySortEntry> entries;
    std::vector<std::int32_t> row_entries;  // row k has the key 100 + k
    std::vector<std::int32_t> sorted_keys;
};

extern const std::vector<LobbySortCase> kLobbySortCases;

}  // namespace tovik::test
