// The objectives pages: the in-level GuiObjectives screen and the debrief's
// first screen, GuiEndGameObjectives, with their four objective lists on two
// pages, the mission time and the par time; the start menu shares their
// record and steps. Also the debrief voice queue the end-game screens play.

#include <bit>
#include <cstdio>
#include <string>

#include "gui_objectives.h"

#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr Colour kOpenListColour{0.37647060f, 0.49411765f, 0.51764710f, 1.0f};
constexpr Colour kOtherListColour{0.8f, 0.8f, 0.8f, 1.0f};
constexpr Colour kSucceededTime{0.16470589f, 0.87843140f, 0.0f, 1.0f};
constexpr Colour kFailedTime{0.87843140f, 0.16470589f, 0.16470589f, 1.0f};
constexpr std::int32_t kOnGainFocusClip = 0x004bbc58;
constexpr std::uint32_t kLayoutSite = 0x00368844u;
constexpr std::uint32_t kVoiceSite = 0x00460adcu;
// Offsets into the agent's profile. The time is a word holding the bits of a float number of
// seconds, and the success mark is a single byte, nonzero when the level was won.
constexpr std::int32_t kLevelTimeOffset = 212;
constexpr std::int32_t kLevelSucceededOffset = 2929;

// Lets a lookup by name count as failed when the widget found is of another type, so that callers
// test for null alone before using type-specific data.
Widget* gui_objectives_of_type(Widget* widget, std::uint8_t type) {
    return widget && widget->type == type ? widget : nullptr;
}

// The rows that fit a list's height: the float quotient as an unsigned
// count, a quotient of 2^31 or more converted less 2^31 with bit 31 set.
std::uint32_t rows_fitting(const Widget& list, std::int32_t row_height) {
    // A quotient of 2147483904, for example, is converted as 256 and gets bit 31 back as
    // 0x80000100, which a signed conversion could not hold.
    const float quotient = gui_div(list.rect[3], static_cast<float>(row_height));
    if (quotient >= 2147483648.0f)
        return static_cast<std::uint32_t>(gui_cvt_w_s(gui_sub(quotient, 2147483648.0f), 0)) |
               0x80000000u;
    return static_cast<std::uint32_t>(gui_cvt_w_s(quotient, 0));
}

}  // namespace

// Minutes are not split into hours and may take more than two digits: 125 gives "02:05", 3725
// gives "62:05" and 6000 gives "100:00".
std::string format_mission_time(std::int32_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
    return text;
}

namespace {

// A text assigned straight into the widget, then laid out again.
void show_text(GuiRuntime& runtime, Widget& widget, const std::string& text) {
    widget.text = text;
    runtime.text_box_wake(widget);
}

}  // namespace

// ------------------------------------------------------------- activation

