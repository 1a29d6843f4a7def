// The GUI host's PORT-ONLY LAN slots of the front-end session.

#include "frontend_session.h"

#include "frontend_lan_services.h"
#include "gui_decor_assets.h"

#include <cstdio>
#include <stdexcept>

namespace tovik {

// Passes the GUI's LAN calls to optional service callbacks and runs the LAN lobby until it leads
// to a level load or back to the front end. Without their callback, lan_host and lan_join raise,
// while the other slots do nothing or return a neutral value. lan_lobby_step builds lan_lobby_
// when there is none, steps it with the pad and the current choice, and on an outcome calls
// lan_lobby_hand_off or lan_lobby_back. Both stop browsing and destroy the lobby, so a later step
// starts with a new one.
bool FrontendSession::lan_session_present() { return services_.lan_hosting && services_.lan_hosting(); }

bool FrontendSession::lan_session_busy() { return services_.lan_retained && services_.lan_retained(); }

bool FrontendSession::lan_host(const LanHostRequest& request) {
    if (!services_.lan_host) raise_not_hosted(0x002a1044, "the PORT-ONLY LAN host without a LAN session");
    const bool hosted = services_.lan_host(request);
    char note[160];
    // snprintf cuts the text to the buffer, so a long game name costs the end of the note, the
    // created or failed word first, and does not overrun it.
    std::snprintf(note, sizeof note, "PORT-ONLY LAN host '%s' mission %d agents %d filter %d: %s", request.name.c_str(),
                  request.mission, request.agents, static_cast<int>(request.filter), hosted ? "created" : "failed");
    note_once(note);
    return hosted;
}

// Returns quietly without the callback, which lets the lobby's two exits call it with 0
// unconditionally.
void FrontendSession::lan_browse(std::int32_t on) {
    if (!services_.lan_browse) return;
    services_.lan_browse(on != 0);
    note_once(on != 0 ? "PORT-ONLY LAN browse started" : "PORT-ONLY LAN browse stopped");
}

std::vector<gui::GuiHost::LanGame> FrontendSession::lan_games() {
    return services_.lan_games ? services_.lan_games() : std::vector<LanGame>{};
}

bool FrontendSession::lan_join(std::uint64_t game) {
    if (!services_.lan_join) raise_not_hosted(0x0033eafc, "the PORT-ONLY LAN join without a LAN session");
    const bool sent = services_.lan_join(game);
    char note[96];
    // The cast matches %llx, since std::uint64_t is a different type on some platforms. Game 0x2A
    // prints as 000000000000002a.
    std::snprintf(note, sizeof note, "PORT-ONLY LAN join %016llx: %s", static_cast<unsigned long long>(game),
                  sent ? "JOIN_REQ sent" : "not sent");
    note_once(note);
    return sent;
}

gui::GuiHost::LanJoin FrontendSession::lan_join_state() {
    return services_.lan_join_state ? services_.lan_join_state() : LanJoin::None;
}

void FrontendSession::lan_join_cancel() {
    if (services_.lan_close_join) services_.lan_close_join();
}

std::optional<std::string> FrontendSession::lan_refusal_text() {
    return services_.lan_refusal ? services_.lan_refusal() : std::nullopt;
}

void FrontendSession::lan_poll() {
    if (services_.lan_poll) services_.lan_poll();
}

// Falls back to the session's own clock_ms_ when the LAN service supplies no clock.
std::uint64_t FrontendSession::lan_clock() {
    return services_.lan_clock ? static_cast<std::uint64_t>(services_.lan_clock()) : clock_ms_;
}

namespace {

constexpr std::uint32_t kLobbyAgentHandle = 0x1000;
constexpr std::uint8_t kLevelLoadState = 14;
constexpr std::uint8_t kFrontEndState = 2;
constexpr std::int32_t kAgencyTheme = 1;

}  // namespace

void FrontendSession::lan_lobby_step() {
    if (!lan_lobby_mode_) raise_not_hosted(0x00168bcc, "the non-LAN lobby state 5");
    if (!lan_lobby_) {
        const std::optional<GuiDecoIe> asset = services_.decor ? services_.decor("IALOBBYN") : std::nullopt;
        if (!asset || asset->file == nullptr) throw std::runtime_error("LAN lobby: COMMON\\IALOBBYN.HOG is unavailable");
        LanLobbyScreen screen =
            LanLobbyScreen::build(IeScreen(*asset->file, services_.default_font, asset->textures));
        // The lobby keeps a reference to this session and a callback that captures it, so it must
        // not outlive the session. The agent's name is looked up when the callback runs, and a
        // missing name becomes an empty string.
        lan_lobby_ = std::make_unique<FrontendLanLobby>(*this, std::move(screen), pad_, [this] {
            check_agent_profile(kLobbyAgentHandle);
            return profile_agent_name(kLobbyAgentHandle).value_or(std::string());
        });
        // Makes the two pad states equal, so comparing them shows no new press for a button still
        // held from the screen before.
        previous_pad_ = pad_;
        note_once("prototype LAN lobby: IALOBBYN");
    }
    // What the Command Center chose: its mission's multiplayer number, and
    // the mission setup's player limit (the game's default of 4 until one
    // is set) and join filter.
    const gui::GuiRuntime& rt = *runtime_;
    LanLobbyChoice choice;
    choice.mission = rt.online_segment;
    // A count of 3 is kept, while 0, 1 or 5 gives 4.
    choice.player_limit = rt.agent_count >= 2 && rt.agent_count <= 4 ? static_cast<std::uint32_t>(rt.agent_count) : 4;
    choice.filter = rt.join_filter;
    switch (lan_lobby_->step(pad_, choice)) {
    case FrontendLanLobby::Outcome::running: return;
    case FrontendLanLobby::Outcome::back: lan_lobby_back(); return;
    case FrontendLanLobby::Outcome::hand_off: {
        // Must be a copy: lan_lobby_hand_off destroys the lobby and still reads hand_off.hosting
        // for its last note, which a reference into the lobby would not survive.
        const LanLobbyHandOff hand_off = *lan_lobby_->hand_off();
        lan_lobby_hand_off(hand_off);
        return;
    }
    }
}

void FrontendSession::lan_lobby_hand_off(const LanLobbyHandOff& hand_off) {
    // Looked up before anything changes, so a mission outside the range throws with the runtime
    // and the lobby as they were. It also comes ahead of the unchecked dereference of
    // lan_mission_level below.
    const std::optional<std::int32_t> level = lan_mission_level_index(hand_off.game.mission);
    if (!level)
        throw std::out_of_range("LAN lobby: mission " + std::to_string(hand_off.game.mission) +
                                " is outside the multiplayer missions 0 to 8");
    // The runtime edits of this method sit between this push and the pull_runtime_state below;
    // keep new ones inside the pair.
    push_runtime_state();
    gui::GuiRuntime& rt = *runtime_;
    rt.select_level(*level);
    rt.level_name = *lan_mission_level(hand_off.game.mission);
    rt.agent_count = hand_off.game.capacity;
    rt.saved_agent_count = hand_off.game.capacity;
    rt.join_filter = hand_off.game.advertised[0];
    rt.hosting_network_game = hand_off.hosting;
    // Saves the old request before the next line overwrites it; swapped, both fields would hold
    // kLevelLoadState.
    rt.previous_flow_request = rt.flow_request;
    rt.flow_request = kLevelLoadState;
    other_players_reset(0);
    // The host alone records the level state, with the level counted from one: index 4 is stored
    // as (5, 6, 1).
    if (hand_off.hosting) add_level_state(kLobbyAgentHandle, *level + 1, 6, 1);
    pull_runtime_state();
    lan_browse(0);
    lan_lobby_.reset();
    note_once(hand_off.hosting ? "prototype LAN lobby: hosting, level handoff"
                               : "prototype LAN lobby: joined, level handoff");
}

// Like the hand-off, it saves the current flow state as the previous one before replacing it. The
// hosting flag is cleared before enter_front_end, so the front end starts with it off.
void FrontendSession::lan_lobby_back() {
    lan_browse(0);
    lan_lobby_.reset();
    flow_.previous = flow_.state;
    flow_.state = kFrontEndState;
    runtime_->hosting_network_game = false;
    enter_front_end();
    play_music(kAgencyTheme);
}

}  // namespace tovik
