#pragma once
// The front end as a play session drives it: run until it hands a level off
// or ends, resumed after each level end, asked for its settings and vsync
// for the next pass, and told when the play session is over. The front end's
// application implements it; the session makes it through a factory, so a
// test can script the hand-offs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "frontend_app.h"
#include "frontend_level_lobby.h"
#include "port_settings.h"
#include "remote_player_screens.h"

namespace tovik {
struct DiscImage;
struct AgentData;
class FrontendSession;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

class PlayFrontend {
public:
    virtual ~PlayFrontend() = default;

    // Runs the front end until it hands a level off or ends.
    virtual FrontendResult run() = 0;
    // Gives the front end back control after a level end: the level-end
    // state, the teardown block number and whether the connected game
    // transport stays open for the next network mission.
    virtual FrontendResult resume_after_level(std::uint8_t level_end_state,
                                              std::uint32_t teardown_block,
                                              bool keep_network_transport) = 0;
    // The settings the front end plays with now, and where they come from.
    virtual PortSettings current_settings() = 0;
    virtual std::string settings_source() = 0;
    virtual bool vsync() = 0;
    // Whether the last hand-off is a network (LAN or online) level, and
    // whether this run has opened a LAN or online session at all.
    virtual bool network_level() = 0;
    virtual bool opened_network_session() = 0;
    // At a network level's end, once per level: the front end reports it to
    // the online game, or stops announcing the LAN game. `preview` is the
    // combat session's pickup-menu preview (empty: none) and `completed`
    // whether the level was completed. Also settles the online game after a
    // level that ended without a level end (the window closed, a frame
    // limit...). Nothing outside network levels.
    virtual void tick_lobby_in_play(std::span<const std::uint8_t> preview, bool completed) = 0;
    // Releases the front end's network game at the run's end; the lobby
    // host's messages.
    virtual std::vector<std::string> release_network_game() = 0;
    // The agent the front end plays (the mission scripts ask it about
    // objectives); null when the front end has none.
    virtual const AgentData* agent_record() { return nullptr; }
    // The front end's session (the agent record, card and bitmaps the
    // level's GUI host reads); null when the front end has none.
    virtual FrontendSession* session() { return nullptr; }
    // The LAN game core the front end built for the network level it handed
    // off last; null outside a network level.
    virtual lan::LanNetCore* network_core() { return nullptr; }
    // While the front end's network level runs: the level's core lost its
    // lobby (console 002ca640 with the value); the reports of an online game
    // in progress, answered with the lobby's connection notices; and the
    // platform tag beside a player's name. Nothing, none and none without
    // an online game.
    virtual void lobby_destroy_in_level(std::int32_t) {}
    virtual std::vector<std::string> send_lobby_reports() { return {}; }
    virtual std::optional<std::string> player_platform_badge(const std::string&) { return std::nullopt; }
    // The front end's decoded pictures, with which the level's debrief
    // pages draw; null without them.
    virtual const std::map<std::int32_t, Texture>* decoded_pictures() { return nullptr; }
    // The front end's sound volumes a level's sound host starts from (none
    // without a front-end sound host), and the level's, handed back at its
    // end.
    virtual std::optional<snd743::VolumeState> level_sound_state() { return std::nullopt; }
    virtual void adopt_level_sound_state(const snd743::VolumeState&) {}
};

using FrontendFactory =
    std::function<std::unique_ptr<PlayFrontend>(DiscImage&, const FrontendOptions&)>;

// The front end over the disc; without a factory the front end is not part
// of this program yet, which is an error naming it.
std::unique_ptr<PlayFrontend> make_play_frontend(const FrontendFactory& factory, DiscImage& disc,
                                                 const FrontendOptions& options);

// The program's factory: the front end's application (tovik::FrontendApp),
// built once for the run.
std::unique_ptr<PlayFrontend> make_frontend_app(DiscImage& disc, const FrontendOptions& options);

// What a network level's frames ask of the front end it was handed off by:
// the lobby's reports and connection notices (shown on `hud`, which may be
// null) and the lobby destroy of a lost lobby; empty without a front end.
netbind::FrontendLevelLobby frontend_level_lobby(PlayFrontend* frontend, HudObject* hud);
// The platform tags of the players' names; empty without a front end.
PlatformBadge frontend_platform_badge(PlayFrontend* frontend);

// The teardown block number a level hands the front end with its end.
inline constexpr std::uint32_t level_teardown_block = 0x14;

}  // namespace tovik::play
