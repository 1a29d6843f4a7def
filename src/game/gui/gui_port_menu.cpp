// The port's own menu (PortGuiMenu) with its two pages: the cheats page,
// whose rows the host supplies, and the settings page, which shows the
// launcher's settings page object. In a level the menu behaves as the start
// menu does; in the front end it opens over the screens and freezes them.

#include <algorithm>
#include <string>

#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::int16_t kPortMenuLayer = 100;
constexpr std::int32_t kSettingsRows = 9;

bool is_port_screen(const Widget* widget) {
    return widget->type == 30 || widget->type == 42 || widget->type == 63;
}

}  // namespace

// Nothing is changed until the menu has loaded, so each false return leaves the screens and the
// flags as they were. In a level it also refuses while another menu or the map is open.
bool GuiRuntime::open_port_menu() {
    if (port_menu_open) return false;
    if (!host().port_menu_available()) return false;
    if (in_game && (menu_open || map_open)) return false;
    Widget* menu = load_screen("PortGuiMenu", std::string("PORTMENU"));
    if (!menu) return false;
    port_menu_hidden.clear();
    // The list is copied before the menu is activated, so it holds the screens underneath and not
    // the menu itself.
    if (!in_game) port_menu_hidden = canvas.children;
    port_menu_open = 1;
    port_menu_entry = 7;
    std::int16_t layer = kPortMenuLayer;
    if (in_game) {
        host().world_fader(1, 100);
        if (!screen_active()) host().pad_reset();
        if (Widget* backdrop = load_screen("GuiStartMenuBackdrop", std::string("GAMEBACK"))) {
            activate_screen(backdrop, -1);
            // This records that the backdrop was opened here. close_port_menu looks for one to
            // destroy only when it is set.
            port_menu_backdrop = 1;
        }
        // In a level the menu also counts as the open menu, which makes a second call refuse, and
        // close_port_menu clears the flag again.
        menu_open = 1;
        layer = 0;
    }
    activate_screen(menu, layer);
    return true;
}

void GuiRuntime::close_port_menu() {
    if (!port_menu_open) return;
    // The screens are gathered first because destroying one may change canvas.children, which
    // would upset a loop running over it.
    std::vector<Widget*> closing;
    for (Widget* screen : canvas.children)
        if (is_port_screen(screen)) closing.push_back(screen);
    for (Widget* screen : closing) {
        // Type 42 is the settings page. Its page object belongs to the host and outlives the
        // widget, so it is told to leave before the widget goes.
        if (screen->type == 42)
            if (PortSettingsScreen* page = host().port_settings_page()) page->leave();
        destroy_widget(screen);
    }
    port_menu_open = 0;
    port_menu_hidden.clear();
    if (in_game) {
        if (port_menu_backdrop)
            if (Widget* backdrop = find_open_screen("GuiStartMenuBackdrop"))
                destroy_widget(backdrop);
        host().pad_reset();
        menu_open = 0;
        if (world_faded) host().world_fader(0);
    }
    port_menu_backdrop = 0;
}

void GuiRuntime::port_menu_activate(Widget& menu) {
    activate_widget(menu);
    GuiStartMenuData* data = menu.data.start_menu.get();
    if (!data) return;
    data->button_group = find_widget(&menu, "ingame_button_grp");
    if (data->button_group) {
        for (Widget* child : data->button_group->children) {
            // The names count from one and the entries from zero, so "08" is entry 7 and "09" is
            // entry 8. The index is also stored as the button's value, and port_menu_select
            // expects those same numbers.
            if (child->name == "08") {
                data->entries[7] = child;
                child->value = 7;
            } else if (child->name == "09") {
                data->entries[8] = child;
                child->value = 8;
            }
        }
    }
    data->paused_label = find_widget(&menu, "label_paused");
    data->selected_entry = 7;
}

// Replaces the menu with the page of the chosen entry. An entry other than 7 or 8, a page the host
// does not offer and a failed load all return before the menu is destroyed, so it stays open.
void GuiRuntime::port_menu_select(Widget& menu, std::int32_t entry) {
    Widget* page = nullptr;
    if (entry == 7) {
        if (!host().port_cheats_available()) return;
        page = load_screen("PortGuiCheats", std::string("PORTCHEATS"));
    } else if (entry == 8) {
        if (!host().port_settings_page()) return;
        page = load_screen("PortGuiSettings", std::string("PORTSETTINGS"));
    }
    if (!page) return;
    page->value = entry;
    page->flags |= kWidgetFocusable;
    port_menu_entry = entry;
    // The layer is read before the menu is destroyed, because the page takes over the menu's
    // place: 0 in a level and 100 in the front end.
    const std::int16_t layer = menu.layer;
    destroy_widget(&menu);
    activate_screen(page, layer);
}

