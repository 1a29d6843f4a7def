#pragma once
// The network level the front end hands to the play session: its LAN game
// core, and whether the player's side has left the game session at the level
// end or the torn-down level is kept ("retained") so the next mission of the
// room reuses its connection. The core uses a LAN session's game transport,
// so it always goes before that session's transport does.

#include "lan_net_core.h"
#include "lan_session.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>
#include <memory>
#include <ostream>
#include <span>
#include <string>

namespace tovik {

class OnlineLobbyHost;

// What the front end's game flow knows when it hands a network level to the
// play: the level, the hosted game's agent count and the level index a host
// sends each joiner. The host role is the game session's.
struct NetworkLevelLoad {
    std::string level;
    std::uint32_t agents = 0;
    std::int32_t level_index = -1;
    std::int64_t frames = 0;
};

class NetworkLevel {
public:
    explicit NetworkLevel(std::ostream& out) : out_(out) {}
    // The core goes first, before whatever owns the sessions.
    ~NetworkLevel() { core.reset(); }
    NetworkLevel(const NetworkLevel&) = delete;
    NetworkLevel& operator=(const NetworkLevel&) = delete;

    // Keeps the torn-down level for the next network mission. Refuses, with
    // a logic error and nothing changed, a front end without a core, a core
    // whose level is still loaded, or a level whose game session was left.
    void retain();
    // The next network level of the room starts on the retained core and its
    // connected game transport, with the room's host role; refused without a
    // retained level, and by the core when it is not quiescent or the role
    // changed.
    void resume_retained(std::uint8_t host_role);
    // The hand-off of a network level: the core of the game's LAN session
    // (the online game's when it carries a game transport), built on that
    // session's transport or the retained one prepared for the new level.
    // Refused without such a session, with an unreleased core, and when a
    // retained level lost its core.
    void begin_level_load(const NetworkLevelLoad& load);
    // One front-end frame while a level is retained: the core keeps the lobby
    // and the engine alive. Nothing without a retained level.
    void tick_retained();
    // Without a core only forgets a retention. With one: destroys the core,
    // then leaves the online game, or closes the hosted session or leaves
    // the joined one that carried the level, and clears both flags.
    void release();
    // At the level end: reports it to the online game, or stops announcing
    // the LAN game, once per level. The statistics are the level's own, seen
    // by the lobby's agent record only during the call. A failed report
    // leaves the session not left, so it can be tried again.
    void leave_game_session(std::span<const std::uint8_t> statistics, bool completed);
    // Console 002ca640, the lobby's destroy, while the level runs: with the
    // core's lobby session bound, the online game's session is left first
    // (through `online_leave`, with the value) and the session's notice byte
    // cleared, so the core's update stops calling the lobby; without one
    // only the line.
    void lobby_destroy(std::int32_t value, const std::function<void(std::int32_t)>& online_leave);
    // Once a frame of an online game's level: its reports to the lobby and
    // the lobby's connection notices since the last; none outside an online
    // game.
    std::vector<std::string> send_lobby_reports();
    // The platform tag beside a player's name, in an online game whose lobby
    // shows the players' platforms; none otherwise.
    std::optional<std::string> player_platform_badge(const std::string& name) const;

    std::unique_ptr<lan::LanNetCore> core;
    bool left_game_session = false;
    bool retained = false;
    // Set only while leave_game_session runs.
    std::span<const std::uint8_t> level_statistics;

    // The sessions and the lobby the level may have used; any may be null.
    lan::LanSession* lan = nullptr;
    lan::LanSession* online_lan = nullptr;
    OnlineLobbyHost* lobby = nullptr;

private:
    // The online game's session when it carries a game transport, else the
    // front end's own.
    lan::LanSession* level_session() const;
    void print_lobby_lines();
    // The lobby query and the level information the level's core asks the
    // front end for.
    void bind_level_lobby_services();

    std::ostream& out_;
};

}  // namespace tovik
