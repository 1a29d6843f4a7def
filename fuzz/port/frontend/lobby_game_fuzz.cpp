// A game the online lobby lists, over any bytes: the first four bytes are
// its state, the next four its player count, the rest its description. A
// description that parses gives an entry with a name of 1 to 31 characters, a
// limit of 1 to 4 players, a mission of 0 to 8 and a filter of 0 to 5; any
// other gives none.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "lobby_refresh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    tovik::frontend_screens::LobbyGameRecord game;
    std::memcpy(&game.state, data, 4);
    std::memcpy(&game.players, data + 4, 4);
    game.game_id = 7;
    game.description.assign(reinterpret_cast<const char*>(data + 8), size - 8);
    const std::optional<tovik::frontend_screens::LobbyListEntry> entry =
        tovik::frontend_screens::parse_lobby_game(game);
    if (!entry) return 0;
    if (entry->name.empty() || entry->name.size() > 31) __builtin_trap();
    if (entry->max_players < 1 || entry->max_players > 4) __builtin_trap();
    if (entry->level < 0 || entry->level > 8) __builtin_trap();
    if (entry->kind != 0 || entry->status != 0) __builtin_trap();
    if (entry->name.find('\0') != std::string::npos) __builtin_trap();
    return 0;
}
