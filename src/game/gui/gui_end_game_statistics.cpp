// The end-game statistics screen: the scores table of the finished level
// over the "ENDBACK" background, with the voices that name the best shots
// and the players who never died; Cross or a button of the screen goes on to
// the awards.

#include <array>
#include <string>
#include <vector>

#include "gui_debrief.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Adds a background, debrief voices and a way on to the awards around the shared scores handlers.
// Waking the screen loads the background, clears the marks that stop a voice repeating, runs
// scores_wake and then queues the voices. Input and messages are tested here first, and what is
// left goes to scores_input or scores_message. Both exits meet in show_end_game_awards, which
// removes the background recorded in the screen data before it switches screens.
constexpr std::int32_t kGuiEndGameStatisticsNetworkClients = 4;
constexpr std::int32_t kMarksHit = 29;
constexpr std::int32_t kMarksShot = 30;
constexpr std::int32_t kShotsHit = 27;
constexpr std::int32_t kShotsFired = 28;
constexpr std::int32_t kDeaths = 26;
constexpr std::int32_t kNoDeathsVoice = 5;

// The handles are unsigned; a client without an agent answers -1.
bool has_agent(std::uint32_t agent) {
    // The cast turns 0xFFFFFFFF into -1, so any handle with its top bit set counts as no agent.
    return static_cast<std::int32_t>(agent) >= 0;
}

// A client that never fired has a zero divisor; it gets ratio 0 and so can never be named best.
std::int32_t ratio_or_zero(std::int32_t statistic, std::int32_t divisor) {
    return divisor == 0 ? 0 : statistic_percent(statistic, divisor);
}

}  // namespace

bool GuiRuntime::end_game_statistics_message(Widget& screen, Widget* sender, std::uint16_t id,
                                             std::int32_t p1, std::int32_t p2) {
    if (id == kMsgPressed) {
        show_end_game_awards(screen);
        return true;
    }
    return scores_message(screen, sender, id, p1, p2);
}

bool GuiRuntime::end_game_statistics_input(Widget& screen, const GuiInputEvent& event) {
    // Triangle and Start are swallowed here, so scores_input never sees them on this screen.
    if (pad_pressed(event, kPadTriangle) || pad_pressed(event, kPadStart)) return true;
    if (pad_pressed(event, kPadCross)) {
        show_end_game_awards(screen);
        return true;
    }
    return scores_input(screen, event);
}

void GuiRuntime::end_game_statistics_wake(Widget& screen) {
    GuiEndGameStatisticsData* data = screen.data.end_game_statistics.get();
    Widget& background = widget_factory_by_id(*this, 0);
    Widget* loaded = load_gui_file("ENDBACK", background) ? &background : nullptr;
    if (data) {
        data->background = loaded;
        // Cleared on each wake, so the best-shot voices can be queued again when the screen comes
        // back.
        data->best_announced = {};
    }
    if (loaded) attach_screen(loaded, 0);
    scores_wake(screen);
    queue_statistics_voices(screen);
}

// Two independent passes: best ratios in a network game only, then the players without a death in
// either kind of game.
void GuiRuntime::queue_statistics_voices(Widget& screen) {
    GuiEndGameStatisticsData* data = screen.data.end_game_statistics.get();
    if (network_game && data) {
        // The first client whose ratio beats the best so far; a best ratio
        // must be positive.
        std::array<std::int32_t, 2> best{-1, -1};
        // Index 0 is the ratio of statistics 29 and 30, index 1 that of 27 and 28; the voice names
        // below rely on this order.
        std::array<std::int32_t, 2> best_ratio{0, 0};
        for (std::int32_t i = 0; i < kGuiEndGameStatisticsNetworkClients; ++i) {
            const std::uint32_t agent = host().network_debrief_agent(i);
            if (!has_agent(agent) || host().profile_byte(agent, kDebriefVoicesByte) == 0 ||
                host().profile_byte(agent, kStatisticsVoicesByte) == 0)
                continue;
            const std::int32_t s29 = host().network_debrief_statistic(i, kMarksHit);
            const std::int32_t s30 = host().network_debrief_statistic(i, kMarksShot);
            const std::int32_t s27 = host().network_debrief_statistic(i, kShotsHit);
            const std::int32_t s28 = host().network_debrief_statistic(i, kShotsFired);
            const std::array<std::int32_t, 2> ratios{ratio_or_zero(s29, s30),
                                                     ratio_or_zero(s27, s28)};
            for (std::size_t j = 0; j < 2; ++j) {
                // The strict comparison leaves a tie with the lower client: ratios 40, 55, 55 pick
                // client 1, whose voice ends in "2".
                if (ratios[j] > best_ratio[j]) {
                    best_ratio[j] = ratios[j];
                    best[j] = i;
                }
            }
        }
        for (std::size_t j = 0; j < 2; ++j) {
            // A best of -1 means that no client had a positive ratio, so no voice is queued for
            // it.
            if (data->best_announced[j] != 0 || best[j] < 0) continue;
            data->best_announced[j] = 1;
            queue_debrief_voice(screen, (j == 0 ? "21_3_" : "21_4_") + std::to_string(best[j] + 1),
                                1.0f);
        }
    }

    std::vector<std::int32_t> deathless;
    const std::int32_t clients = network_game ? kGuiEndGameStatisticsNetworkClients : 1;
    for (std::int32_t i = 0; i < clients; ++i) {
        // Outside a network game the single pass uses the current agent and can only add index 0.
        const std::uint32_t agent =
            network_game ? host().network_debrief_agent(i) : host().current_agent();
        if (!has_agent(agent)) continue;
        if (network_game && host().profile_byte(agent, kDebriefVoicesByte) == 0) continue;
        if (host().profile_byte(agent, kStatisticsVoicesByte) == 0) continue;
        const std::int32_t deaths = network_game ? host().network_debrief_statistic(i, kDeaths)
                                                 : host().agent_statistic(0, kDeaths);
        if (deaths == 0) deathless.push_back(i);
    }
    queue_player_voices(*this, screen, deathless, kNoDeathsVoice);
}

void GuiRuntime::show_end_game_awards(Widget& screen) {
    // The background was attached as a screen of its own, so it is destroyed here separately from
    // the statistics screen given to switch_screen.
    if (GuiEndGameStatisticsData* data = screen.data.end_game_statistics.get())
        destroy_widget(data->background);
    Widget* awards = load_screen("GuiEndGameAwards", std::string("AWARDS"));
    switch_screen(&screen, awards);
}

}  // namespace tovik::gui
