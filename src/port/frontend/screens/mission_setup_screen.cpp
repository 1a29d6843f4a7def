// The mission setup screen: the host of a multiplayer mission sets the number
// of agents and the join filter and begins the mission, online by creating
// the game in the lobby and waiting for its answer, on the LAN path by
// hosting a LAN game; a created game sends the front end to the level.

#include <optional>
#include <string>

#include "gui_arith.h"
#include "gui_host.h"
#include "mission_list.h"
#include "online_screens.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiMissionSetupData;
using gui::GuiRuntime;
using gui::Widget;

// Handed to the popup in mission_setup_bind and expected back as p1 in mission_setup_message,
// which tells that popup's answer from others.
constexpr std::int32_t kSetupRoomReply = 11;
// The message id by which create_online_game hands a lobby answer to its own screen;
// mission_setup_message stores what it carries.
constexpr std::uint16_t kSetupLobbyCallback = 30;
constexpr std::int32_t kSetupGameCreateRefused = 49;
constexpr std::int32_t kSetupFlowLeaveForLevel = 3;
constexpr std::int32_t kSetupLevelStateStarted = 6;
// Only the first nine online missions can be started or joined.
constexpr std::uint32_t kStartableOnlineMissions = 9;

GuiMissionSetupData& setup_record_of(Widget& screen) {
    if (!screen.data.mission_setup) throw_gui_runtime_unhosted(0, "the mission setup's record");
    return *screen.data.mission_setup;
}

// The three fields form one answer. They are cleared before a request, so that the wait cannot end
// on an old answer, and again once an answer has been used.
void setup_clear_callback(GuiRuntime& runtime) {
    runtime.lobby_callback_received = 0;
    runtime.lobby_callback_kind = 0;
    runtime.lobby_callback_value = 0;
}

// A value past one end comes back at the other end, whatever the overshoot: in the range 2 to 4, 5
// becomes 2 and 1 becomes 4.
std::int32_t setup_wrap(std::int32_t value, std::int32_t low, std::int32_t high) {
    if (value < low) return high;
    if (value > high) return low;
    return value;
}

// May be called repeatedly: the first call clears bound and later ones return at once, so sleeping
// and leaving can both use it. The room is left only if the binding found one and the host is
// still online.
void setup_leave_room(GuiRuntime& runtime, GuiMissionSetupData& d) {
    if (!d.bound) return;
    if (d.room_joined && runtime.host().online_active()) runtime.host().lobby_room_leave();
    d.room_joined = 0;
    d.bound = 0;
}

}  // namespace

// Writes both option labels from the values held in the runtime, so it has to follow each change
// to them. A filter name that is not found shows as empty text, while a missing label widget
// throws.
void refresh_mission_options(GuiRuntime& runtime, Widget& screen) {
    GuiMissionSetupData& d = setup_record_of(screen);
    const std::string filter = gui::string_before_nul(
        runtime.host().GetString(formatted("FilterType%d", runtime.join_filter)).value_or(std::string()));
    if (!d.join_filter_txt)
        throw_gui_runtime_unhosted(0x0041beb0u, "0041beb0 on a missing join_filter_txt");
    runtime.set_text(*d.join_filter_txt, filter, false);
    if (!d.num_agents_txt)
        throw_gui_runtime_unhosted(0x0041beb0u, "0041beb0 on a missing num_agents_txt");
    runtime.set_text(*d.num_agents_txt, std::to_string(runtime.agent_count), false);
}

void mission_setup_bind(GuiRuntime& runtime, Widget& screen) {
    GuiMissionSetupData& d = setup_record_of(screen);
    // Binding is done once until setup_leave_room clears the flag; a second wake without a sleep
    // between them changes nothing here.
    if (d.bound) return;
    d.start_button = GuiRuntime::find_widget(&screen, "start_button");
    d.num_agents = GuiRuntime::find_widget(&screen, "num_agents");
    d.join_filter_button = GuiRuntime::find_widget(&screen, "join_filter");
    d.begin_mission = GuiRuntime::find_widget(&screen, "begin_mission");
    d.num_agents_txt = child_of_type(screen, "num_agents_txt", 1);
    d.join_filter_txt = child_of_type(screen, "join_filter_txt", 1);
    set_text_of(runtime, child_of_type(screen, "mission_name", 1),
                gui::string_before_nul(runtime.level_title));
    // Needs the two label pointers looked up above and throws if either is null.
    refresh_mission_options(runtime, screen);
    d.room_joined = 0;
    gui::GuiHost& host = runtime.host();
    if (host.online_active()) {
        const std::int32_t state = host.lobby_state();
        // State 4 leaves the channel and state 5 needs nothing. In any other state there has to be
        // a game room; if there is none, a popup opens, and either answer to it leads away from
        // this screen.
        if (state == 4) {
            host.lobby_channel_leave();
        } else if (state != 5) {
            if (host.lobby_game_room() != 0)
                d.room_joined = 1;
            else
                runtime.open_popup(2, std::nullopt, runtime.lobby_string(90), &screen,
                                   kSetupRoomReply);
        }
    }
    setup_clear_callback(runtime);
    d.bound = 1;
}

