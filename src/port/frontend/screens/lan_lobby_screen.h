#pragma once
// The LAN lobby screen's input: one listed game as a row, with whether the
// player may join it.

#include <cstdint>
#include <string>

namespace tovik {

struct LanLobbyEntry {
    std::uint64_t game = 0;  // the game's session value
    std::string text;
    bool joinable = false;
    bool operator==(const LanLobbyEntry&) const = default;
};

}  // namespace tovik
