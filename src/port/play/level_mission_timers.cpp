/*
 * Connects the mission scripts' timer calls to the HUD's value timers and gives the HUD a cue host
 * holding the level's par time. Set-up installs two hooks in the script host that carry a raw
 * pointer to the timers record; a call through them resolves the label text, sets the HUD timer
 * against the HUD clock and logs a line. The record's destructor removes the hooks, so the HUD and
 * the script host must outlive it.
 */
#include "level_mission_timers.h"

#include <exception>
#include <ostream>
#include <sstream>

#include "disc_image.h"
#include "frontend_disc.h"
#include "hud_timers.h"
#include "mission_script_host.h"

namespace tovik::play {
namespace {

// The text of a timer's key: none without a key or for a key the pools do
// not hold; `what` names the routine that needs the pools.
std::optional<std::string> timer_key_text(const MissionScriptHost* host,
                                          const std::optional<std::string>& key,
                                          const char* what) {
    // Tested first, so a timer without a label works even when there is no localization.
    if (!key) return std::nullopt;
    if (host == nullptr || !host->objective_natives.inputs().localization)
        throw std::runtime_error(what);
    const Localization& localization = *host->objective_natives.inputs().localization;
    const std::optional<std::string_view> text = localization.text_for_key(*key);
    if (!text) return std::nullopt;
    // Copied out of the view, so the label does not depend on the pools' storage.
    return std::string(*text);
}

// The closing parenthesis ends the one the callers open in their log lines.
const char* timer_widgets_note(const PlayHudTimerHost& timers) {
    return timers.timer_widgets != nullptr ? "; drawn in GAMEGUI value_timer)"
                                           : "; no timer widgets, nothing drawn)";
}

// Throws instead of returning null, so callers can use the result unchecked.
PlayHudTimerHost& hud_timers_of(LevelHud* hud) {
    if (hud == nullptr || !hud->timers) {
        throw std::runtime_error("The mission timers need the HUD's timer host");
    }
    return *hud->timers;
}

}  // namespace

LevelMissionTimers::~LevelMissionTimers() {
    // Cleared only while the HUD still points at these cues, so a set of cues installed later by
    // another record is left in place.
    if (hud != nullptr && hud->cues == &cues) hud->cues = nullptr;
    if (host == nullptr) return;
    // The hooks hold a raw pointer to this record, and a script call after this point would
    // otherwise run on a destroyed object.
    host->start_global_timer = nullptr;
    host->set_personal_timer = nullptr;
}

void LevelMissionTimers::global_timer(float seconds, const std::optional<std::string>& key) {
    PlayHudTimerHost& timers = hud_timers_of(hud);
    // Read before the timer starts, so the log shows the clock the call began with.
    const float clock = timers.update_fields.clock;
    // Resolved before the timer is touched: if the localization is missing, this throws and the
    // timer is not started.
    const std::optional<std::string> text = timer_key_text(
        host, key, "00245560: StartGlobalTimer's GetString 003fdb50 needs the localization");
    const float end = timers.update_fields.start_global_timer(seconds, text, timers, timers);
    *out << "StartGlobalTimer at frame " << timers.frame << ": HUD timer +6c4 " << seconds << " s";
    // A key the pools do not hold still starts the timer, and the log shows its label as (null).
    if (key) *out << ", label " << *key << " -> " << (text ? "\"" + *text + "\"" : "(null)");
    *out << ", clock " << clock << " -> end " << end << " (00245560" << timer_widgets_note(timers)
         << "\n";
}

void LevelMissionTimers::local_personal_timer(float seconds,
                                              const std::optional<std::string>& key) {
    PlayHudTimerHost& timers = hud_timers_of(hud);
    const float clock = timers.update_fields.clock;
    const std::optional<std::string> text =
        timer_key_text(host, key, "00267860: personal timer key without localization");
    // The timer stores an end time and not a duration: at clock 120, a 30-second timer ends at
    // 150.
    set_value_timer(timers.update_fields.personal, clock + seconds, text, timers);
    *out << "SetPersonalTimer at frame " << timers.frame << ": HUD timer +6ac " << seconds
         << " s, clock " << clock << " -> end " << clock + seconds << " (00267860 -> 00244ee0"
         << timer_widgets_note(timers) << "\n";
}

void LevelMissionTimers::personal_timer(std::uint32_t object, float seconds,
                                        const std::optional<std::string>& key) {
    // A timer for any other object is logged and dropped, leaving the HUD unchanged.
    if (object == player_object) {
        local_personal_timer(seconds, key);
        return;
    }
    // Solo play has no remote players to route the timer to.
    *out << "SetPersonalTimer ignored for non-player GOBJ " << object
         << " (00267860: no active player controller)\n";
}

std::unique_ptr<LevelMissionTimers> set_up_mission_timers(const MissionTimerInputs& inputs,
                                                          std::ostream& out) {
    // Allocated on the heap so that its address, which the hooks and the HUD keep, stays the same
    // when the pointer is returned.
    auto timers = std::make_unique<LevelMissionTimers>();
    timers->hud = &inputs.hud;
    timers->host = &inputs.host;
    timers->player_object = inputs.player_object;
    timers->out = &out;

    PlayMissionCueHost& cues = timers->cues;
    cues.mission_host = &inputs.host;
    cues.sound = inputs.sound;
    cues.mode = 0;
    cues.out = &out;
    // A failure to load the boot resources does not stop the set-up: the par time stays unset and
    // the message is kept as the reason.
    try {
        ProfileAwards boot;
        load_boot_resources(boot, inputs.disc, awards_script_recorder());
        cues.par_time_seconds = par_time_for_level(boot.tables.levels, inputs.mission, cues.mode);
    } catch (const std::exception& error) {
        cues.par_time_reason = error.what();
    }

    // A HUD without a timer host is accepted here, but a later script timer call then throws.
    if (inputs.hud.timers) inputs.hud.timers->out = &out;
    // The HUD step checks the cues every step from now on.
    inputs.hud.cues = &cues;
    LevelMissionTimers* self = timers.get();
    inputs.host.start_global_timer = [self](float seconds, std::optional<std::string> key) {
        self->global_timer(seconds, key);
    };
    inputs.host.set_personal_timer = [self](std::uint32_t object, float seconds,
                                            std::optional<std::string> key) {
        self->personal_timer(object, seconds, key);
    };
    return timers;
}

std::string mission_time_cues_line(const LevelMissionTimers* timers) {
    if (timers == nullptr) {
        return "Mission time cues: not run (00244fa0's head reads the objective manager "
               "00225cd0; needs --mission-scripts)";
    }
    const PlayMissionCueHost& cues = timers->cues;
    std::ostringstream line;
    line << "Mission time cues: 00244fa0 head hosted (par ";
    if (cues.par_time_seconds) {
        line << *cues.par_time_seconds << " s";
    } else {
        // An empty reason means that loading did not throw and yet no par time was found.
        line << "unavailable: "
             << (cues.par_time_reason.empty() ? "no AWARDS level rows" : cues.par_time_reason);
    }
    line << ", cue " << cues.cues_played.size() << ")";
    return line.str();
}

}  // namespace tovik::play