void step_agent_count(GuiRuntime& runtime, Widget& screen, bool up) {
    // The count runs 2, 3, 4 and round again: up from 4 gives 2, down from 2 gives 4.
    runtime.agent_count = setup_wrap(runtime.agent_count + (up ? 1 : -1), 2, 4);
    refresh_mission_options(runtime, screen);
    runtime.send_message(setup_record_of(screen).num_agents, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
}

void step_join_filter(GuiRuntime& runtime, Widget& screen, bool up) {
    // The sum is made in a signed 32-bit value, so stepping down from 0 gives -1 and wraps to 2.
    // The cast back to a byte comes after the wrap, when the value is 0 to 2 again.
    runtime.join_filter =
        static_cast<std::uint8_t>(setup_wrap(static_cast<std::int32_t>(runtime.join_filter) + (up ? 1 : -1), 0, 2));
    refresh_mission_options(runtime, screen);
    runtime.send_message(setup_record_of(screen).join_filter_button, &runtime.canvas,
                         gui::kMsgPlaySound, 0, 0);
}

void show_game_create_failure(GuiRuntime& runtime, Widget&, bool generic) {
    if (generic) {
        runtime.open_popup(2, std::nullopt, runtime.lobby_string(89), nullptr, 0);
    } else {
        // The text depends on the stored callback value, so the callback may be cleared only at
        // the end of this function.
        const std::string key = runtime.lobby_callback_error_key(runtime.lobby_callback_value);
        runtime.open_popup(2, std::nullopt,
                           gui::string_before_nul(runtime.host().GetString(key).value_or(std::string())),
                           nullptr, 0);
    }
    // A kind of 0 means no cleanup. That covers a refused create call and a failed LAN start,
    // where the callback was cleared beforehand and no answer has arrived.
    if (runtime.lobby_callback_kind != 0) runtime.host().lobby_game_cleanup();
    setup_clear_callback(runtime);
}

// Does not change screens itself: it leaves a flow request and the start flags in the runtime, and
// keeps the earlier request beside the new one. A segment of -1 skips the level state.
void start_online_mission(GuiRuntime& runtime, Widget&) {
    runtime.previous_flow_request = runtime.flow_request;
    runtime.flow_request = kSetupFlowLeaveForLevel;
    runtime.start_networked = true;
    runtime.start_requested = true;
    if (runtime.online_segment != -1) {
        // The unsigned comparison also rejects negative numbers other than -1: -2 becomes
        // 4294967294, far above 9.
        if (static_cast<std::uint32_t>(runtime.online_segment) >= kStartableOnlineMissions)
            throw_gui_runtime_unhosted(0x004acb30u, "app +248 outside the online mission table 004acb30");
        // The level state takes the level's number, one above its slot.
        runtime.host().agent_level_state(agent_of(runtime),
                                         online_mission_level_slot(runtime.online_segment) + 1,
                                         kSetupLevelStateStarted, 1);
    }
    setup_clear_callback(runtime);
}

// Blocks until the lobby has answered. It opens a wait popup, sends the request, polls the lobby,
// and then starts the mission or shows the failure, closing the popup on each of these ways out.
void create_online_game(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    const std::int32_t wait = runtime.open_popup(0, std::nullopt, runtime.lobby_string(22), nullptr, 0);
    host.network_modules_start();
    // Must come before the create call, or an answer left from earlier would end the wait below at
    // once.
    setup_clear_callback(runtime);
    const std::int32_t created =
        host.lobby_game_create(runtime.online_segment, runtime.agent_count, runtime.join_filter);
    // The refusal code ends the attempt here, without waiting for a callback.
    if (created != 0) {
        runtime.game_created = 1;
    } else if (host.lobby_error_code() == kSetupGameCreateRefused) {
        show_game_create_failure(runtime, screen, true);
        runtime.close_popup(wait);
        return;
    }
    // The lobby answers through its callback; the wait loop keeps the front
    // end drawn meanwhile.
    while (!runtime.lobby_callback_received) {
        host.card_wait_poll();
        std::optional<gui::LobbyCallback> callback;
        host.lobby_update(callback);
        // The loop does not set its own end condition. The message reaches mission_setup_message,
        // which sets lobby_callback_received, but only outside a LAN session; begin_mission checks
        // lan_session before it comes here.
        if (callback)
            runtime.send_message(nullptr, &screen, kSetupLobbyCallback, callback->kind,
                                 callback->value);
    }
    // Starting takes both an answer with a nonzero kind and a create result of exactly 1.
    // Otherwise a nonzero kind gives the general text, and kind 0 gives the text that belongs to
    // the callback value.
    if (runtime.lobby_callback_kind != 0 && created == 1)
        start_online_mission(runtime, screen);
    else
        show_game_create_failure(runtime, screen, runtime.lobby_callback_kind != 0);
    runtime.close_popup(wait);
}

// Reached from the square button and from the begin_mission widget. Outside LAN mode the mission
// begins only when there is no LAN session and the host is online; otherwise the call ends after
// saving the agent count.
void begin_mission(GuiRuntime& runtime, Widget& screen) {
    gui::GuiHost& host = runtime.host();
    host.other_players_reset(0);
    runtime.saved_agent_count = runtime.agent_count;
    if (!runtime.lan_mode) {
        if (!runtime.lan_session && host.online_active()) create_online_game(runtime, screen);
        return;
    }
    const std::int32_t wait = runtime.open_popup(0, std::nullopt, runtime.lobby_string(22), nullptr, 0);
    // No lobby answer belongs to a LAN start. With the kind at 0, a failure below shows its popup
    // without a lobby cleanup.
    setup_clear_callback(runtime);
    gui::GuiHost::LanHostRequest request;
    request.name =
        gui::string_before_nul(host.profile_agent_name(agent_of(runtime)).value_or(std::string()));
    request.mission = runtime.online_segment;
    request.agents = runtime.agent_count;
    request.filter = runtime.join_filter;
    // lan_host gives its result directly, so this path has no wait loop.
    if (host.lan_host(request)) {
        runtime.game_created = 1;
        start_online_mission(runtime, screen);
    } else {
        show_game_create_failure(runtime, screen, true);
    }
    runtime.close_popup(wait);
}

void mission_setup_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    setup_record_of(screen).start_button = GuiRuntime::find_widget(&screen, "start_button");
}