void GuiRuntime::objectives_activate(Widget& screen) {
    // Looks up the page's named widgets once and keeps the pointers in the start-menu record,
    // where the later steps find them. A screen may lack some of them; those stay null and the
    // parts that use them are mostly skipped.
    activate_widget(screen);
    GuiStartMenuData* data = screen.data.start_menu.get();
    if (!data) return;
    data->parameters_group = find_widget(&screen, "current_parameters_grp");
    data->complete_group = find_widget(&screen, "complete_failed_grp");
    // Cleared first so that no pointer from an earlier activation survives. The buttons are looked
    // up only when there is a second page to switch to.
    data->page_buttons = {};
    if (data->complete_group) {
        data->page_buttons[0] = gui_objectives_of_type(find_widget(&screen, "01"), 2);
        data->page_buttons[1] = gui_objectives_of_type(find_widget(&screen, "02"), 2);
        for (Widget* button : data->page_buttons) set_widget_flag(button, kWidgetFocusable, false);
    }
    data->failed_label = find_widget(&screen, "label_failed_obj");
    for (std::size_t k = 0; k < 4; ++k) {
        Widget* list =
            gui_objectives_of_type(find_widget(&screen, "objective_list" + std::to_string(k)), 8);
        data->objective_lists[k] = list;
        if (!list || !list->data.text_list) continue;
        GuiTextListWidgetData& rows = *list->data.text_list;
        const std::int32_t font = host().font_handle("callout");
        rows.font = static_cast<std::uint32_t>(font);
        // With a font the rows are asked to be its line height plus 4. A font handle of 0 leaves
        // the list's own row height in force.
        if (font != 0) list_set_row_height(*list, host().font_line_height(font) + 4);
        // The height is lowered directly here, with or without a font, so the count of visible
        // rows has to be worked out again from the new value.
        rows.row_height -= 3;
        rows.visible_rows = rows_fitting(*list, rows.row_height);
        // List 0 is the one the player moves through, so it alone gets a cursor bar and its own
        // colour. The bar stays hidden until show_objectives_page decides whether there is a row
        // to mark.
        if (k == 0) {
            Widget* bar = find_widget(&screen, "select_config_select");
            set_widget_flag(bar, kWidgetShown, false);
            rows.cursor = bar;
            rows.colour = kOpenListColour;
        } else {
            rows.colour = kOtherListColour;
        }
        // No list can take the focus yet; show_objectives_page later allows it for list 0 only.
        set_widget_flag(list, kWidgetFocusable, false);
    }
    // The failed list's original place and height are kept because fill_objective_lists moves and
    // resizes it. Each refill starts from these values, so shifts do not add up. The label is kept
    // as an offset: at 280 beside a list at 300 it is -20.
    if (Widget* failed = data->objective_lists[3]) {
        data->failed_list_y = gui_cvt_w_s(failed->rect[1], 0);
        data->failed_list_height = gui_cvt_w_s(failed->rect[3], 0);
        if (data->failed_label)
            data->failed_label_offset = gui_cvt_w_s(
                gui_sub(data->failed_label->rect[1], static_cast<float>(data->failed_list_y)), 0);
    }
    data->value_time = find_widget(&screen, "value_time");
    data->label_time = find_widget(&screen, "label_time");
    // A negative par time means there is none and shows as dashes, while 0 shows as "00:00".
    if (Widget* par = find_widget(&screen, "value_par")) {
        const std::int32_t seconds = host().mission_par_time();
        show_text(*this, *par, seconds < 0 ? "--:--" : format_mission_time(seconds));
    }
    if (Widget* label = find_widget(&screen, "label_par")) {
        // Without the text the label keeps what it has. The option is written to the widget and
        // also to its layout if one exists, so that the two agree.
        if (const auto text = host().GetString(network_game ? "ParTeam" : "ParSolo")) {
            set_text(*label, *text, false);
            label->text_option_a = 1;
            if (label->layout) label->layout->option_a = 1;
        }
    }
}

// ------------------------------------------------------------------ lists

void GuiRuntime::fill_objective_lists(Widget& screen) {
    // Rebuilds the lists from the host's records, on waking and again on every update, so it must
    // keep the player's selection across a refill. Without an objective manager the lists stay as
    // they are.
    GuiStartMenuData* data = screen.data.start_menu.get();
    if (!data || !host().has_objective_manager()) return;
    if (Widget* completed = gui_objectives_of_type(find_widget(&screen, "value_completed"), 1)) {
        // The counter, such as "3 / 7", always passes 1 as the last argument, whereas list 2 below
        // passes completed_all_types. The number therefore need not match the rows listed.
        const std::size_t done = host().objective_records(2, 20, 1).size();
        char text[64];
        std::snprintf(text, sizeof text, "%d / %d", static_cast<int>(done),
                      static_cast<int>(host().objective_total()));
        show_text(*this, *completed, text);
    }
    // Taken before the lists are emptied, because the report from clearing list 0 reaches
    // objectives_message and overwrites the field.
    const std::int32_t selected = data->selected_objective;
    for (std::int32_t k = 0; k < 4; ++k) {
        Widget* list = data->objective_lists[static_cast<std::size_t>(k)];
        if (!list) continue;
        const std::vector<ObjectiveRecord> records =
            host().objective_records(k, 32, k == 2 ? data->completed_all_types : 0);
        list_clear(*list);
        // Records without a text are left out, so a row's index need not be its record's index.
        // The record's id is stored as the row's value, and the selection is found again through
        // that.
        for (const ObjectiveRecord& record : records)
            if (!record.text_key.empty()) list_add_row(*list, record.text_key, record.id, 0);
    }
    if (Widget* open = data->objective_lists[0]; open && selected != -1) {
        const auto& rows = open->data.text_list->entries;
        for (std::size_t row = 0; row < rows.size(); ++row) {
            // An objective that has left list 0 matches no row, and the selection is then not
            // restored.
            if (rows[row].value != selected) continue;
            list_select(*open, 0, static_cast<std::uint32_t>(row));
            // Emptying the list reported "nothing selected"; when the row
            // is selected already no new report comes, so the remembered
            // objective is put back here or the next refill would lose it.
            data->selected_objective = selected;
            break;
        }
    }
    if (Widget* failed = data->objective_lists[3]) {
        GuiTextListWidgetData& rows = *failed->data.text_list;
        const auto count = static_cast<std::int32_t>(rows.entries.size());
        const std::int32_t fit =
            gui_cvt_w_s(gui_div(failed->rect[3], static_cast<float>(rows.row_height)), 0);
        // Take a list at 300 with height 100 and rows of 20. Seven rows need 140 where 5 fit, so
        // it moves to 340 with height 140. The next refill finds that 7 fit and leaves it alone.
        // Down to three rows, the need of 60 is below 100 and the list returns to 300 and 100.
        if (fit != count) {
            const std::int32_t need = count * rows.row_height;
            float y = static_cast<float>(data->failed_list_y);
            float height = static_cast<float>(data->failed_list_height);
            if (need >= data->failed_list_height) {
                y = static_cast<float>(data->failed_list_y + need - data->failed_list_height);
                height = static_cast<float>(need);
            }
            failed->rect[3] = height;
            move_widget(*failed, failed->rect[0], y);
            // The label follows by its stored offset from the list's position, so the list has to
            // be moved first.
            if (Widget* label = data->failed_label)
                move_widget(
                    *label, label->rect[0],
                    gui_add(failed->rect[1], static_cast<float>(data->failed_label_offset)));
        }
        list_set_view(*failed, 1, static_cast<std::uint32_t>(count));
    }
}

