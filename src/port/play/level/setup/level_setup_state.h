#pragma once
// What the level setup's steps share, for the rooms that add them: what the
// pass lends, what the rows above a step built, and each room's adder. The
// order they run in is the setup order's alone (level_setup_order.h).

#include <memory>
#include <ostream>
#include <string>

#include "level_mission_effects.h"
#include "level_setup.h"
#include "level_setup_steps.h"
#include "level_start_options.h"

namespace tovik {
class GameSoundManager;
class NiEventWorld;
class HostWindow;
}  // namespace tovik

namespace tovik::play {

namespace netbind {
class LevelLanSession;
}  // namespace netbind

struct MissionScriptLevel;
struct LevelHud;
struct LevelCombat;
struct LevelSoundLayer;
struct LevelMissionTimers;
struct LevelWorldPump;
class LevelGenerators;
class LevelBodyChanges;
struct LevelTanks;
struct LevelAtmosphere;
struct LevelShatter;
struct LevelCoop;
struct FrameLoop;
class LevelBodySwitches;
class PlayerCameraStep;
struct LevelVision;
class FrameDraw;
struct LevelParticleDraw;
class LevelLightingStep;

// Steps 4 to 15: the mission's scripts and everything that hangs on them.
// What the mission set-up made that the frame loop steps.
struct MissionSetUp {
    MissionScriptLevel* scripts = nullptr;
    LevelHud* hud = nullptr;
    LevelCombat* combat = nullptr;
    LevelSoundLayer* sound = nullptr;
    LevelMissionTimers* timers = nullptr;
    LevelWorldPump* world_pump = nullptr;
    LevelMissionEffects* effects = nullptr;  // the particle state and the water sink's records
    LevelGenerators* generators = nullptr;
    LevelBodyChanges* body_changes = nullptr;  // a LAN level's received body changes
    LevelTanks* tanks = nullptr;  // the mission's script tanks, with the NI event objects
    LevelAtmosphere* atmosphere = nullptr;  // the scripts' smoke field and weather record
    LevelShatter* shatter = nullptr;        // the panes the scripts broke

    // Read through the particle state, which holds them: the game sound
    // manager (filled by the sound layer) and the level's event objects, when
    // it has them.
    GameSoundManager* sound_manager() const { return effects != nullptr ? effects->sound_manager : nullptr; }
    NiEventWorld* ni_world() const { return effects != nullptr ? effects->ni_world.get() : nullptr; }
};

// What the setup's steps share: what the pass lends, and what the rows above
// a step built.
struct LevelSetup {
    LevelPass& pass;
    LevelLoad& load;
    LevelObjects& objects;
    LevelSetupServices& services;
    std::ostream& out;
    const PlayOptions& options;
    bool shared_endings = false;
    netbind::LevelLanSession* lan = nullptr;
    // Steps 4 to 15: what the mission set-up made, each filled at its own
    // row and read from here by the rows below and the frame stages.
    MissionSetUp made{};
    std::unique_ptr<MissionEffectInputs> effect_inputs{};
    // From the co-op partners on.
    LevelCoop* coop = nullptr;
    FrameLoop* loop = nullptr;
    LevelBodySwitches* looks = nullptr;
    HostWindow* window = nullptr;
    LevelStartOptionSources option_sources{};
    PlayerCameraStep* camera = nullptr;
    LevelVision* vision = nullptr;
    FrameDraw* draw = nullptr;
    LevelParticleDraw* particles = nullptr;
    // The terrain relighting, when the level has one.
    LevelLightingStep* lighting = nullptr;
};

// A setup that cannot go on: one sentence, thrown.
[[noreturn]] void level_setup_fail(const std::string& message);

// The scripts' body switches (the actors' room), which the frame stages dress
// the figures with.
LevelBodySwitches* install_body_switches(LevelLoad& load, const MissionSetUp& mission,
                                         netbind::LevelLanSession* lan, LevelObjects& objects);

// Each room adds the steps it owns, by name.
void add_combat_setup_steps(LevelSetupSteps& steps);
void add_lan_setup_steps(LevelSetupSteps& steps);
void add_script_setup_steps(LevelSetupSteps& steps);
void add_sound_setup_steps(LevelSetupSteps& steps);
void add_world_setup_steps(LevelSetupSteps& steps);
void add_actor_setup_steps(LevelSetupSteps& steps);
void add_frame_setup_steps(LevelSetupSteps& steps);
void add_draw_setup_steps(LevelSetupSteps& steps);

}  // namespace tovik::play
