#pragma once
// The scores display's figures of a level: the figure callback of its four
// display slots (draw_scores_slot over the level's drawn figures, the LAN
// level's remote slots and the local player's body), installed in the
// in-level GUI's figures when the level has the overlay.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "gui_host_records.h"
#include "lan_game_transport.h"
#include "remote_player_screens.h"

namespace tovik {
struct AnimationGraphManifest;
class FrontendSession;
class HudObject;
class Localization;
struct FigureOverlay;
class PlayGuiHost;
}  // namespace tovik

namespace tovik::play {

struct LevelLoad;
class LevelObjects;
struct ScoresSlotDraw;

namespace netbind {
class LevelLanSession;
}

// Made once the level's figures, its LAN session (null outside a LAN
// level) and its GUI overlay's figures (null without the overlay) exist;
// what it reads outlives the frames. With `figures` the overlay's
// display-actor builder keeps it and draws each slot into the overlay's
// stats or roster figures.
std::shared_ptr<ScoresSlotDraw> set_up_scores_display(LevelLoad& load,
                                                      netbind::LevelLanSession* lan,
                                                      FigureOverlay* figures, std::ostream& out);

// The motion set the player's figures idle in: the female graph for a
// female player when the level loaded it, the male graph otherwise; null
// before the graphs are read.
const AnimationGraphManifest* player_motion_set(const LevelLoad& load);

// The in-level GUI's network roster of a LAN level: its core, and the
// players' network keys by their object ids (the local player's own id,
// the remote slots' figures) or client indexes, their scores actors and
// their connection statuses. Made after the level's
// network setup; what it reads outlives the frames. Once `ending` answers
// true (the level's shared ending began) the players 0 to 3 stay as they
// were then: one who leaves with the end (a host that quits) keeps its row
// on the scores and the debrief.
void lend_network_roster(PlayGuiHost& host, netbind::LevelLanSession& lan, std::function<bool()> ending = {});

// A player's connection icon in a LAN level's scores screen: how well its
// frames reach this console, the status of the link the transport measures
// they travel (the local player's own icon shows a full link); not valid
// for no player here or a link that is down.
gui::ConnectionStatus network_connection_status(const NetworkPlayerMap& map,
                                                const lan::LanGameTransport& transport, std::int32_t player);

// The late AgentData receiver of a LAN level with the front end: the
// updates received during the load, then each later one into the front
// end's record of its client, a full record refreshing that client's name
// callout over the HUD (null without it). `objects` keeps what it needs.
void bind_level_agent_updates(LevelObjects& objects, netbind::LevelLanSession& lan,
                              FrontendSession& frontend, HudObject* hud, const Localization* texts,
                              std::function<std::uint32_t()> frame, std::ostream& out,
                              PlatformBadge platform_badge = {});

}  // namespace tovik::play