// ------------------------------------------------------------------- time

void GuiRuntime::show_objective_time(Widget& screen) {
    // With a live clock the running mission time is shown and the colours stay as they are.
    // Otherwise the time comes from the current agent's profile and is coloured by success or
    // failure.
    GuiStartMenuData* data = screen.data.start_menu.get();
    if (!data || !data->value_time) return;
    Widget& time = *data->value_time;
    if (data->live_clock) {
        show_text(*this, time, format_mission_time(gui_cvt_w_s(host().mission_clock(), 0)));
        return;
    }
    const std::uint32_t agent = host().current_agent();
    // The word is reinterpreted as a float, not converted as an integer: 0x42F00000 is 120.0 and
    // shows as "02:00".
    const std::int32_t seconds = gui_cvt_w_s(
        std::bit_cast<float>(host().profile_word(agent, kLevelTimeOffset)), kLayoutSite);
    const bool succeeded = host().profile_byte(agent, kLevelSucceededOffset) != 0;
    const Colour& colour = succeeded ? kSucceededTime : kFailedTime;
    set_text_colour(time, colour);
    // Only the recorded time needs the label, since both are coloured alike; the live clock has
    // already returned by now.
    if (!data->label_time)
        throw_gui_runtime_unhosted(
            kLayoutSite, "GuiEndGameObjectives without \"label_time\" (0041c070 on a null +74)");
    set_text_colour(*data->label_time, colour);
    show_text(*this, time, format_mission_time(seconds));
}

// ------------------------------------------------------------------ pages

void GuiRuntime::show_objectives_page(Widget& screen, std::int32_t page, bool keep_list_passive) {
    // Page 0 is the parameters group and page 1 the completed and failed group. If the wanted
    // group is absent nothing changes, so the remembered page stays the one on display.
    GuiStartMenuData* data = screen.data.start_menu.get();
    if (!data) return;
    if (!(page == 0 ? data->parameters_group : data->complete_group)) return;
    // The button of the page shown is sent message 6 with the focus clip and the other one message
    // 11. A screen without page buttons skips both.
    const auto tab = [&](Widget* button, bool on) {
        if (!button) return;
        if (on)
            send_message(&screen, button, 6, kOnGainFocusClip, 0);
        else
            send_message(&screen, button, 11, 0, 0);
    };
    set_widget_flag(data->parameters_group, kWidgetShown | kWidgetEnabled, page == 0);
    tab(data->page_buttons[0], page == 0);
    set_widget_flag(data->complete_group, kWidgetShown | kWidgetEnabled, page == 1);
    tab(data->page_buttons[1], page == 1);
    Widget* open = data->objective_lists[0];
    if (open && open->data.text_list && open->data.text_list->cursor) {
        Widget* bar = open->data.text_list->cursor;
        // A passive list is put back on its first row and cannot take the focus. Otherwise it is
        // made focusable before it is given the focus, and the bar shows only if there are rows to
        // mark.
        if (keep_list_passive) {
            list_select(*open, 0, 0);
            set_widget_flag(open, kWidgetFocusable, false);
            set_widget_flag(bar, kWidgetShown, false);
        } else {
            set_widget_flag(open, kWidgetFocusable, true);
            set_focus(open);
            set_widget_flag(bar, kWidgetShown, !open->data.text_list->entries.empty());
        }
    }
    // Runs after the list has taken the focus, because on page 1 the button must take it over.
    // Back on page 0 the button is made unfocusable again and the list keeps the focus.
    if (data->completed_all_types == 0 && data->page_buttons[1]) {
        Widget* button = data->page_buttons[1];
        set_widget_flag(button, kWidgetFocusable, page == 1);
        if (page == 1) set_focus(button);
    }
    data->page = page;
}

