/*
 * Carries the mission scripts' timer and chooser calls to the HUD, the GUI runtime and, in a LAN
 * game, the other programs. The authority starts a global timer on its HUD, sends the absolute end
 * and remembers which clients were in the level, so that share_global_timer can repeat it for
 * later arrivals. Personal timers travel as durations, and the program that applies one adds its
 * own clock. The bind functions at the end fill the send and routing callbacks, which must be set
 * before a LAN timer is started, routed or received.
 */
#include "play_mission_timers.h"
#include "lan_net_generic_senders.h"
#include "lan_net_received.h"
#include "play_quick_chat.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <stdexcept>

#include "gui_runtime.h"
#include "gui_widget.h"
#include "host_slot.h"
#include "hud_object.h"
#include "hud_timers.h"
#include "localization.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_session.h"

namespace tovik {
namespace {

// The owner name handed to host_slot next to the callback's field name and the routine address.
constexpr const char* kBindings = "PlayMissionBindings";

// A key's text; none for a key without text.
std::optional<std::string> timer_text(const Localization& strings, const std::string& key) {
    const std::optional<std::string_view> text = strings.text_for_key(key);
    if (!text) return std::nullopt;
    // Copied out of the view, so the text can be kept in a deferred closure without depending on
    // the pool's storage.
    return std::string(*text);
}

// Serves the log lines only: a present but empty text prints as two quotes, a missing one as
// (null).
std::string quoted_or_null(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : std::string("(null)");
}

// The tail also closes the parenthesis that the calling log line opened, so it has to come last in
// it.
const char* widgets_tail(const HudValueTimer& timer) {
    return timer.value_widget != 0 ? "; drawn in GAMEGUI value_timer)" : "; no timer widgets, nothing drawn)";
}

}  // namespace

std::ostream& PlayMissionBindings::log() const { return out != nullptr ? *out : std::cout; }

void PlayMissionBindings::start_global_timer(float duration, const char* key) {
    // Tested before the LAN branch, so a client's script copy raises this too although it would
    // not touch the timer.
    if (timer_host == nullptr || timer_fields == nullptr) {
        throw std::runtime_error("00245560: StartGlobalTimer without the mission HUD timer host");
    }
    if (lan_game) {
        // Only the authority goes on. A client's own script leaves its HUD as it is, and the timer
        // reaches it through global_timer_received.
        if (!host_slot(lan_authority, kBindings, "lan_authority", 0x245560)()) {
            log() << "StartGlobalTimer at frame " << frame_number()
                  << ": client script copy leaves the authoritative LAN timer unchanged"
                  << " (E_TIMER still posts locally; awaiting cNetTimerMsg ID 16)\n";
            return;
        }
        // The results are dropped on purpose: asking for both callbacks here reports an unset one
        // before the HUD timer is changed, not after.
        host_slot(run_or_defer, kBindings, "run_or_defer", 0x245560);
        host_slot(send_global_timer, kBindings, "send_global_timer", 0x245560);
    }
    // The global timer counts from the mission clock as it is now.
    const float clock = timer_fields->clock;
    // Stays empty for a null key and also for a key without text; only the second case prints a
    // label line, with (null).
    std::optional<std::string> text;
    if (key != nullptr) {
        if (strings == nullptr) {
            throw std::runtime_error("00245560: StartGlobalTimer's GetString 003fdb50 needs the localization");
        }
        text = timer_text(*strings, key);
    }
    // The returned end is absolute, and it is what goes out to the clients, so the time a message
    // takes does not lengthen their countdown.
    const float end = timer_fields->start_global_timer(duration, text, *timer_host, *timer_host);
    if (lan_game) {
        std::optional<std::string> sent_key;
        // The key is copied into a string because the deferred call may run after the script's
        // pointer has stopped being valid.
        if (key != nullptr) sent_key = key;
        auto send = send_global_timer;
        // The closure holds its own copy of the send callback but a plain pointer to these
        // bindings, so they must still exist when the deferred call runs.
        run_or_defer([this, send, end, sent_key] {
            send(end, sent_key);
            // The client list is taken when the send runs, not when it was queued, so a human who
            // arrived in between counts as reached. It replaces the record of any earlier timer.
            shared_global_timer = SharedGlobalTimer{sent_key, clients_in_level()};
        });
    }
    std::ostream& os = log();
    os << "StartGlobalTimer at frame " << frame_number() << ": HUD timer +6c4 " << duration << " s";
    if (key != nullptr) os << ", label " << key << " -> " << quoted_or_null(text);
    os << ", clock " << clock << " -> end " << end << " (00245560" << widgets_tail(timer_fields->global)
       << "\n";
}

std::vector<std::uint16_t> PlayMissionBindings::clients_in_level() const {
    // An empty answer from the callback is a real answer, nobody is there; the stored
    // remote_humans list is used only when no callback is set.
    const std::vector<PlayRemoteHuman> now =
        current_remote_humans ? current_remote_humans() : std::vector<PlayRemoteHuman>{};
    std::vector<std::uint16_t> clients;
    // A human that was released or has key 0 does not count as being in the level.
    for (const PlayRemoteHuman& human : current_remote_humans ? now : remote_humans)
        if (!human.released && human.key != 0) clients.push_back(human.client);
    // Sorting comes first because unique removes only neighbouring duplicates and the
    // set_difference in share_global_timer needs ascending input. Clients 5, 2, 5 become 2, 5.
    std::sort(clients.begin(), clients.end());
    clients.erase(std::unique(clients.begin(), clients.end()), clients.end());
    return clients;
}

void PlayMissionBindings::share_global_timer() {
    // shared_global_timer is filled only by the authority's send, so on a client, or before the
    // first timer went out, this returns at once.
    if (!lan_game || !shared_global_timer || timer_fields == nullptr) return;
    SharedGlobalTimer& shared = *shared_global_timer;
    std::vector<std::uint16_t> now = clients_in_level();
    std::vector<std::uint16_t> arrived;
    // With clients 2, 3, 5 now and 2, 4 recorded, the arrivals are 3 and 5, and the new record no
    // longer holds 4.
    std::set_difference(now.begin(), now.end(), shared.clients.begin(), shared.clients.end(),
                        std::back_inserter(arrived));
    // One that left is sent the timer again when it comes back.
    shared.clients = std::move(now);
    // The record is already up to date here, so departures are noted even in a frame that sends
    // nothing.
    if (arrived.empty()) return;
    // The end the HUD counts to is on the network clock once the level's
    // network setup ran, as every send of it is.
    const float end = timer_fields->global.end;
    // The callback takes no client, so programs already counting can get the repeat as well;
    // global_timer_received keeps their timer when the end and key are the same.
    host_slot(send_global_timer, kBindings, "send_global_timer", 0x245560)(end, shared.key);
    std::ostream& os = log();
    os << "LAN global timer +6c4 (cNetTimerMsg) sent again at frame " << frame_number()
       << ": a remote human arrived after it went out (client";
    for (const std::uint16_t client : arrived) os << " " << client;
    os << "), absolute end " << end << "\n";
}

void PlayMissionBindings::set_personal_timer(float duration, const char* key) {
    if (timer_host == nullptr || timer_fields == nullptr) {
        throw std::runtime_error("00267860: SetPersonalTimer without the mission HUD timer host");
    }
    std::optional<std::string> text;
    if (key != nullptr) {
        if (strings == nullptr) throw std::runtime_error("00267860: personal timer key without localization");
        text = timer_text(*strings, key);
    }
    const float clock = timer_fields->clock;
    // The end is the clock now plus the duration: at clock 40, a 30 second timer ends at 70. This
    // fills the personal timer and leaves the global one alone.
    set_value_timer(timer_fields->personal, clock + duration, text, *timer_host);
    log() << "SetPersonalTimer at frame " << frame_number() << ": HUD timer +6ac " << duration
          << " s, clock " << clock << " -> end " << clock + duration << " (00267860 -> 00244ee0"
          << widgets_tail(timer_fields->personal) << "\n";
}

// Sorts the actor into three cases: the local player gets the HUD timer, a remote human in the
// level gets a message, and any other object only a log line.
void PlayMissionBindings::set_actor_personal_timer(std::uint32_t object_id, float duration,
                                                  const char* key) {
    if (object_id == local_player_id) {
        set_personal_timer(duration, key);
        return;
    }
    if (lan_game) {
        const std::vector<PlayRemoteHuman> now =
            current_remote_humans ? current_remote_humans() : std::vector<PlayRemoteHuman>{};
        for (const PlayRemoteHuman& human : current_remote_humans ? now : remote_humans) {
            // The first human in the level whose actor has this ID takes the timer, and the search
            // ends there.
            if (human.released || human.key == 0 || human.actor_object != object_id) continue;
            if (strings == nullptr) {
                throw std::runtime_error("00267860: remote personal timer key without localization");
            }
            // The text travels as an ID, so the receiving program looks it up in its own
            // localization; -1 says that there was no key.
            const std::int32_t id =
                key != nullptr ? strings->id_of(std::string_view(key)) : std::int32_t{-1};
            // The duration is sent, not an end, because the receiver adds it to its own clock when
            // it applies the timer.
            host_slot(send_personal_timer, kBindings, "send_personal_timer", 0x267860)(human.client, human.key,
                                                                                        duration, id);
            log() << "LAN SetPersonalTimer routed to client " << human.client << " for actor "
                  << object_id << ": " << duration << " s\n";
            return;
        }
    }
    // Outside a LAN game every object but the local player ends up here; nothing is raised and no
    // timer changes.
    log() << "SetPersonalTimer ignored for non-player GOBJ " << object_id
          << " (00267860: no active player controller)\n";
}

void PlayMissionBindings::personal_timer_received(const lan::RemotePersonalTimer& timer) {
    if (timer_host == nullptr || timer_fields == nullptr) {
        throw std::runtime_error("002679f0: personal timer received without the mission HUD host");
    }
    std::optional<std::string> text;
    // A negative ID means a timer without a label. An ID the pools do not know also leaves the
    // text empty.
    if (timer.text_id >= 0) {
        if (strings == nullptr) throw std::runtime_error("002679f0: personal timer without localization pools");
        if (const std::optional<std::string_view> found = strings->text(timer.text_id)) text = std::string(*found);
    }
    const auto& route = host_slot(route_personal_timer, kBindings, "route_personal_timer", 0x2679f0);
    HudTimerHost& host = *timer_host;
    HudUpdateFields& fields = *timer_fields;
    const float duration = timer.duration;
    const std::int32_t id = timer.text_id;
    // The route decides whether the timer is applied here. The first closure reads the clock when
    // it runs, so the countdown starts at that moment; it refers to the HUD host and fields
    // directly, so they must outlive it. The second one answers with the text ID of the message.
    route(
        timer.target_key, duration,
        [&host, &fields, duration, text] {
            const float clock = fields.clock;
            set_value_timer(fields.personal, clock + duration, text, host);
        },
        [id] { return id; });
    // Written once the route returns, whether or not it applied the timer.
    log() << "LAN SetPersonalTimer received from client " << timer.client << " for target key 0x"
          << std::hex << timer.target_key << std::dec << " at frame " << frame_number() << ": "
          << timer.duration << " s\n";
}

void PlayMissionBindings::global_timer_received(const lan::RemoteGlobalTimer& timer) {
    if (timer_host == nullptr || timer_fields == nullptr) {
        throw std::runtime_error("00245750: cNetTimerMsg received without the mission HUD timer host");
    }
    std::optional<std::string> text;
    // An empty key in the message stands for no key, matching what the send in
    // bind_mission_timer_sends puts there.
    if (!timer.key.empty()) {
        if (strings == nullptr) throw std::runtime_error("00245750: cNetTimerMsg GetString needs the localization");
        text = timer_text(*strings, timer.key);
    }
    // The authority sends its timer again to clients whose humans arrived
    // after it went out; set anew, a timer already counting to that end
    // would lose an expiry due in the frame the repeat arrives in.
    if (applied_global_timer && applied_global_timer->end == timer.end && applied_global_timer->key == timer.key) {
        // Reached only when both end and key equal the last ones applied; the same end under
        // another key is set anew, so that its label shows.
        log() << "LAN cNetTimerMsg ID 16 from client " << timer.client << " at frame " << frame_number()
              << " repeats the absolute end " << timer.end << " the HUD counts to (kept)\n";
        return;
    }
    // The end is used as it came: adding this program's clock would count the elapsed time twice.
    set_value_timer(timer_fields->global, timer.end, text, *timer_host);
    // Noted only after the HUD timer was set, so that a repeat is skipped only for an end that was
    // really applied.
    applied_global_timer = AppliedGlobalTimer{timer.end, timer.key};
    std::ostream& os = log();
    os << "LAN cNetTimerMsg ID 16 from client " << timer.client << " applied at frame " << frame_number()
       << ": absolute end " << timer.end;
    if (!timer.key.empty()) os << ", label " << timer.key << " -> " << quoted_or_null(text);
    os << " (received, no E_TIMER echo)\n";
}

std::uint32_t PlayMissionBindings::engine_value(const std::string& name) const {
    if (mission == nullptr) {
        throw std::runtime_error("engine value " + name + " without the mission scripts' context");
    }
    const Value& cell = mission->context.engine_cell(name);
    // The cell has to hold exactly this type. A value of another type is not converted but raises
    // the error below.
    const auto* word = std::get_if<std::uint32_t>(&cell);
    if (word == nullptr) throw std::runtime_error("engine value " + name + " is not a 32-bit value");
    return *word;
}

void PlayMissionBindings::chooser_call(const MissionScriptHost::ChooseMenuCall& call) {
    // Indexed by the call's kind, so the order must match the cases of the switch further down.
    static constexpr std::array<const char*, 4> kNames{
        "SetMenuReceiver 00175d60", "SetMenuTitle 00175da0", "AddMenuChoice 00175de0",
        "LaunchChooseMenu 00175e20"};
    // Must stay ahead of the name lookup: kind 4 would already read past the table.
    if (call.kind >= kNames.size()) {
        throw std::runtime_error("00175d60: choose-menu call of unknown kind " + std::to_string(call.kind));
    }
    const std::string name = kNames[call.kind];
    if (hud == nullptr) {
        throw std::runtime_error(name + ": *004ffc2c is NULL (the load of +6a4 has no NULL test)");
    }
    // Tested before the runtime, so without a game screen the call is ignored even when no GUI
    // runtime exists.
    if (hud->game_screen_handle == 0) {
        log() << name << " (no HUD game screen +6a4, nothing)\n";
        return;
    }
    if (runtime == nullptr) {
        throw std::runtime_error(name + ": the chooser needs the GUI runtime (--gui-overlay)");
    }
    gui::GuiRuntime& rt = *runtime;
    switch (call.kind) {
        case 0: rt.chooser_set_receiver(static_cast<std::int32_t>(call.receiver)); break;
        case 1: rt.chooser_set_title(call.text); break;
        case 2: rt.chooser_add_item(call.text); break;
        // Kind 3 is the only one left after the range test above.
        default: rt.chooser_show(chooser_host); break;
    }
    // Counted for the log line alone; it stays 0 while the chooser has no list.
    std::size_t rows = 0;
    if (rt.chooser_list != nullptr && rt.chooser_list->data.text_list) {
        rows = rt.chooser_list->data.text_list->entries.size();
    }
    log() << name << " at frame " << frame_number() << " (chooser shown " << (rt.chooser_shown() ? 1 : 0)
          << ", " << rows << " rows, receiver " << rt.chooser_receiver << ")\n";
}

std::uint8_t player_shape_table(const std::vector<std::string>& part_names) {
    for (const std::string& name : part_names) {
        if (name.empty()) continue;
        // The BODY test comes before the digit tests, so "1BODY" gives 2 and not 1. The length
        // test keeps shorter names out.
        if (name.size() >= 5 && name.compare(1, 4, "BODY") == 0) return 2;
        if (name[0] == '1') return 1;
        if (name[0] == '2') return 0;
    }
    // A name that decides nothing is passed over, so {"ARM", "2LEG"} gives 0. A list with nothing
    // but empty names still counts as having parts and gives 2.
    return part_names.empty() ? 1 : 2;
}

void mark_slot(std::array<bool, 4>& marks, bool& changed, std::uint32_t index) {
    // `changed` is only ever raised here, so the caller has to clear it, and the marks, once it
    // has acted on them.
    if (index >= marks.size() || marks[index]) return;
    marks[index] = true;
    changed = true;
}

void bind_mission_timers_to_lan(PlayMissionBindings& bindings, lan::LanNetCore& core) {
    // The sends and the route come first, so that a personal timer arriving through the receivers
    // bound below finds its route set.
    bind_mission_timer_sends(bindings, core);
    core.session().bind_global_timer_receiver(
        [&bindings](const lan::RemoteGlobalTimer& timer) { bindings.global_timer_received(timer); });
    core.session().bind_personal_timer_receiver([&bindings](const lan::RemotePersonalTimer& timer) {
        bindings.personal_timer_received(timer);
    });
}

void bind_mission_timer_sends(PlayMissionBindings& bindings, lan::LanNetCore& core) {
    bindings.send_global_timer = [&core](float end, const std::optional<std::string>& key) {
        // A missing key goes out as an empty string, which global_timer_received turns back into
        // no label.
        tovik::lan::send_global_timer(core, end, key.value_or(std::string()));
    };
    bindings.send_personal_timer = [&core](std::uint16_t client, std::uint32_t actor_key, float duration,
                                           std::int32_t id) {
        // The level network is asked for when a timer is sent, not when the callback is bound, so
        // binding can happen before it is in use.
        core.level_network().send_personal_timer(client, actor_key, duration, id);
    };
    bindings.route_personal_timer = [&core](std::uint32_t target_key, float duration,
                                            const std::function<void()>& apply,
                                            const std::function<std::int32_t()>& text_id) {
        core.humans().route_personal_timer(target_key, duration, apply, text_id);
    };
}

}  // namespace tovik
