#pragma once
// The mission clock of a level pass with --mission-scripts: the mission cue
// host with the level's par time read from the boot resources, the scripts'
// StartGlobalTimer and SetPersonalTimer on the HUD's value timers, and the
// timers' expiry handed back to the player's script.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "level_hud.h"

namespace tovik {
struct DiscImage;
class GameSoundManager;
class MissionScriptHost;
}  // namespace tovik

namespace tovik::play {

struct LevelMissionTimers {
    LevelMissionTimers() = default;
    LevelMissionTimers(const LevelMissionTimers&) = delete;
    LevelMissionTimers& operator=(const LevelMissionTimers&) = delete;
    // Takes the timer hooks off the host and the cues off the HUD, which
    // both outlive the timers.
    ~LevelMissionTimers();

    PlayMissionCueHost cues;
    LevelHud* hud = nullptr;
    MissionScriptHost* host = nullptr;
    std::uint32_t player_object = 0;  // the local player's object ID
    std::ostream* out = nullptr;

    // The scripts' timers (the host's start_global_timer and
    // set_personal_timer slots).
    void global_timer(float seconds, const std::optional<std::string>& key);
    void personal_timer(std::uint32_t object, float seconds, const std::optional<std::string>& key);
    void local_personal_timer(float seconds, const std::optional<std::string>& key);
};

struct MissionTimerInputs {
    DiscImage& disc;
    const std::string& mission;  // the level's folder name
    LevelHud& hud;
    MissionScriptHost& host;
    GameSoundManager* sound = nullptr;
    std::uint32_t player_object = 0;
};

// Fills the cue host (the par time of the level's row in the AWARDS level
// rows, solo column; the reason when there is none) and installs the timer
// hooks into the mission script host, the expiry lines of the HUD's timer
// host and the cues into the HUD's step.
std::unique_ptr<LevelMissionTimers> set_up_mission_timers(const MissionTimerInputs& inputs,
                                                          std::ostream& out);

// "Mission time cues: ..." of the level set-up; null: the pass runs no
// mission scripts.
std::string mission_time_cues_line(const LevelMissionTimers* timers);

}  // namespace tovik::play
