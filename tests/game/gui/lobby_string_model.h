#pragma once
// Lobby strings as a Python model fills and strips them
// (make_lobby_string_model.py).

#include <optional>
#include <string>
#include <vector>

namespace tovik::test {

struct LobbyStringCase {
    std::string source;
    std::optional<std::string> first;
    std::optional<std::string> second;
    std::string plain;
    bool fails;  // an argument reaches the buffer's end
    std::string formatted;
};

extern const std::vector<LobbyStringCase> kLobbyStringCases;

}  // namespace tovik::test
