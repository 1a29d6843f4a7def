#pragma once
// The mission clock of a level pass with --mission-scripts: the mission cue
// host with the level's par time read from the boot resources, the scripts'
// StartGlobalTimer and SetPersonalTimer on the HUD's value timers, and the
// timers' expiry handed back to the player's script.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "level_hud.h"
#include "play_mission_timers.h"

namespace tovik {
struct DiscImage;
class GameSoundManager;
class MissionScriptHost;
namespace lan {
class LanNetCore;
}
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
    // The play's mission bindings, which do the timers' work (the overlay's
    // bindings do the same with --gui-overlay); their lines print the frame
    // of the HUD's last step.
    PlayMissionBindings bindings;
    // A LAN level's core, and the calls that wait for its network setup
    // (the authority's global timer send), run in order once it is done.
    lan::LanNetCore* lan_core = nullptr;
    bool lan_ready = false;
    std::vector<std::function<void()>> lan_deferred;
    // The network clock less the mission clock when the network setup was
    // done: a global timer started before it ran on the mission clock, and
    // moves to the network clock by this much.
    float network_shift = 0.0f;

    // The scripts' timers (the host's start_global_timer and
    // set_personal_timer slots).
    void global_timer(float seconds, const std::optional<std::string>& key);
    // The local player's own timer is the one `personal_timer` gives the
    // player's object; another console's player has it sent there.
    void personal_timer(std::uint32_t object, float seconds, const std::optional<std::string>& key);
    // The network setup of a LAN level is done: the core's timer receivers
    // are bound, the HUD's timer host counts on the network clock (a global
    // timer already running moves to it), and the waiting calls run; later
    // ones run at once.
    void lan_setup_done();

private:
    // The bindings over the HUD's timer host as it is now.
    PlayMissionBindings& bound();
};

// A LAN level's mission timers over its core, from the level's set-up on:
// the host's StartGlobalTimer counts and is sent to the clients once the
// network setup is done, a client's copy leaves the host's timer alone, and
// a personal timer for a remote human goes to its client; the remote humans
// come from `remote_humans` at each call. The core is touched only from
// `lan_setup_done` on (its load pump runs until then).
void prepare_mission_timers_for_lan(LevelMissionTimers& timers, lan::LanNetCore& core,
                                    std::function<std::vector<PlayRemoteHuman>()> remote_humans);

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
