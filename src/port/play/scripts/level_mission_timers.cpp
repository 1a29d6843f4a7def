/*
 * Connects a mission's script timers to the HUD's timer host and, in a LAN game, to the network
 * core. set_up_mission_timers builds the object and puts callbacks in the script host; each
 * callback goes through bound(), which refreshes the bindings before it uses them. A LAN level
 * then needs prepare_mission_timers_for_lan, and later lan_setup_done, which moves a running timer
 * to the network clock and runs the calls that waited. The callbacks hold a raw pointer to the
 * object, so its destructor takes them off again.
 */
#include "level_mission_timers.h"

#include <exception>
#include <ostream>
#include <sstream>

#include "disc_image.h"
#include "frontend_disc.h"
#include "hud_timers.h"
#include "lan_game_transport.h"
#include "lan_net_core.h"
#include "lan_net_generic_senders.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"
#include "mission_script_host.h"
#include "play_gui_overlay.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

namespace tovik::play {
namespace {

// Raises runtime_error for a missing HUD as well as for a HUD without a timer host, so a script
// that starts a timer gets a message instead of a null dereference.
PlayHudTimerHost& hud_timers_of(LevelHud* hud) {
    if (hud == nullptr || !hud->timers) {
        throw std::runtime_error("The mission timers need the HUD's timer host");
    }
    return *hud->timers;
}

}  // namespace

LevelMissionTimers::~LevelMissionTimers() {
    // The HUD may have been given another cue host since the set-up, and that one has to stay;
    // only a pointer to this object's own cues is cleared.
    if (hud != nullptr && hud->cues == &cues) hud->cues = nullptr;
    // The core outlives the level; its receivers must not reach the
    // bindings after them.
    if (lan_core != nullptr && lan_ready && !lan_core->load_pump_running()) {
        lan_core->session().bind_global_timer_receiver(nullptr);
        lan_core->session().bind_personal_timer_receiver(nullptr);
    }
    if (host == nullptr) return;
    host->start_global_timer = nullptr;
    host->set_personal_timer = nullptr;
}

// Filled again at each use, because the HUD's timer host and the localization can appear after the
// set-up. A pointer kept from an earlier call could be null or out of date.
PlayMissionBindings& LevelMissionTimers::bound() {
    PlayHudTimerHost& timers = hud_timers_of(hud);
    bindings.timer_host = &timers;
    bindings.timer_fields = &timers.update_fields;
    bindings.frame = &timers.frame;
    bindings.out = out;
    bindings.mission = host;
    bindings.local_player_id = player_object;
    // The texts load with the scripts, after the timers are made.
    bindings.strings = host != nullptr && host->objective_natives.inputs().localization
                           ? &*host->objective_natives.inputs().localization
                           : nullptr;
    return bindings;
}

void LevelMissionTimers::global_timer(float seconds, const std::optional<std::string>& key) {
    bound().start_global_timer(seconds, key ? key->c_str() : nullptr);
}

void LevelMissionTimers::personal_timer(std::uint32_t object, float seconds,
                                        const std::optional<std::string>& key) {
    bound().set_actor_personal_timer(object, seconds, key ? key->c_str() : nullptr);
}

void LevelMissionTimers::lan_setup_done() {
    if (lan_core == nullptr) throw std::logic_error("The mission timers' LAN setup without a LAN level");
    // The receivers apply what arrives through the bindings as they are now
    // (the HUD's timer host, the scripts' texts).
    PlayMissionBindings& b = bound();
    bind_mission_timers_to_lan(b, *lan_core);
    PlayHudTimerHost& timers = hud_timers_of(hud);
    timers.lan_core = lan_core;
    // Milliseconds become seconds before the mission clock is taken off. With the network at 95000
    // ms and the mission clock at 80 s the shift is 15, so a timer due to end at 110 ends at 125
    // and keeps its 30 s left.
    network_shift = static_cast<float>(timers.network_time()) / 1000.0f - timers.update_fields.clock;
    // An end of 0 is left as it is, since adding the shift would give it an end time it did not
    // have.
    if (timers.update_fields.global.end != 0.0f) timers.update_fields.global.end += network_shift;
    // What another console sent while this one still loaded waited in the
    // core's queues (its receivers are unbound during the load).
    for (const lan::RemoteGlobalTimer& timer : lan_core->generic_messages().take_received_global_timers())
        b.global_timer_received(timer);
    for (const lan::RemotePersonalTimer& timer : lan_core->generic_messages().take_received_personal_timers())
        b.personal_timer_received(timer);
    lan_ready = true;
    // The list is moved out before the loop, so a call that adds to lan_deferred cannot upset the
    // iteration.
    std::vector<std::function<void()>> waiting = std::move(lan_deferred);
    lan_deferred.clear();
    for (const std::function<void()>& call : waiting) call();
}

void prepare_mission_timers_for_lan(LevelMissionTimers& timers, lan::LanNetCore& core,
                                    std::function<std::vector<PlayRemoteHuman>()> remote_humans) {
    PlayMissionBindings& b = timers.bindings;
    timers.lan_core = &core;
    b.lan_game = true;
    lan::LanNetCore* net = &core;
    b.lan_authority = [net] { return net->transport.is_host(); };
    b.run_or_defer = run_or_defer(timers.lan_ready, timers.lan_deferred);
    b.current_remote_humans = std::move(remote_humans);
    bind_mission_timer_sends(b, core);
    // Only the sends that waited for the network setup take this one: their
    // ends are on the mission clock, and the clients count on the network
    // clock. The setup's binding replaces it for the later ones.
    LevelMissionTimers* self = &timers;
    // Assigned after bind_mission_timer_sends, so this is the sender that stands until the setup.
    // It reads network_shift through the pointer when it runs, not when it is made, and so sees
    // the value lan_setup_done has worked out by then.
    b.send_global_timer = [self, net](float end, const std::optional<std::string>& key) {
        tovik::lan::send_global_timer(*net, end + self->network_shift, key.value_or(std::string()));
    };
}

std::unique_ptr<LevelMissionTimers> set_up_mission_timers(const MissionTimerInputs& inputs,
                                                          std::ostream& out) {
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
    // A disc that cannot be read does not stop the level: the error's text is kept as the reason,
    // and mission_time_cues_line prints it in place of the par time.
    try {
        ProfileAwards boot;
        load_boot_resources(boot, inputs.disc, awards_script_recorder());
        cues.par_time_seconds = par_time_for_level(boot.tables.levels, inputs.mission, cues.mode);
    } catch (const std::exception& error) {
        cues.par_time_reason = error.what();
    }

    // The timer host may still be absent here. That is no error until a script uses a timer, when
    // hud_timers_of raises.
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
        // An empty reason with no par time means that the load raised nothing but the lookup found
        // no value.
        line << "unavailable: "
             << (cues.par_time_reason.empty() ? "no AWARDS level rows" : cues.par_time_reason);
    }
    line << ", cue " << cues.cues_played.size() << ")";
    return line.str();
}

}  // namespace tovik::play
