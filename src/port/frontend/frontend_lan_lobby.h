#pragma once
// The front end's LAN lobby: one step a front-end frame over the LAN lobby
// screen and the GUI host's LAN operations. It browses while it runs, lists
// the games found, hosts the mission chosen in the Command Center or joins
// the selected game (waiting at most 60 s of the LAN clock for the host's
// answer), and ends with a level hand-off as host or joiner, or with the
// player going back.

#include "gui_host.h"
#include "lan_lobby_screen.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovik {

// What the Command Center chose for a hosted game.
struct LanLobbyChoice {
    std::int32_t mission = -1;  // the multiplayer mission, 0..8
    std::uint32_t player_limit = 4;
    std::uint32_t filter = 0;
};

// The game the level is handed off with, and whether this side hosts it.
struct LanLobbyHandOff {
    gui::GuiHost::LanGame game;
    bool hosting = false;
};

class FrontendLanLobby {
public:
    enum class Outcome { running, back, hand_off };

    static constexpr std::uint64_t kJoinWaitMs = 60000;

    // Starts browsing; buttons already held at `pad` do not count as
    // pressed. agent_name is the agent's name for a hosted game (empty for
    // none); it may refuse a front end without the agent.
    FrontendLanLobby(gui::GuiHost& host, LanLobbyScreen screen, std::uint16_t pad,
                     std::function<std::string()> agent_name);

    // One front-end frame with the pad word.
    Outcome step(std::uint16_t pad, const LanLobbyChoice& choice);

    // Set when a step ends with the hand-off.
    const std::optional<LanLobbyHandOff>& hand_off() const { return hand_off_; }
    const std::optional<gui::GuiHost::LanGame>& pending_join() const { return pending_; }
    LanLobbyScreen& screen() { return screen_; }

private:
    std::string text_or(const std::string& key, const std::string& fallback);
    void end_join(const std::string& status);
    Outcome hand_over(const gui::GuiHost::LanGame& game, bool hosting);
    void choose(std::int32_t action, const std::vector<gui::GuiHost::LanGame>& games, const LanLobbyChoice& choice,
                Outcome& outcome);

    gui::GuiHost& host_;
    LanLobbyScreen screen_;
    std::function<std::string()> agent_name_;
    std::uint16_t previous_pad_ = 0;
    std::optional<gui::GuiHost::LanGame> pending_;
    std::uint64_t deadline_ = 0;
    std::optional<LanLobbyHandOff> hand_off_;
};

}  // namespace tovik
