#pragma once
// The in-level HUD of a pass with --mission-scripts: its services over the
// disc (PlayHudServices), the decorator assets of --gui-overlay, the GAMEGUI
// screen file, the interface script iarcade::Init with its report, the HUD
// object built from IARCADEN and IAMAP, and the HUD step of every simulation
// step (meters, radar tuning and danger, ticker, screen clock).

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game_screen_interact.h"
#include "gui_file.h"
#include "headshot_callouts.h"
#include "hud_object.h"
#include "hud_services.h"
#include "hud_timers.h"
#include "hud_values.h"
#include "play_hud_bindings.h"
#include "play_objective_markers.h"

namespace tovik {
class CombatPlaySession;
class GameSoundManager;
struct DiscImage;
class GuiDecorAssets;
class ActorWorld;
class MissionScriptHost;
class SoloActorSimulation;
struct Population;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

struct FrameLoop;
struct MissionScriptLevel;
struct PlayOptions;

// One record of the timer text widgets that the in-game GUI overlay builds
// from the GAMEGUI screen; the HUD hosts only read and write it.
struct TimerTextWidget {
    std::string name;
    std::uint16_t flags = 0;  // bit value 2: shown
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
    std::string text;
};

// A widget handle is this plus the record's index; 0 means none.
inline constexpr std::uint32_t kTimerWidgetHandleBase = 0x41DB0001u;

// The HUD's services over the pass's disc image and the in-game GUI's
// decorator asset service (null without --gui-overlay).
class PlayHudServices : public HudServices {
public:
    PlayHudServices(DiscImage& disc, IeTextureService* textures)
        : disc_(disc), textures_(textures) {}

    // Set once the GAMEGUI screen is loaded; may stay null.
    const std::vector<TimerTextWidget>* timer_widgets = nullptr;

    // The path's backslash-separated components (empty ones kept).
    void read_hog_member(std::vector<std::uint8_t>& out, const std::string& hog_path,
                         const std::string& member) override;
    std::uint32_t hud_object_key(std::uint32_t font_number) override;
    std::uint32_t hud_screen_handle(std::uint32_t hud_address,
                                    const std::string& map_name) override;
    std::uint32_t screen_handle(const std::string& class_name,
                                const std::string& screen_name) override;
    std::optional<std::uint32_t> widget_handle(std::uint32_t screen,
                                               const std::string& widget) override;
    IeTextureService* textures() override { return textures_; }

private:
    DiscImage& disc_;
    IeTextureService* textures_;
};

// What the mission time cues reach of the play session, in solo play (the
// LAN core joins it with the LAN level set-up).
struct PlayMissionCueHost : HudMissionCueHost {
    MissionScriptHost* mission_host = nullptr;
    GameSoundManager* sound = nullptr;
    std::optional<std::int32_t> par_time_seconds;
    std::string par_time_reason;  // why there is none; empty: no AWARDS level rows
    std::uint8_t mode = 0;        // 1 with a LAN core
    std::uint32_t frame = 0;
    std::vector<std::string> cues_played;
    std::ostream* out = nullptr;  // the cue lines

    bool bound() override { return false; }
    std::uint32_t network_time() override;
    std::int32_t par_time(std::uint8_t asked) override;
    std::uint32_t objective_total() override;
    std::uint32_t objectives_complete() override;
    // "Mission time cue at frame ..." and the cue's voice line.
    void mission_cue(std::int32_t cue) override;
};

// The HUD's timer widgets and its clock with the two value timers. In solo
// play the network clock is refused and this program hosts no network game;
// a LAN level's set-up gives it the level's core, whose network clock the
// global timer then counts on and whose transport says whether this program
// hosts the game.
struct PlayHudTimerHost : HudTimerHost {
    HudUpdateFields update_fields;
    MissionScriptHost* mission_host = nullptr;
    lan::LanNetCore* lan_core = nullptr;
    std::vector<TimerTextWidget>* timer_widgets = nullptr;
    std::uint32_t frame = 0;
    std::ostream* out = nullptr;  // the expiry lines
    bool logged_shown = false;
    // Set for the rest of the play once the global timer +6c4 expired.
    bool global_expired = false;
    std::uint32_t last_log_frame = 0;

    // The record of a handle; "unhosted(0x244d10): the HUD timer text
    // widgets" without the table, "00244d10: timer widget handle <n> is not
    // a hosted GAMEGUI widget" for a handle outside it.
    TimerTextWidget& timer_widget(std::uint32_t handle);