void mission_setup_wake(GuiRuntime& runtime, Widget& screen) {
    runtime.wake_widget(screen);
    mission_setup_bind(runtime, screen);
    GuiMissionSetupData& d = setup_record_of(screen);
    // The button is null if the screen has no such widget. The value is set after binding, which
    // looks the button up again.
    if (d.start_button) d.start_button->value = -1;
}

bool mission_setup_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    // Only a press of kind 1 on port 0 is handled; releases and other ports go on to whoever is
    // next.
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    GuiMissionSetupData& d = setup_record_of(screen);
    switch (event.code) {
        case gui::kPadLeft:
        case gui::kPadRight: {
            const bool up = event.code == gui::kPadRight;
            Widget* focused = runtime.focused();
            if (focused && focused == d.num_agents)
                step_agent_count(runtime, screen, up);
            else if (focused && focused == d.join_filter_button)
                step_join_filter(runtime, screen, up);
            return false;  // the list and the focus still see it
        }
        case gui::kPadTriangle:
            // With a join screen still open, this screen is destroyed and that one shown again.
            // After destroy_widget nothing here may touch the screen, so the join screen is looked
            // up first.
            if (Widget* join = runtime.find_open_screen("GuiNetJoinMission")) {
                runtime.destroy_widget(&screen);
                join->flags |= gui::kWidgetShown;
            } else {
                runtime.net_navigator(screen, 1);
            }
            return true;
        case gui::kPadSquare:
            begin_mission(runtime, screen);
            return true;
        default:
            return false;
    }
}

bool mission_setup_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                           std::int32_t p1, std::int32_t p2) {
    GuiMissionSetupData& d = setup_record_of(screen);
    // Answering and declining have the same effect, since without a game room there is nothing to
    // set up here.
    if ((id == gui::kMsgPopupAnswered || id == gui::kMsgPopupDeclined) && p1 == kSetupRoomReply) {
        runtime.net_navigator(screen, 1);
        return true;
    }
    if (id == gui::kMsgPressed) {
        if (!sender)
            throw_gui_runtime_unhosted(0, "a mission setup activation without a sender (reads sender +4)");
        if (sender->name == "begin_mission") {
            begin_mission(runtime, screen);
            return true;
        }
        if (sender->name == "num_agents") {
            // A press on an option steps it upwards only; the left and right pad buttons step it
            // both ways.
            step_agent_count(runtime, screen, true);
            return true;
        }
        if (sender->name == "join_filter") {
            step_join_filter(runtime, screen, true);
            return true;
        }
    }
    // Swallows this sound message from the two option buttons, which net_screen_event would
    // otherwise receive. Their step functions send a sound message of their own, to the canvas and
    // with p1 as 0.
    if (id == gui::kMsgPlaySound && p1 == 1 && sender &&
        (sender == d.join_filter_button || sender == d.num_agents))
        return true;
    // Ends the wait in create_online_game. During a LAN session the same id falls through to
    // net_screen_event instead.
    if (id == kSetupLobbyCallback && !runtime.lan_session) {
        runtime.lobby_callback_kind = p1;
        runtime.lobby_callback_value = p2;
        runtime.lobby_callback_received = 1;
        return true;
    }
    return runtime.net_screen_event(screen, sender, id, p1, p2);
}

void mission_setup_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    runtime.show_server_notice(screen, setup_record_of(screen).start_button);
}

// Leaves the room and unbinds, so the next wake looks up the widgets and checks the lobby state
// afresh.
void mission_setup_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
    setup_leave_room(runtime, setup_record_of(screen));
}

void mission_setup_leave(GuiRuntime& runtime, Widget& screen) {
    setup_leave_room(runtime, setup_record_of(screen));
}

}  // namespace tovik::frontend_screens
