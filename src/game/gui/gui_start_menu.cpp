// The pause menu of a level (GuiStartMenu over the GuiStartMenuBackdrop):
// opening and closing it with the world fader, its entries and their pages,
// the caption of the focused entry and the quit question.

#include <array>
#include <string>

#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// One row per menu entry. A null file means start_menu_select picks the name when the entry is
// chosen; a null class_name is never read, because entry 6 returns before the table lookup.
struct EntryPage {
    const char* class_name;
    const char* file;
};

// Entries 0-8; entry 6 (the quit question) opens no page.
constexpr std::array<EntryPage, 9> kEntryPages{{{"GuiObjectives", "OBJECTIV"},
                                                {"GuiRadioLog", "RADIOLOG"},
                                                {"GuiBriefingPane", "BRIEFING"},
                                                {"GuiEquipmentPane", "EQUIPNT"},
                                                {"GuiScoresEquip", nullptr},
                                                {"GuiGameOptions", "GAMEOPT2"},
                                                {nullptr, nullptr},
                                                {"PortGuiCheats", "PORTCHEATS"},
                                                {"PortGuiSettings", "PORTSETTINGS"}}};

}  // namespace

// An awake message box counts as active whatever has the focus; otherwise the focused widget must
// itself be focusable.
bool GuiRuntime::screen_active() const {
    if (message_box && message_box->has(kWidgetAwake)) return true;
    return canvas.focus && canvas.focus->has(kWidgetFocusable);
}

void GuiRuntime::open_start_menu() {
    if (menu_open) return;
    host().world_fader(1);
    if (map_open) close_map();
    // The check comes after close_map, so it sees the focus that closing the map left behind.
    if (!screen_active()) host().pad_reset();
    // The backdrop goes on layer -1 and the menu on layer 0. Either may fail to load; menu_open is
    // set regardless, and close_start_menu copes with a missing screen.
    if (Widget* backdrop = load_screen("GuiStartMenuBackdrop", std::string("GAMEBACK")))
        activate_screen(backdrop, -1);
    if (Widget* menu = load_screen("GuiStartMenu", std::string("INGAMENU")))
        activate_screen(menu, 0);
    if (game_root) weapon_select_open(false);
    menu_open = 1;
}

void GuiRuntime::close_start_menu() {
    if (!menu_open) return;
    // Choosing an entry destroys the menu while the backdrop stays, so each screen is looked up by
    // itself.
    if (Widget* menu = find_open_screen("GuiStartMenu")) destroy_widget(menu);
    if (Widget* backdrop = find_open_screen("GuiStartMenuBackdrop")) destroy_widget(backdrop);
    host().pad_reset();
    if (world_faded) host().world_fader(0);
    menu_open = 0;
}

void GuiRuntime::toggle_start_menu() {
    if (!menu_open) {
        open_start_menu();
        return;
    }
    close_start_menu();
    // close_start_menu sends this only while world_faded is set; the toggle sends it in any case.
    host().world_fader(0);
}

void GuiRuntime::start_menu_activate(Widget& menu) {
    GuiStartMenuData* data = menu.data.start_menu.get();
    if (data) {
        data->button_group = find_widget(&menu, "ingame_button_grp");
        if (data->button_group) {
            std::size_t next = 0;
            for (Widget* child : data->button_group->children) {
                // The child named "09" takes slot 8 wherever it stands and does not advance next;
                // the others fill slots 0 to 7 in order. Children "01", "09", "02" get the values
                // 0, 8 and 1.
                if (child->name == "09") {
                    data->entries[8] = child;
                    child->value = 8;
                } else if (next <= 7) {
                    data->entries[next] = child;
                    child->value = static_cast<std::int32_t>(next);
                    ++next;
                } else {
                    break;
                }
            }
        }
        data->paused_label = find_widget(&menu, "label_paused");
    }
    objectives_activate(menu);
    // Entry 0 is selected after objectives_activate has run, and the caption is set to match it.
    if (data) data->selected_entry = 0;
    start_menu_caption(menu, 0);
}

void GuiRuntime::start_menu_caption(Widget& menu, std::int32_t entry) {
    Widget* caption = find_widget(&menu, "label_to_map");
    if (!caption || caption->type != 1) return;
    // Entry 3 reads the string "StartMenuOpt3". A missing string blanks the caption, so the
    // previous entry's text does not linger.
    caption->text = host().GetString("StartMenuOpt" + std::to_string(entry)).value_or("");
    commit_text(*caption);
}

void GuiRuntime::start_menu_select(Widget& menu, std::int32_t entry) {
    if (entry == 6) {
        if (flow_request == 19 || flow_request == 20) return;
        const std::optional<std::string> title = host().GetString("QuitTitle");
        const std::optional<std::string> message = host().GetString("QuitMessage");
        if (title && message)
            open_popup(5, title, message, &menu, 0);
        else
            diagnostic_lines.push_back("start menu entry 6: no QuitTitle / QuitMessage text, so no quit question");
        return;
    }
    // The range check must precede the table access: a negative entry cast to size_t would index
    // far past the end.
    if (entry < 0 || entry > 8) return;
    if (entry == 7 && !host().port_cheats_available()) return;
    if (entry == 8 && !host().port_settings_page()) return;
    const EntryPage& row = kEntryPages[static_cast<std::size_t>(entry)];
    // Only entry 4 has no fixed file: it loads "SCORES" in a network game and "SCOREONE"
    // otherwise.
    const std::string file = row.file ? row.file : (network_game ? "SCORES" : "SCOREONE");
    // The page is loaded while the menu still exists, so a failed load can return without having
    // changed any screen.
    Widget* page = load_screen(row.class_name, file);
    if (!page) {
        // A disc without the entry's page: the menu stays as it is, and the
        // player's Enter is not lost without a word.
        diagnostic_lines.push_back("start menu entry " + std::to_string(entry) + ": its page " + row.class_name +
                                   " \"" + file + "\" is not on the disc; the menu stays");
        return;
    }
    if (entry == 2) hide_backdrop_legends("buttonx", "select");
    if (entry == 4) hide_backdrop_legends("buttondpad", "navigate");
    page->value = entry;
    page->flags |= kWidgetFocusable;
    // The layer is copied first because menu refers to the widget destroyed on the next line.
    // Neither this function nor its caller may use that reference afterwards.
    const std::int16_t layer = menu.layer;
    destroy_widget(&menu);
    activate_screen(page, layer);
}

void GuiRuntime::hide_backdrop_legends(const std::string& first, const std::string& second) {
    Widget* backdrop = find_open_screen("GuiStartMenuBackdrop");
    if (!backdrop) return;
    // A legend that is not found is skipped. The complement is computed as an int, hence the cast
    // back to the 16 bits of the flags.
    for (const std::string* name : {&first, &second})
        if (Widget* legend = find_widget(backdrop, *name))
            legend->flags &= static_cast<std::uint16_t>(~kWidgetShown);
}

void GuiRuntime::backdrop_activate(Widget& backdrop) {
    activate_widget(backdrop);
    Widget* name = find_widget(&backdrop, "value_agentname");
    if (!name || name->type != 1) return;
    // An agent without a profile name gives an empty label instead of whatever text the screen was
    // loaded with.
    name->text = host().profile_agent_name(host().current_agent()).value_or("");
    commit_text(*name);
}

}  // namespace tovik::gui
