#pragma once
// The play session's HUD bindings that carry text to the HUD and the
// overlay: the ticker notices, the objective display name and the overlay's
// player name, and the play loop's change list. Built once per level; each
// writes its line to `out` and raises the console routine's text when a
// service it needs was not built.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console_matrix.h"
#include "game_screen_interact.h"
#include "held_reticle.h"
#include "hud_locks.h"
#include "mission_objective_menu.h"

namespace tovik {

struct AimViewHudEvent;
class CombatPlaySession;
class GuiFontSet;
class HudObject;
struct TargetingEvent;
class IeTextObject;
class Localization;
class MissionScriptHost;
struct PadInteractBox;
struct PadInteractPromptInput;
class HotboxRegistry;
class SoloActorSimulation;

// The HUD's text services over the overlay's fonts: HUD font keys F0000000
// to F0000002 are the overlay fonts 12 to 14. The lines the object's text
// takes in its font; the line height of a key's font.
std::int32_t hud_text_line_count(const GuiFontSet& fonts, const IeTextObject& object);
std::int32_t hud_font_line_height(const GuiFontSet& fonts, std::int32_t key);
// Lends the HUD the overlay's text layout (the fonts must outlive the
// HUD's use of it): its two services and the bound flag the scripts'
// callouts wait for.
void bind_hud_text_layout(HudObject& hud, const GuiFontSet& fonts);


// The player's pad logic hands the prompt its record unchanged: the HUD
// reads the same fields in the same order under its own names. The
// interact value is the map button; the previous frame's nonzero value,
// the pickup menu, the edge request and the two interact bytes are the
// blocking flags B4, B5, B6, B7 and B9; the constant 1 says a player is
// present, a resolved relation target is the carried body, hold is hold,
// the look switch is busy, the priority action the player state and the
// receivers' motion word the state flags. The pad record has nothing for
// "map requested", which stays false.
HudPadPromptInput hud_pad_prompt_input(const PadInteractPromptInput& pad);
// The priority action's box as the prompt reads it: the box's type is its
// kind (12 needs a team member) and its text the prompt. An index past the
// actor's table raises "Interact prompt: hotbox <n> is past the actor's
// table of <count>"; a type past 32 bits cannot occur (the type is 32-bit).
std::optional<HudInteractBox> hud_interact_box(const std::optional<PadInteractBox>& box,
                                               const HotboxRegistry& table);

struct PlayHudBindings {
    HudObject* hud = nullptr;
    MissionScriptHost* mission = nullptr;
    const Localization* strings = nullptr;
    const std::uint32_t* frame = nullptr;
    std::ostream* out = nullptr;

    // "HUD notice at frame <n> (00242b00 ticker): <text or (null)>", then the
    // notice on the HUD's ticker.
    void ticker_notice(const std::optional<std::string>& text);
    // The menu text of the objective, or "Objective <id>".
    std::string objective_display_name(std::int32_t id) const;
    // "PlayerName0" up to its first NUL and at most 15 characters.
    std::optional<std::string> overlay_player_name() const;

    // The pad's interact prompt: the prompt state's frame update with the
    // box provider, the level's strings, the ticker notice, the combat
    // session's pickup menu and the HUD map's toggle and update; a change of
    // what the player sees is written once ("Interact prompt at frame ...").
    void pad_interact_prompt(const HudPadPromptInput& input,
                             const std::function<std::optional<HudInteractBox>()>& box);
    GameScreenInteract* interact = nullptr;
    bool overlay = false;  // --gui-overlay: GAMEGUI's "interact" draws the prompt
    CombatPlaySession* combat = nullptr;
    std::function<bool(GameScreenInteract&, PadInteractServices&)> map_toggle;
    std::function<void()> map_update;
    std::string reported_prompt;

    // Runs the prompt from the player's interact hook each pad frame (the
    // actor must outlive the hook or take it back with
    // `release_pad_interact_prompt`).
    void install_pad_interact_prompt(SoloActorSimulation& player);
};
void release_pad_interact_prompt(SoloActorSimulation& player);

// The combat session's aim-view and targeting events on the HUD: the
// "nofire" mark, the headshot popup, the thrown marker, the lock and its
// colour, each change reported once.
struct PlayHudCombatBindings {
    HudObject* hud = nullptr;
    // "game::lockAlpha" and "game::NVlockAlpha" of the mission scripts.
    std::function<HudLockAlpha()> lock_alphas;
    const std::uint32_t* frame = nullptr;
    std::ostream* out = nullptr;
    // The player camera's view matrix; empty or none before the camera exists.
    std::function<std::optional<ConsoleMatrix>()> player_camera_view;
    // The headshot popup over an object.
    std::function<void(std::int32_t object)> headshot_popup;

    // Kinds 0 and 1 show and hide "nofire", 3 the headshot popup, 4 the
    // thrown marker ("HUD thrown marker at frame ..." once), any other the
    // lock colour ("HUD lock colour at frame ..." on a change).
    void aim_view(const AimViewHudEvent& event);
    // Kinds 3 lock on ("HUD lock-on at frame ..."), 2 drop, 4 release
    // ("HUD lock-on released at frame ..."), 5 the lock progress ("HUD lock
    // settled at frame ..." once per lock, the first frame its progress
    // holds above zero: the reticle has closed in).
    void targeting(const TargetingEvent& event);
    // The player's crosshair state each pad frame: the held index from the
    // pad's two aim-view bytes, the held item's facts and the cycling
    // reticle, switched on the HUD ("HUD reticle switch first call at
    // frame ..." once, "HUD reticle at frame ..." on each change); the
    // switch's mode byte.
    std::int8_t reticle_switch(bool cycling, bool request, const std::optional<HudCrosshairRecord>& held,
                               const std::optional<std::int32_t>& cycle);

    // The HUD is drawn by the in-game GUI overlay.
    bool drawn = false;
    bool reticle_first_call = true;
    std::array<std::uint8_t, 4> reported_colour{};
    bool colour_reported = false;
    bool thrown_marker_reported = false;
    std::int32_t locked_object = -2;  // -2: none
    bool lock_settled_reported = false;
    float last_lock_progress = -1.0f;  // -1: no progress since the lock
};

// The play loop's list of (key, index) changes: every add raises the
// changed flag; an equal pair is kept once.
struct PlayChangeList {
    std::vector<std::pair<std::uint32_t, std::int32_t>> pairs;
    bool changed = false;
    void add(std::uint32_t key, std::int32_t index);
};

}  // namespace tovik
