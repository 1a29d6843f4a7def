#pragma once
// The level that starts on the in-level equipment screen (--loadout-screen):
// at the end of the set-up the player's parts are made resident for the
// screen's figure, the screen opens and the world waits in level-end state
// 0x12; when the screen is accepted the frame runs what the console game ran
// at that point of its level start (the loadout done path) and the level is
// in play (0x0f).

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "stream_wait.h"

namespace tovik {
class HudObject;
class MissionScriptHost;
struct ActorLevelEndState;
}  // namespace tovik

namespace tovik::play {

struct ScriptReportCursor;
struct FrameControls;
struct FrameLoop;
struct LevelGuiOverlay;
struct LevelHud;
struct LevelCombat;
struct LevelLoad;
struct MissionScriptLevel;
class LevelObjects;

// The player's part table the figure reads (the console record of 00389a50):
// bank 0 one entry per part, bank 1 only for parts with a level-of-detail 1
// mesh, both index tables i at i, the resident byte set. More than 32 parts:
// "00389a50: more than 32 player parts".
struct PlayerPartTable {
    PartStreamTable table;
    std::uint8_t resident = 0;  // +2bdc
};
PlayerPartTable build_player_part_table(const std::vector<bool>& part_has_lod1);

// What the loadout screen's start needs of the level.
struct LoadoutScreenStart {
    std::vector<bool> part_has_lod1;  // one per player part, in part order
    StreamWaitHost stream;
    // The attach-slot rerun (0038e100); answers the report's note.
    std::function<std::string()> rerun_attach_slots;
    // The loading screen is still up; its end answers false when the window
    // was closed during the load.
    std::function<bool()> loading_screen_up;
    std::function<bool()> finish_loading_screen;
    // A LAN level whose level memory byte 005721c8 is set: the setup screen
    // waits for the local network block.
    bool lan_setup_waits = false;
    std::function<void()> open_screen;
    ActorLevelEndState* level_end = nullptr;
};

// Steps of the start in order with their report lines; false when the
// window was closed while the loading screen ended (the pass then ends
// without the screen). The table is kept by the caller for the figure.
// "00389a50: the port's player model is still streaming" when the stream
// wait counts anything; the stream wait's own errors pass through.
bool start_loadout_screen(PlayerPartTable& parts, const LoadoutScreenStart& start, std::ostream& out);

// The attach-slot rerun's note for a player without a hard mesh.
inline constexpr char kAttachSlotsNeverBuilt[] =
    "0038e100 not re-run (no hard mesh: the attach slots were never built)";

// What the loadout done path reaches; absent parts leave their steps out
// (no HUD: no reticle line; no mission host: no start-level line; no
// crate snapshot: no crate line).
struct LoadoutDone {
    // Clears the overlay's loadout-done flag.
    std::function<void()> clear_done_flag;
    HudObject* hud = nullptr;
    // The reticle names of the loadout's weapons in loadout order (weapon
    // records' errors pass through); called only with the HUD.
    std::function<std::vector<std::string>()> reticle_names;
    // The overlay's pad-record reset (overlay_pad_reset_hook).
    std::function<void()> pad_reset;
    ActorLevelEndState* level_end = nullptr;
    // The level-start fade-in the set-up deferred, and its start.
    bool* fade_in_pending = nullptr;
    std::function<void(std::uint32_t frame)> fade_in;
    MissionScriptHost* mission = nullptr;
    ScriptReportCursor* reports = nullptr;  // with the mission host
    // The front end's nonlocal AgentData readiness, cleared when the play
    // runs inside the front end's session.
    std::function<void()> clear_agent_readiness;
    // The combat session's crate snapshot's record count (--combat).
    std::function<std::size_t()> crate_snapshot;
};

// Runs the path once at frame `frame`; its report lines go to `out`.
void run_loadout_done_path(const LoadoutDone& done, std::uint32_t frame, std::ostream& out);

// The GUI's pad word of the frame's controls (the game's pad layout).
std::uint32_t gui_pad_word(const FrameControls& controls);

// What the level's loadout screen reaches; each may be null but the overlay.
struct LevelLoadoutParts {
    LevelLoad* load = nullptr;
    LevelGuiOverlay* gui = nullptr;
    LevelHud* hud = nullptr;
    LevelCombat* combat = nullptr;
    MissionScriptLevel* scripts = nullptr;
    bool hard_mesh = false;  // --hard-mesh: the attach slots exist
    bool lan_setup_waits = false;
    std::function<bool()> loading_screen_up;
    std::function<bool()> finish_loading_screen;
};

// At the end of the level set-up with --loadout-screen: the screen opens and
// the world is held until its Accept, whose done path the frame runs (the
// deferred level-start fade-in with it); the input script's "R " lines are
// the screen's pad meanwhile. False when the window was closed while the
// loading screen ended.
bool start_level_loadout_screen(const LevelLoadoutParts& parts, LevelObjects& objects, FrameLoop& loop,
                                std::ostream& out);

}  // namespace tovik::play