    std::uint16_t widget_flags(std::uint32_t widget) override;
    void set_widget_flags(std::uint32_t widget, std::uint16_t flags) override;
    void set_widget_colour(std::uint32_t widget, const std::array<float, 4>& colour) override;
    void set_widget_text(std::uint32_t widget, const std::string& text) override;
    std::uint32_t widget_text_length(std::uint32_t widget) override;
    bool is_network_host() override;
    // TimerExpiredMsg to the player's script, with its line; "unhosted(0x244d10):
    // TimerExpiredMsg without the mission scripts" without a host.
    void timer_expired(std::uint8_t kind, std::int32_t personal) override;

    bool bound() override { return lan_core != nullptr; }
    std::uint32_t network_time() override;
    std::int32_t par_time(std::uint8_t mode) override;
    std::uint32_t objective_total() override;
    std::uint32_t objectives_complete() override;
    void mission_cue(std::int32_t cue) override;

    // "HUD timer widget at frame ..." when the global timer's value widget
    // changes its shown state, and every 300 frames while shown.
    void log_value_timer(std::ostream& lines);

    // Which of the two timers run, read before the timers' update.
    struct Running {
        bool personal = false;
        bool global = false;
    };
    Running running() const;
    // After the timers' update: a line for each timer that ran before it
    // and no longer does. The global one is marked expired for the rest of
    // the play also where it posted nothing (a LAN client, which leaves the
    // posting to the game's timer authority); a LAN game's line gives the
    // session's and this console's network clocks.
    void report_expiries(Running before, float mission_clock, std::int64_t wall_ms,
                         std::ostream& lines);
};

// The object --waypoint names, found among the level's actors (with the
// combat session's object-ID table) and then its population objects (GOBs).
struct HudWaypointObject {
    bool gob = false;
    std::uint64_t index = 0;    // the actor's index, or the GOB's in the population
    std::uint64_t address = 0;  // the GOB's console address (0xB0000000 + index)
    const void* record = nullptr;  // what the HUD map is focused on
};

// Where the level finds --waypoint objects and places them; the HUD step
// reads nothing else of the level for its waypoint.
struct HudWaypointWorld {
    ActorWorld* actors = nullptr;
    // The combat session's object ID of each actor, in actor order; empty
    // without a combat session.
    std::vector<std::uint32_t> actor_object_ids;
    const Population* population = nullptr;
    // Population objects are placed only by the combat and mission-script
    // services (--combat --mission-scripts).
    bool gobs_placed = false;
};

// Finds the --waypoint object, or "--waypoint <id>: no such actor or GOB".
HudWaypointObject find_hud_waypoint(const HudWaypointWorld& world, std::int32_t id);
// The same, none for an ID no actor or GOB has.
std::optional<HudWaypointObject> lookup_hud_waypoint(const HudWaypointWorld& world, std::int32_t id);
// The waypoint's position; a GOB's needs --combat --mission-scripts.
std::array<float, 4> hud_waypoint_position(const HudWaypointWorld& world,
                                           const HudWaypointObject& object);

// The HUD of a pass and what its frame step keeps between steps.
struct LevelHud {
    LevelHud() = default;
    LevelHud(const LevelHud&) = delete;
    LevelHud& operator=(const LevelHud&) = delete;
    // Takes the HUD back from the mission script host, which outlives it.
    ~LevelHud();

    bool gui_overlay = false;
    std::unique_ptr<GuiDecorAssets> decor;
    std::unique_ptr<PlayHudServices> services;
    std::optional<GuiFile> game_gui;  // the parsed GAMEGUI screen file
    HudInterfaceSettings interface_settings;
    std::optional<HudObject> hud;
    std::unique_ptr<PlayHudTimerHost> timers;
    // The mission time cues, checked every step; null: none (the mission
    // clock is then the loop's game time).
    PlayMissionCueHost* cues = nullptr;
    HudCueClock cue_clock;
    float last_cue = 0.0f;
    MissionScriptHost* host = nullptr;
    SoloActorSimulation* player = nullptr;