// ------------------------------------------------------------ cheats page

namespace {

// A row's label of the port's pages keeps to one line: the rows stand 27
// or 30 units apart, so a label broken after a word (as the template's
// width would break "INFINITE HEALTH") runs into the rows beside it.
void single_line_label(Widget* label) {
    if (label == nullptr) return;
    label->text_option_a = 1;
    if (label->layout) label->layout->option_a = 1;
}

}  // namespace

void GuiRuntime::cheats_activate(Widget& page) {
    activate_widget(page);
    PortGuiCheatsData* data = page.data.port_cheats.get();
    if (!data) return;
    // The list is emptied first, so activating the page again does not add the rows twice.
    data->values.clear();
    const std::int32_t rows = host().port_cheat_row_count();
    for (std::int32_t i = 0; i < rows; ++i) {
        Widget* value = find_widget(&page, "pc_value" + std::to_string(i));
        // Each row the host reports needs its button. Stopping here keeps values[i] in step with
        // host row i, which cheats_refresh relies on. A missing label is tolerated.
        if (!value || value->type != 2)
            throw std::runtime_error("port cheats: PORTCHEATS has no button pc_value" +
                                     std::to_string(i));
        data->values.push_back(value);
        single_line_label(find_widget(&page, "pc_label" + std::to_string(i)));
    }
    data->on_text = host().GetString("MB_On");
    data->off_text = host().GetString("MB_Off");
}

void GuiRuntime::cheats_refresh(Widget& page) {
    PortGuiCheatsData* data = page.data.port_cheats.get();
    if (!data) return;
    for (std::size_t i = 0; i < data->values.size(); ++i) {
        Widget& value = *data->values[i];
        const auto row = static_cast<std::int32_t>(i);
        // An action row has no on or off state to show, so its text is left empty.
        if (host().port_cheat_row_is_action(row))
            value.text.clear();
        else
            value.text =
                (host().port_cheat_row_state(row) ? data->on_text : data->off_text).value_or("");
        // The text was written directly into the widget, so it has to be committed for the change
        // to take effect.
        commit_text(value);
    }
}

// ---------------------------------------------------------- settings page

void GuiRuntime::settings_activate(Widget& page) {
    activate_widget(page);
    PortGuiSettingsData* data = page.data.port_settings.get();
    if (!data) return;
    data->labels.clear();
    data->values.clear();
    data->backgrounds.clear();
    for (std::int32_t i = 0; i < kSettingsRows; ++i) {
        const std::string row = std::to_string(i);
        Widget* value = find_widget(&page, "ps_value" + row);
        if (!value || value->type != 2)
            throw std::runtime_error("port settings: PORTSETTINGS has no button ps_value" + row);
        // The three lists grow together, one entry per row, so index i means the same row in each.
        // A missing label or background is kept as null and not skipped, since skipping it would
        // shift the rows after it.
        data->values.push_back(value);
        data->labels.push_back(find_widget(&page, "ps_label" + row));
        single_line_label(data->labels.back());
        data->backgrounds.push_back(find_widget(&page, "ps_background" + row));
    }
    data->title_label = find_widget(&page, "ps_title");
}

void GuiRuntime::settings_refresh(Widget& page) {
    PortGuiSettingsData* data = page.data.port_settings.get();
    PortSettingsScreen* settings = host().port_settings_page();
    if (!data || !settings) return;
    if (Widget* title = data->title_label) {
        title->text = settings->page_title();
        commit_text(*title);
    }
    Widget* first_shown = nullptr;
    bool move_focus = false;
    for (std::size_t i = 0; i < data->values.size(); ++i) {
        const auto row = static_cast<std::int32_t>(i);
        Widget* label = data->labels[i];
        Widget* value = data->values[i];
        Widget* background = data->backgrounds[i];
        const std::string text = settings->row_label(row);
        // An empty label marks a row that the current page does not use, and all three of its
        // widgets are hidden. A page with four labels thus shows rows 0 to 3 and hides 4 to 8.
        const bool shown = !text.empty();
        set_widget_flag(label, kWidgetShown, shown);
        set_widget_flag(value, kWidgetShown, shown);
        set_widget_flag(background, kWidgetShown, shown);
        if (shown) {
            if (label) {
                label->text = text;
                commit_text(*label);
            }
            value->text = settings->value_text(row);
            commit_text(*value);
            if (!first_shown) first_shown = value;
        } else if (canvas.focus == value) {
            // The move waits until the loop is done, because the rows are still being shown and
            // hidden. If the focus was on row 6 and that row vanishes, it goes to the first row
            // shown. With no row shown it stays where it is.
            move_focus = true;
        }
    }
    if (move_focus && first_shown) set_focus(first_shown);
    data->revision = settings->revision();
    data->refreshed = 1;
}

