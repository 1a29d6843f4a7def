#pragma once
// The in-level GUI of a level played with --gui-overlay: the play GUI
// overlay built after the scene renderer, its menus hosted with the level's
// STRINGS.DAT, the pad vibration its host drives, and the two per-frame
// calls: the GUI's frame (the decorator bridge's sync, the runtime's update,
// the bridge's step, the host's log) before the draw, and the overlay's draw
// over the scene before the frame overlay.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "pad_vibration.h"

namespace tovik {
class CombatPlaySession;
class MissionScriptHost;
struct PlayMissionBindings;
struct DiscImage;
class FrontendSession;
class GameSoundManager;
class GuiDecorAssets;
class PlayGuiOverlay;
class WeaponDatabase;
class WeaponModelLibrary;
}  // namespace tovik

namespace tovik::play {

class FrameDraw;
struct FrameLoop;
class LevelObjects;
struct LevelHud;
struct PlayMissionCueHost;
struct PlayOptions;
class LevelHudTrackers;
struct LevelSoundLayer;
class LevelSubtitleHud;

struct LevelGuiOverlay {
    LevelGuiOverlay();
    ~LevelGuiOverlay();
    LevelGuiOverlay(const LevelGuiOverlay&) = delete;
    LevelGuiOverlay& operator=(const LevelGuiOverlay&) = delete;

    PadVibration vibration;
    // The decorator assets when the level has no HUD that holds them.
    std::unique_ptr<GuiDecorAssets> own_decor;
    std::unique_ptr<PlayGuiOverlay> overlay;
    LevelHud* hud = nullptr;  // null: a level without the mission's HUD
    // The HUD's callouts and trackers, with the HUD.
    std::unique_ptr<LevelHudTrackers> trackers;
    // The scripts' timers and chooser menu through the overlay, with the
    // host whose hooks they took (given back on release).
    std::unique_ptr<PlayMissionBindings> mission_bindings;
    MissionScriptHost* bound_host = nullptr;
    // The play clock when the vibration last advanced.
    double vibration_clock = 0.0;
    // The GUI host's world fader: set while a start menu, the port menu or
    // the no-controller popup pauses the world.
    bool world_paused = false;
    // A shown chooser took the frame's controls last frame.
    bool chooser_took_pad = false;
    // The pad word of the last step pass, whether or not the GUI took it:
    // a chooser or select that takes the pad finds its edges against it.
    std::uint32_t last_pad_word = 0;
    // The combat's object marker slot this overlay filled; emptied when it goes.
    std::function<void(std::int32_t object, std::uint32_t mode)>* object_marker = nullptr;
    // The quip subtitles and PlayXA lines on the HUD's game screen, through
    // the sound layer's requests; the layer's plain subtitle callback and
    // the scripts' PlayXA are given back when the overlay goes.
    std::unique_ptr<LevelSubtitleHud> subtitles;
    LevelSoundLayer* sound_layer = nullptr;
    std::function<void(const std::string&)> plain_quip_subtitle;
    MissionScriptHost* xa_host = nullptr;
};

// What of the level the in-level GUI's host is given; each may be null.
struct LevelGuiServices {
    LevelHud* hud = nullptr;  // the mission's HUD (its decorator assets too)
    GameSoundManager* sound = nullptr;
    CombatPlaySession* combat = nullptr;  // the player side of --combat
    std::uint32_t combat_player_id = 0;    // the session's object ID of the player
    // The mission timers' cue host: the level's par time, which the
    // debrief's summary shows.
    const PlayMissionCueHost* cues = nullptr;
    // The front end's session, when the level came from the front end.
    FrontendSession* frontend = nullptr;
    // The level's weapon records and models (--combat, --weapon-models):
    // the loadout screens and the figures read them.
    const WeaponDatabase* weapon_database = nullptr;
    WeaponModelLibrary* weapon_models = nullptr;
    // The level is a LAN game: the GUI's screens take their network paths.
    bool network_game = false;
    // This console hosts the LAN game (the level memory byte 005721c0): the
    // lobby's ready button starts the game.
    bool hosting_network_game = false;
    // The combat's slot for the GUI host's object markers: filled while the
    // overlay exists.
    std::function<void(std::int32_t object, std::uint32_t mode)>* object_marker = nullptr;
    // The level's sound layer: its quip subtitles and the scripts' PlayXA
    // show on the HUD's game screen while the overlay exists.
    LevelSoundLayer* sound_layer = nullptr;
};

// Builds the level's GUI overlay and hooks it into the frame loop and the
// frame draw; the end of every world step also advances the host's pad
// vibration by the step's time. Without a window there is no scene device to draw on: the
// overlay is not built and one line says so; null then.
LevelGuiOverlay* set_up_level_gui_overlay(const PlayOptions& options, DiscImage& disc,
                                          const LevelGuiServices& services, FrameDraw* draw,
                                          LevelObjects& objects, FrameLoop& loop,
                                          std::ostream& out);

}  // namespace tovik::play