    // The frame step's state: the danger carried to the next step and the
    // ticker slot last reported.
    float danger_carry = 0.0f;
    std::int32_t ticker_reported = -1;
    // The meters' values and element times last reported; empty until the
    // first step, whose meters stand as the level starts them.
    std::string meters_reported;
    // The scripts' callouts last brought into the HUD.
    std::vector<HudScriptCallout> script_callouts;
    HudRadarConfig radar_config;
    HudDangerConfig danger_config;
    // --map-marker: the marker whose text goes on the ticker once the
    // scripts have placed it.
    std::optional<std::uint32_t> map_marker;
    bool map_marker_shown = false;
    // --waypoint: the object selected once the screen is bound, and the
    // radar's waypoint arrow as last reported.
    std::optional<std::int32_t> waypoint;
    HudWaypointWorld waypoint_world;
    std::optional<HudWaypointObject> waypoint_object;
    bool waypoint_arrow_shown = false;
    // The camera's world matrix of the last drawn frame (rows: the axes,
    // then the position), which orients the radar; none before the first.
    std::function<std::optional<std::array<std::array<float, 4>, 4>>()> camera_rows;
    // Whether an objective marker's object still exists; empty: the
    // objective markers are not checked (no combat session).
    std::function<bool(std::uint32_t object_id)> marker_object_known;
    // The combat session's HUD events and the headshot callouts, which
    // place callouts only while the in-level overlay hosts the HUD.
    PlayHudCombatBindings combat_bindings;
    HeadshotCallouts headshots;
    // The interact prompt the scripts' DisplayInteract and ClearInteract
    // show; present only while the in-level overlay has its "interact"
    // widget, which replays the prompt's command lines.
    GameScreenInteract interact;
    // The player's pad prompt in the same state, run by the player's
    // interact hook each pad frame (installed with the level's links).
    PlayHudBindings pad_prompt;
    bool pad_prompt_installed = false;
    // The scripts' marker notices, queued in order and read each step; the
    // overlay lends its HUD map (`objective_markers.host`) while it lives.
    PlayObjectiveMarkers objective_markers;
    std::size_t marker_events_queued = 0;
    // The HUD targets' blip changes the combat frames sent since the last
    // step; the radar's blips follow their objects through `blip_pose`, and
    // `blip_object_alive` says which objects are gone (both empty without
    // the combat session).
    std::vector<HudSpriteEvent> target_sprites;
    HudMarkerSet::PoseLookup blip_pose;
    HudMarkerSet::Exists blip_object_alive;
    // Faded blips wait a tenth of a second for their release (the scripts'
    // scheduler's delay).
    struct BlipRelease {
        std::size_t sprite = 0;
        double due = 0.0;
    };
    std::vector<BlipRelease> blip_releases;
    // The same targets on the overlay's map screen: their sprites lie on
    // their objects' world matrices (`map_sprite_pose`, empty without the
    // combat session) and wait as long for their release.
    HudMarkerSet::MatrixLookup map_sprite_pose;
    std::vector<BlipRelease> map_sprite_releases;
    // The player's weapon as the HUD shows it (the ammo text of the active
    // slot and the weapon's value); empty without the combat session. The
    // HUD's ammo text is set when it changes.
    std::function<HudWeaponState()> weapon_state;
    std::optional<HudWeaponState> weapon_shown;
    std::size_t blips_reported = 0;
    bool blips_without_scheduler_reported = false;
    bool blips_without_nodes_reported = false;
};

// The HUD set-up of the mission's level set-up: the decorator assets
// (--gui-overlay), the services, the GAMEGUI screen, the interface script
// with its report and deferred calls, and the HUD object, given to the
// mission script host.
std::unique_ptr<LevelHud> set_up_mission_hud(DiscImage& disc, const PlayOptions& options,
                                             MissionScriptLevel& mission, std::ostream& out);

// "HUD object (00245f00): screen IARCADEN.IE ..." once the sound layer is up.
void report_level_hud(const LevelHud& hud, std::ostream& out);

// Reads the radar and danger tuning from the mission scripts' engine cells;
// the defaults without a host.
void read_hud_tuning(LevelHud& hud);

// The player's pad logic shows its prompt in the HUD's prompt state (drawn
// only with the overlay's "interact" widget), with the scripts' strings and
// the combat session's pickup menu (may be null); lines go to the loop's
// output with its frame. Nothing without the HUD or the player.
void install_level_pad_prompt(LevelHud& hud, CombatPlaySession* combat, const FrameLoop& loop);

// One simulation step of the HUD, before the step's time is added to the
// loop's game time.
void step_level_hud(LevelHud& hud, FrameLoop& loop, float dt);

}  // namespace tovik::play