// ------------------------------------------------------- the handlers

void GuiRuntime::objectives_wake(Widget& screen) {
    // The page is shown last because its cursor bar depends on the rows just filled in. A screen
    // without the second group starts with its list passive.
    wake_widget(screen);
    GuiStartMenuData* data = screen.data.start_menu.get();
    if (!data) return;
    show_objective_time(screen);
    fill_objective_lists(screen);
    show_objectives_page(screen, 0, data->complete_group == nullptr);
}

void GuiRuntime::objectives_update(Widget& screen, float frames) {
    // The lists are refilled on every update, after the children have had their step, so changes
    // in the mission appear without a new wake.
    update_children(screen, frames);
    fill_objective_lists(screen);
    show_objective_time(screen);
}

bool GuiRuntime::objectives_message(Widget& screen, Widget* sender, std::uint16_t id,
                                    std::int32_t a, std::int32_t b) {
    // Answers the reports of list 0, where b is the row, and passes what it does not handle to the
    // default.
    GuiStartMenuData* data = screen.data.start_menu.get();
    Widget* open = data ? data->objective_lists[0] : nullptr;
    // A sound message with a equal to 1 from a sender other than list 0 is swallowed here and
    // never reaches the default handling.
    if (id == kMsgPlaySound && a == 1 && sender != open) return true;
    if (open && sender == open) {
        const auto& rows = open->data.text_list->entries;
        // A row outside the list, a negative one included, reads as -1. Entering it clears the
        // remembered objective, while choosing it does nothing.
        const std::int32_t objective = b >= 0 && static_cast<std::size_t>(b) < rows.size()
                                           ? rows[static_cast<std::size_t>(b)].value
                                           : -1;
        if (id == kMsgCellEntered) {
            data->selected_objective = objective;
            return true;
        }
        if (id == kMsgCellChosen) {
            if (objective != -1) host().objective_select(objective);
            return true;
        }
    }
    return default_widget_message(screen, sender, id);
}

bool GuiRuntime::objectives_input(Widget& screen, const GuiInputEvent& event) {
    GuiStartMenuData* data = screen.data.start_menu.get();
    // Returning false leaves the event to others. Without a record there is no page to act on.
    if (!data || event.kind != 1 || event.port != 0 || event.released != 0) return false;
    switch (event.code) {
        case kPadRight:
            // Right is taken even when there is no page to turn to, and so is Left below. The
            // sound is sent only after a real change, on behalf of the button of the page just
            // opened.
            if (data->page == 0 && data->complete_group) {
                show_objectives_page(screen, 1, false);
                send_message(data->page_buttons[1], &canvas, kMsgPlaySound, 0, 0);
            }
            return true;
        case kPadLeft:
            if (data->page == 1 && data->parameters_group) {
                show_objectives_page(screen, 0, false);
                send_message(data->page_buttons[0], &canvas, kMsgPlaySound, 0, 0);
            }
            return true;
        case kPadTriangle:
            return_to_menu(screen);
            return true;
        case kPadStart:
            if (!hud_present)
                throw_gui_runtime_unhosted(0x00368518u, "start press without the HUD (*004ffc2c)");
            // With no menu open, Start is left unhandled and the page stays.
            if (!menu_open) return false;
            close_page(screen);
            return true;
        case kPadUp:
        case kPadDown:
            // Up and Down are taken only while a page button has the focus; otherwise they go on
            // unhandled. The focus is tested for null first, since a missing button is null too
            // and would match an empty focus.
            return canvas.focus &&
                   (canvas.focus == data->page_buttons[0] || canvas.focus == data->page_buttons[1]);
        default:
            return false;
    }
}