bool GuiRuntime::settings_input(Widget& page, const GuiInputEvent& event) {
    PortSettingsScreen* settings = host().port_settings_page();
    if (pad_pressed(event, kPadTriangle)) {
        send_message(&page, &canvas, kMsgPlaySound, 4, 0);
        // back() is asked first: true means that the page object has moved back by itself and the
        // same widgets just need new texts. Otherwise the screen is left.
        if (settings && settings->back())
            settings_refresh(page);
        else
            settings_leave(page);
        return true;
    }
    // Start closes everything at once, but not when the page was opened from the game options,
    // where port_menu_open is not set.
    if (pad_pressed(event, kPadStart) && (in_game || port_menu_open)) {
        if (settings) settings->leave();
        close_page(page);
        return true;
    }
    if (!settings) return false;
    PortGuiSettingsData* data = page.data.port_settings.get();
    if (!data || event.kind != 1 || event.port != 0 || event.released != 0) return false;
    const auto found = std::find(data->values.begin(), data->values.end(), canvas.focus);
    // `row` is -1 when the focus is on none of the value buttons. Left and Right then do nothing,
    // while L1 and R1 still act and pass the -1 on to activate_row.
    const std::int32_t row = canvas.focus && found != data->values.end()
                                 ? static_cast<std::int32_t>(found - data->values.begin())
                                 : -1;
    std::int32_t action = -1;
    if (event.code == kPadLeft && row >= 0)
        action = 0;
    else if (event.code == kPadRight && row >= 0)
        action = 1;
    else if (event.code == kPadL1)
        action = 3;
    else if (event.code == kPadR1)
        action = 4;
    if (action < 0) return false;
    if (settings->activate_row(row, action)) send_message(&page, &canvas, kMsgPlaySound, 0, 0);
    // The texts are refreshed even when activate_row returned false, and the input counts as
    // handled either way. The sound is the one thing that depends on the result.
    settings_refresh(page);
    return true;
}

// The page has two ways back: to the port's menu if it came from there, or to a freshly loaded
// game options screen with the focus on the widget that had it before.
void GuiRuntime::settings_leave(Widget& page) {
    if (PortSettingsScreen* settings = host().port_settings_page()) settings->leave();
    if (in_game || port_menu_open) {
        return_to_menu(page);
        return;
    }
    std::string return_focus;
    // The name is copied out because the page, which owns it, is destroyed below.
    if (page.data.port_settings) return_focus = page.data.port_settings->return_focus;
    Widget* options = load_screen("GuiGameOptions", std::string("GAMEOPT"));
    destroy_widget(&page);
    if (!options) return;
    activate_screen(options, 0);
    GuiGameOptionsData* data = options->data.game_options.get();
    if (!data || return_focus.empty()) return;
    Widget* target = find_widget(options, return_focus);
    if (!target) return;
    // The walk goes up from the target until it meets one of the tab groups, since the target may
    // sit several levels inside its group. Its position in the list is the tab to show. If no
    // parent is a group, the options keep the focus they opened with.
    for (Widget* up = target->parent; up; up = up->parent) {
        const auto group = std::find(data->groups.begin(), data->groups.end(), up);
        if (group == data->groups.end()) continue;
        game_options_show_tab(*options, static_cast<std::int32_t>(group - data->groups.begin()));
        game_options_enter_group(*options);
        // The focus is set after the tab is shown and the group entered, so neither step can
        // override it.
        set_focus(target);
        options->focus = target;
        return;
    }
}

bool GuiRuntime::open_port_settings_from_options(Widget* options, std::int32_t, std::int32_t) {
    if (!options || !options->data.game_options) return false;
    if (!host().port_settings_page()) return false;
    // The focus is remembered by name and not by pointer, because the options screen is destroyed
    // here and loaded anew in settings_leave. It is read before the commit and the load, either of
    // which could move the focus.
    const std::string focus_name = canvas.focus ? canvas.focus->name : std::string();
    // The pending options are committed before the page is loaded, so they are kept even if the
    // load fails and the options screen stays open.
    game_options_commit(*options, false);
    Widget* page = load_screen("PortGuiSettings", std::string("PORTSETTINGS"));
    if (!page) return false;
    if (page->data.port_settings) page->data.port_settings->return_focus = focus_name;
    page->flags |= kWidgetFocusable;
    destroy_widget(options);
    activate_screen(page, 0);
    return true;
}

}  // namespace tovik::gui
