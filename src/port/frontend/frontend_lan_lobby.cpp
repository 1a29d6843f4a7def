/*
 * Runs the lobby one frame per step call. A step polls the LAN, works out the newly pressed
 * buttons and takes one of two paths: while pending_ holds a game it watches that join, otherwise
 * it refreshes the list and passes the screen's action to choose. A failed or cancelled join
 * returns to the list through end_join, while hosting and a completed join leave through
 * hand_over. Browsing has been turned off by the time a step returns back or hand_off.
 */
#include "frontend_lan_lobby.h"

#include "frontend_lan_services.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr float kStepSeconds = 1.0f / 60.0f;

}  // namespace

FrontendLanLobby::FrontendLanLobby(gui::GuiHost& host, LanLobbyScreen screen, std::uint16_t pad,
                                   std::function<std::string()> agent_name)
    : host_(host), screen_(std::move(screen)), agent_name_(std::move(agent_name)), previous_pad_(pad) {
    host_.lan_browse(1);
}

// An empty translation counts as missing, so the player never gets a blank status line.
std::string FrontendLanLobby::text_or(const std::string& key, const std::string& fallback) {
    const std::optional<std::string> text = host_.GetString(key);
    return text && !text->empty() ? *text : fallback;
}

// Browsing was not stopped when the join began, so the next step can list games again at once.
void FrontendLanLobby::end_join(const std::string& status) {
    host_.lan_join_cancel();
    pending_.reset();
    screen_.set_buttons(false);
    screen_.set_status(status);
}

FrontendLanLobby::Outcome FrontendLanLobby::hand_over(const gui::GuiHost::LanGame& game, bool hosting) {
    host_.lan_browse(0);
    pending_.reset();
    hand_off_ = LanLobbyHandOff{game, hosting};
    return Outcome::hand_off;
}

void FrontendLanLobby::choose(std::int32_t action, const std::vector<gui::GuiHost::LanGame>& games,
                              const LanLobbyChoice& choice, Outcome& outcome) {
    switch (action) {
    case LanLobbyScreen::kHost: {
        // The default mission of -1 also lands here, so nothing is hosted until a mission is
        // chosen.
        if (choice.mission < 0 || choice.mission > 8) {
            screen_.set_status("Select a multiplayer mission in the Command Center first.");
            return;
        }
        gui::GuiHost::LanHostRequest request;
        request.name = agent_name_ ? agent_name_() : std::string();
        request.mission = choice.mission;
        request.agents = static_cast<std::int32_t>(choice.player_limit);
        request.filter = static_cast<std::uint8_t>(choice.filter);
        if (!host_.lan_host(request)) {
            screen_.set_status("Could not host a LAN game.");
            return;
        }
        // The host describes its own game instead of waiting to discover it; the single agent is
        // the host itself.
        gui::GuiHost::LanGame game;
        game.mission = choice.mission;
        game.agents = 1;
        game.capacity = static_cast<std::int32_t>(choice.player_limit);
        game.advertised[0] = static_cast<std::uint8_t>(choice.filter);
        outcome = hand_over(game, true);
        return;
    }
    case LanLobbyScreen::kJoin: {
        const std::optional<std::uint64_t> selected = screen_.selected_game();
        const auto found = std::find_if(games.begin(), games.end(), [&](const gui::GuiHost::LanGame& game) {
            return selected && game.id == *selected;
        });
        // step fills the screen from this same list just before calling choose, so a missing
        // selection is a programming error and not a game that went away.
        if (found == games.end()) throw std::logic_error("LAN lobby: selected game is not in the displayed list");
        if (!host_.lan_join(found->id)) {
            screen_.set_status(text_or("F_TO_CONNECT", "Could not connect to the LAN game."));
            return;
        }
        pending_ = *found;
        // With the clock at 5000 the join is given up at 65000.
        deadline_ = host_.lan_clock() + kJoinWaitMs;
        screen_.set_buttons(true);
        screen_.set_status("Connecting...");
        return;
    }
    case LanLobbyScreen::kLeave:
        host_.lan_browse(0);
        outcome = Outcome::back;
        return;
    case LanLobbyScreen::kNotJoinable: screen_.set_status("This game is full or incompatible."); return;
    default: return;
    }
}

FrontendLanLobby::Outcome FrontendLanLobby::step(std::uint16_t pad, const LanLobbyChoice& choice) {
    host_.lan_poll();
    // Keeps the bits that are down now and were up last frame: 0x0011 after 0x0001 gives 0x0010,
    // so a held button acts once.
    const auto pressed = static_cast<std::uint16_t>(pad & ~previous_pad_);
    previous_pad_ = pad;

    if (pending_) {
        // Cancelling is handled before the join state is read, so it wins over an answer arriving
        // in the same frame.
        if (screen_.handle_buttons(pressed) == LanLobbyScreen::kLeave) {
            end_join("Join cancelled.");
        } else {
            const gui::GuiHost::LanJoin state = host_.lan_join_state();
            if (state == gui::GuiHost::LanJoin::Joined) return hand_over(*pending_, false);
            // None counts as waiting too, so a join without any reported state runs on until the
            // deadline.
            const bool waiting = state == gui::GuiHost::LanJoin::None || state == gui::GuiHost::LanJoin::Waiting;
            if (!waiting || host_.lan_clock() >= deadline_) {
                std::string text;
                if (state == gui::GuiHost::LanJoin::Refused) {
                    const std::optional<std::string> refusal = host_.lan_refusal_text();
                    text = refusal ? *refusal : text_or("F_TO_JOINGAME", "The host refused the join.");
                } else {
                    text = text_or("F_TO_CONNECT", "Could not connect to the LAN game.");
                }
                end_join(text);
            }
        }
        screen_.screen().advance(kStepSeconds);
        return Outcome::running;
    }

    // One copy of the list serves both the screen and choose, so the selected id is looked up
    // among the rows the player sees.
    const std::vector<gui::GuiHost::LanGame> games = host_.lan_games();
    screen_.update(lan_lobby_entries(games, [this](const std::string& key) { return host_.GetString(key); }));
    Outcome outcome = Outcome::running;
    choose(screen_.handle_buttons(pressed), games, choice, outcome);
    if (outcome != Outcome::running) return outcome;
    screen_.screen().advance(kStepSeconds);
    return Outcome::running;
}

}  // namespace tovik