void GuiRuntime::end_game_objectives_wake(Widget& screen) {
    // The shared wake runs first, and the voices are queued on top of it. Outside a network game
    // the player is index 0.
    objectives_wake(screen);
    const std::uint32_t agent = host().current_agent();
    const std::int32_t player = network_game ? host().network_debrief_local_index() : 0;
    const std::int32_t kills =
        network_game ? host().network_debrief_statistic(player, 25) : host().agent_statistic(0, 25);
    // Player 0 gives "21_13_1", 7 characters long. An index of 9 would give "21_13_10", which
    // queue_debrief_voice refuses at 8.
    queue_debrief_voice(screen, "21_13_" + std::to_string(player + 1), 1.0f);
    // With no kills the entry is muted rather than left out, so it keeps its turn and its delay.
    // The last entry is the one just queued, because the queue grows under the same condition that
    // is tested here.
    if (kills < 1 && screen.data.end_game) screen.data.end_game->voices.back().silent = 1;
    Widget* missed = find_widget(&screen, "label_objectives_missed");
    if (host().profile_byte(agent, kLevelSucceededOffset) != 0) {
        set_widget_flag(missed, kWidgetShown, false);
        const float recorded = std::bit_cast<float>(host().profile_word(agent, kLevelTimeOffset));
        // Matching the par time exactly counts as meeting it: 120 seconds against a par of 120
        // queues the voice, 121 does not.
        if (host().mission_par_time() >= gui_cvt_w_s(recorded, kLayoutSite))
            queue_debrief_voice(screen, "21_10_1", 1.0f);
    } else {
        set_widget_flag(missed, kWidgetShown, true);
    }
}

bool GuiRuntime::end_game_objectives_input(Widget& screen, const GuiInputEvent& event) {
    if (pad_pressed(event, kPadCross)) {
        // The screen is gone from here on, so the branch must return without passing it to the
        // shared handler.
        destroy_widget(&screen);
        if (Widget* statistics = load_screen("GuiEndGameStatistics",
                                             std::string(network_game ? "SCORES" : "SCOREONE")))
            activate_screen(statistics, 1);
        return true;
    }
    // Taken without any effect, because the shared handler would return to the menu.
    if (pad_pressed(event, kPadTriangle)) return true;
    return objectives_input(screen, event);
}

// ---------------------------------------------------------- debrief voices

void GuiRuntime::queue_debrief_voice(Widget& screen, const std::string& name, float seconds) {
    // The length is checked even when the screen has no end-game data and nothing would be queued.
    if (name.size() >= 8)
        throw_gui_runtime_unhosted(kVoiceSite,
                                   "a debrief voice name of 8 or more characters ('" + name + "')");
    GuiEndGameData* data = screen.data.end_game.get();
    if (!data) return;
    // The delay is kept in ticks, 30 to the second, so 1.0 becomes 30. It is the wait after this
    // entry, before the next may start.
    data->voices.push_back(DebriefVoice{name, gui_cvt_w_s(gui_mul(30.0f, seconds), kVoiceSite), 0});
}

void GuiRuntime::step_debrief_voices(Widget& screen, float ticks) {
    // Starts at most one voice per call, and stops for good once the index has passed the end of
    // the queue.
    GuiEndGameData* data = screen.data.end_game.get();
    if (!data || data->next_voice < 0 ||
        static_cast<std::size_t>(data->next_voice) >= data->voices.size())
        return;
    // While the previous voice still plays, the countdown does not run, so the delay is a pause
    // after its end. A muted entry was never started and is not asked about.
    if (data->next_voice > 0) {
        const DebriefVoice& previous = data->voices[static_cast<std::size_t>(data->next_voice - 1)];
        if (!previous.silent && host().is_quip_playing(previous.name)) return;
    }
    data->countdown = gui_sub(data->countdown, ticks);
    // The countdown must fall below 0, not just reach it: from 30 with one tick per call, the next
    // entry starts on the 31st call.
    if (!(data->countdown < 0.0f)) return;
    const DebriefVoice entry = data->voices[static_cast<std::size_t>(data->next_voice++)];
    // This call names the voice started before, so it has to come before the two fields take the
    // new entry. A muted entry leaves them as they were.
    host().radio_log_sound(0, data->voice_kind, data->voice_name, 0);
    if (!entry.silent) {
        if (entry.name.size() >= 16)
            throw_gui_runtime_unhosted(
                0x001ca0c4u,
                "a debrief voice name of 16 or more characters ('" + entry.name + "')");
        data->voice_kind = 4;
        data->voice_name = entry.name;
        host().radio_log_sound(2, 4, data->voice_name, 0);
    }
    // Set for muted entries as well, so the next voice keeps its distance either way.
    data->countdown = static_cast<float>(entry.delay);
}

}  // namespace tovik::gui
