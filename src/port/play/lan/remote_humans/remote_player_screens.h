#pragma once
// Remote players on this console's screens: the figure of each player in the
// scores display, the name callout over a remote player, refreshed when its
// agent data changes, and the interact prompt the session host shows or
// clears on a client.
//
// Game thread only.

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "player_model_figures.h"

namespace tovik {
class FrontendSession;
class GameScreenInteract;
class HudObject;
class Localization;
class MissionScriptHost;
struct NpcFigure;
}  // namespace tovik

namespace tovik::play {

// What the scores display's figure callback draws from. In a network game
// with this console's LAN core a display slot other than the local
// player's is a remote client's: its figure is the drawn figure of the
// slot's proxy in `lan_remotes`. Every other slot shows the local player.
struct ScoresSlotDraw {
    bool network = false;          // a network game runs with its LAN core
    std::uint64_t local_slot = 0;  // the local player's display slot (its client)
    const netbind::NetworkRosters* rosters = nullptr;
    // The drawn figure of a world actor; null when it has none.
    std::function<const NpcFigure*(std::uint64_t actor)> drawn_figure;
    // The local player's character, motion set and part textures.
    const AnimatedCharacter* player = nullptr;
    const AnimationGraphManifest* player_motion = nullptr;
    const std::vector<Texture>* player_images = nullptr;
    const std::vector<bool>* player_images_present = nullptr;
    // The GUI's draw_scores_slot_figure, which takes the figure over.
    ScoresSlotFigureSink draw;
    std::ostream* out = nullptr;
};

// Hands the display a copy of the slot's figure and prints the hand-over.
void draw_scores_slot(const ScoresSlotDraw& draw, std::uint64_t slot);

// The platform tag shown beside a player's name (an online game's); none
// for no tag.
using PlatformBadge = std::function<std::optional<std::string>(const std::string& name)>;

struct PlayerNameRefresh {
    HudObject* hud = nullptr;  // null without the HUD
    // The play's HUD binding: whether it exists, and its callout target of
    // the local player when one is set.
    bool hud_binding = false;
    std::optional<std::uint32_t> local_callout_target;
    std::uint8_t local_client = 0;  // the LAN engine's own index
    const netbind::NetworkRosters* rosters = nullptr;
    FrontendSession* frontend = nullptr;  // null: no agent data
    const Localization* texts = nullptr;
    std::ostream* out = nullptr;
    PlatformBadge platform_badge;  // empty: names without tags
};

// Places the client's name callout: its agent name when its agent data has
// one ("[tag] name" when the name has a platform tag), after the localized
// "PlayerName<client>" slot text.
void refresh_player_name(PlayerNameRefresh& refresh, std::uint8_t client);

// The notice the remaining players read when another player left the game:
// the localized "PLAYER_LEFTGAME" with the player's name (its agent name when
// its agent data came, else its "PlayerName<client>" slot text) in place of
// its "%s", on the HUD's ticker in red.
struct PlayerLeftNotice {
    HudObject* hud = nullptr;                  // null without the HUD
    const Localization* texts = nullptr;       // null without the level's strings
    FrontendSession* frontend = nullptr;       // null: no agent data
    std::function<std::uint32_t()> frame;      // the level's frame, for the line
    std::ostream* out = nullptr;
    // On a joiner: whether the host's link went silent rather than the host
    // leaving (null: it left).
    std::function<bool()> host_link_lost;
};

// Shows the notice of client `client`'s departure; where the strings or the
// HUD are missing, one line says so and nothing shows.
void show_player_left(const PlayerLeftNotice& notice, std::uint16_t client);

// `pattern` with its first "%s" made `name` and each "%%" one "%" (any other
// '%' stays as it is), cut at 127 bytes: the ticker's slot holds no more.
std::string player_left_text(std::string_view pattern, std::string_view name);

// The network player map of a LAN level's GUI (a player to its network
// key): the local player by its own object id, a remote player by the key
// of its figure in the level's remote slots (the object id the scripts and
// the HUD give that player). The roster screens name players by client
// index (0 to 3) instead: an id below 4 that is no object here is one.
struct NetworkPlayerMap {
    std::optional<std::uint32_t> local_object;  // none before the player exists
    std::uint32_t local_client = 0;
    std::uint32_t local_key = 0;
    const netbind::NetworkRosters* rosters = nullptr;
};

// The players 0 to 3 of the scores and the debrief once the level's shared
// ending began: as the ending's first lookup found them, so that one who
// leaves with the end (a host that quits it, a joiner whose level ended
// first) keeps its row, through the debrief after the end concluded. Before
// the ending, and for any other id, the live answer.
//
// `arrived` (may be empty) tells whether client i's whole agent record
// came in this level: a player never live here (a console slowed in its
// level's first frames reads the host's ENDLEVEL before the host's human
// is active) but whose record arrived played the level, and its row names
// it by its client.
class EndingRoster {
public:
    using Live = std::function<std::optional<std::uint32_t>(std::int32_t)>;
    using Arrived = std::function<bool(std::uint32_t)>;
    std::optional<std::uint32_t> player(std::int32_t object, bool ending, const Live& live,
                                        const Arrived& arrived = {});

private:
    std::optional<std::uint32_t> answer(std::size_t at, const Live& live);

    bool taken_ = false;
    std::array<std::optional<std::uint32_t>, 4> players_{};
    // Each player's last answer before the ending.
    std::array<std::optional<std::uint32_t>, 4> before_{};
    // Live at any lookup: one that was and left stays gone.
    std::array<bool, 4> seen_{};
};

// None for an id that is no player here, or a player whose slot retired,
// has no figure or was not activated yet; the last live slot answers, as a
// human's newest figure.
std::optional<std::uint32_t> network_player_of_object(const NetworkPlayerMap& map,
                                                      std::int32_t object);

// The multiplayer scores actor of a player (the scores screen's figure and
// weapons): the local player's own body, or the actor of the newest live
// figure of a remote player's key; none for no player here.
struct ScoresActor {
    bool local = false;
    std::uint64_t actor = 0;  // a remote player's figure actor
};
std::optional<ScoresActor> network_scores_actor(const NetworkPlayerMap& map, std::int32_t player);

// The LAN client of a player (the local client for the local player, the
// client of the newest live slot of a remote player's key); none for no
// player here.
std::optional<std::uint32_t> network_client_of_player(const NetworkPlayerMap& map, std::int32_t player);

struct ClientInteractReceipt {
    GameScreenInteract* interact = nullptr;  // the HUD's interact element
    bool gui_up = false;                     // the in-game GUI is up
    MissionScriptHost* mission = nullptr;
};

void receive_remote_client_interact(ClientInteractReceipt& receipt,
                                    const lan::RemoteClientInteract& record);

}  // namespace tovik::play
