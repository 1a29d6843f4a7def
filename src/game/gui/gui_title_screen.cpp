// The front end's title menu: new agent, load agent and options; a card
// check when it first wakes; the load button only while the card holds
// agents; and the idle movie after half a minute without input.

#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Passed to open_popup as the kind and compared in title_message, so that only answers to the card
// alerts are handled there.
constexpr std::int32_t kCardAlert = 1;
constexpr float kIdleSeconds = 30.0f;
constexpr std::int32_t kGuiTitleScreenIdleMovieRequest = 4;

}  // namespace

float GuiRuntime::title_clock_seconds() {
    return gui_div(static_cast<float>(host().clock_ms()), 1000.0f);
}

// Runs once until forced: title_card_checked makes later wakes return at once, while declining an
// alert passes force to check again.
void GuiRuntime::title_card_check(Widget& title, bool force) {
    if (title_card_checked && !force) return;
    title_card_checked = 1;
    host().refresh_card_status();
    // No alert is raised for a card that holds agents, however full it is, nor for one that is
    // present but unformatted.
    if (!host().card_has_agents()) {
        if (!card_present) {
            const std::optional<std::string> heading = host().GetString("MC_ALERT");
            title.popup_id =
                open_popup(4, heading, host().GetString("MC_INITNOCARD"), &title, kCardAlert);
        } else if (card_formatted) {
            const std::int32_t needed =
                host().card_state(host().agent_save_size(host().current_agent()));
            // Exactly enough space passes: with 120 needed, 120 free is accepted and 119 raises
            // the alert.
            if (card_free_kb < needed) {
                std::optional<std::string> text = host().GetString("MC_INITNOSPACE");
                if (!text) throw_gui_runtime_unhosted(0x00288430u, "NULL MC_INITNOSPACE string");
                if (text->size() >= 4) {
                    // The text carries "1000" as a placeholder, and its first occurrence is
                    // replaced by the needed size. With 120 needed, "1000 KB" becomes "120 KB"; a
                    // text without it is shown unchanged.
                    const std::size_t at = text->find("1000");
                    if (at != std::string::npos) text->replace(at, 4, std::to_string(needed));
                }
                const std::optional<std::string> heading = host().GetString("MC_ALERT");
                title.popup_id = open_popup(4, heading, text, &title, kCardAlert);
            }
        }
    }
    agent_card_id = card_id;
}

void GuiRuntime::title_wake(Widget& title) {
    wake_widget(title);
    host().profile_select(host().current_agent());
    host().play_music(0);
    title_card_check(title, false);
}

bool GuiRuntime::title_input(Widget& title, const GuiInputEvent&) {
    // Restarts the idle count that title_update measures; messages do the same.
    title.screen_time = title_clock_seconds();
    return false;
}

bool GuiRuntime::title_message(Widget& title, Widget* sender, std::uint16_t id, std::int32_t kind) {
    title.screen_time = title_clock_seconds();
    switch (id) {
        case kMsgPressed: {
            if (!sender) throw_gui_runtime_unhosted(0x00287E00u, "activation without a sender");
            Widget* next = nullptr;
            if (sender->name == "newagent") {
                // Read once before loading, so that the wait and its popup are ended exactly when
                // they were begun, even if load_screen changes character_data_ready.
                const bool loading = character_data_ready == 0;
                std::int32_t wait_popup = -1;
                if (loading) {
                    host().wait_begin();
                    wait_popup =
                        open_popup(0, std::string(), host().GetString("LoadCharData"), nullptr, 0);
                }
                next = load_screen("GuiAgentCreate", "AGENTNEW");
                if (loading) {
                    close_popup(wait_popup);
                    host().wait_end();
                }
            } else if (sender->name == "loadagent") {
                next = load_screen("GuiAgentLoad", "AGENTOPN");
            } else if (sender->name == "options") {
                next = load_screen("GuiGameOptions", "GAMEOPT");
            }
            if (next) {
                // The title goes only once its successor has loaded; a failed load leaves it in
                // place. After this call title must not be touched.
                destroy_widget(&title);
                activate_screen(next, 0);
            }
            return true;
        }
        case kMsgPopupAnswered:
            if (kind != kCardAlert) return false;
            card_expected = 0;  // play goes on without a card
            return true;
        case kMsgPopupDeclined:
            if (kind != kCardAlert) return false;
            // The old popup is closed before the new check, which may open another one and
            // overwrite popup_id.
            close_popup(title.popup_id);
            title_card_check(title, true);
            return true;
        default:
            return default_widget_message(title, sender, id);
    }
}

void GuiRuntime::title_update(Widget& title, float frames) {
    if (Widget* load = find_widget(&title, "loadagent")) {
        if (host().card_has_agents()) {
            load->flags |= kWidgetEnabled;
        } else {
            // The focus moves on before the button is disabled, so it does not stay on a button
            // that cannot be used.
            if (canvas.focus == load)
                set_focus(next_focusable(load->container ? *load->container : title, load, true));
            load->flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
        }
    }
    card_expected = card_present;
    if (title.screen_flag) {
        const float now = title_clock_seconds();
        // While another screen lies on top, the idle start is dragged along with the clock, so the
        // full wait begins again once the title is last in the canvas.
        if (canvas.children.empty() || canvas.children.back() != &title) {
            // With screen_time at 10.0 the movie is requested once the clock passes 40.0; at
            // exactly 40.0 it is not.
            title.screen_time = now;
        } else if (idle_movies_allowed && gui_sub(now, title.screen_time) > kIdleSeconds) {
            movie_pending = 1;
            movie_name = "IDLE";
            // The current request is saved before it is overwritten.
            previous_flow_request = flow_request;
            flow_request = kGuiTitleScreenIdleMovieRequest;
        }
    }
    update_children(title, frames);
}

}  // namespace tovik::gui
