#pragma once
// The front end as a play session drives it: run until it hands a level off
// or ends, resumed after each level end, asked for its settings and vsync
// for the next pass, and told when the play session is over. The front end's
// application implements it; the session makes it through a factory, so a
// test can script the hand-offs.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "frontend_app.h"
#include "port_settings.h"

namespace tovik {
class DiscImage;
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

// The teardown block number a level hands the front end with its end.
inline constexpr std::uint32_t level_teardown_block = 0x14;

}  // namespace tovik::play
