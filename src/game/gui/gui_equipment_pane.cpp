// The in-game equipment pane of the start menu: one weapon or inventory item
// at a time, as a model with its name, a scrolling description and, for
// weapons, four statistics; L2 and R2 step through what the player carries
// and Cross equips the shown weapon or switches the goggles.

#include <algorithm>

#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Values below this base are weapons and values from it up are inventory items, so one integer can
// name either: item 7 travels as 10007, and equipment_pane_show subtracts the base to get 7 back.
constexpr std::int32_t kItemBase = 10000;

// A widget of the wrong type is treated like a missing one, so one null test at the caller covers
// both cases.
Widget* child_of_class(Widget& pane, const char* name, std::uint8_t type) {
    Widget* found = GuiRuntime::find_widget(&pane, name);
    return found && found->type == type ? found : nullptr;
}

bool gui_equipment_pane_pressed(const GuiInputEvent& event) {
    return event.kind == 1 && event.port == 0 && event.released == 0;
}

}  // namespace

// Looks the child widgets up once and keeps plain pointers to them in the pane data. The other
// pane methods test these pointers for null instead of searching again.
void GuiRuntime::equipment_pane_activate(Widget& pane) {
    activate_widget(pane);
    GuiEquipmentPaneData* data = pane.data.equipment_pane.get();
    if (!data) return;
    data->display = child_of_class(pane, "weapon_placement", 26);
    data->name_text = child_of_class(pane, "label_weaponname", 1);
    data->stats = child_of_class(pane, "value_weaponstats", 25);
    data->description = child_of_class(pane, "weapon_desc", 18);
    // A description widget without its text data is dropped. equipment_pane_show then stops after
    // the model, and Up and Down are left unhandled.
    if (data->description && data->description->data.ml_text) {
        GuiMLTextWidgetData& text = *data->description->data.ml_text;
        text.max_lines = 0;
        text.scroll_bar = child_of_class(pane, "vscroll", 17);
        data->description->flags |= kWidgetFocusable;
    } else {
        data->description = nullptr;
    }
}

// With -1, meaning no weapon in hand, a forward step through the carried list picks the entry
// instead.
void GuiRuntime::equipment_pane_wake_show(Widget& pane) {
    GuiEquipmentPaneData* data = pane.data.equipment_pane.get();
    if (!data || !data->display || !host().has_equipment_player()) return;
    const std::int32_t held = host().held_weapon();
    if (held == -1)
        equipment_pane_cycle(pane, true);
    else
        equipment_pane_show(pane, held);
}

// Rebuilds the carried list on each call, weapons first and then items, and finds the new entry
// relative to the one on display. No index is stored that could go stale when the inventory
// changes.
void GuiRuntime::equipment_pane_cycle(Widget& pane, bool forward) {
    GuiEquipmentPaneData* data = pane.data.equipment_pane.get();
    if (!data || !data->display || !data->display->data.weapon_display) return;
    if (!host().has_equipment_player()) return;
    std::vector<std::int32_t> values;
    // Empty slots hold -1, and the search keeps a weapon that fills several slots from being
    // listed twice: slots 4, -1, 4, 9 give 4, 9.
    for (std::int32_t weapon : host().inventory_slots().items)
        if (weapon != -1 && std::find(values.begin(), values.end(), weapon) == values.end())
            values.push_back(weapon);
    for (const ItemEntry& entry : host().item_list())
        if (entry.count > 0)
            values.push_back(
                static_cast<std::int32_t>(static_cast<std::int64_t>(kItemBase) + entry.item));
    // The indexing at the end needs at least one entry, so an empty list has to leave here.
    if (values.empty()) return;
    const std::int32_t shown = data->display->data.weapon_display->shown;
    const auto found = std::find(values.begin(), values.end(), shown);
    std::int64_t position = found == values.end() ? 0 : found - values.begin();
    position += forward ? 1 : -1;
    const auto count = static_cast<std::int64_t>(values.size());
    // Steps wrap at both ends. With three entries, forward from index 2 gives 3 and then 0, and
    // backward from index 0 gives -1 and then 2.
    if (position < 0) position = count - 1;
    if (position >= count) position = 0;
    // A single entry wraps back to itself, so the step sound would announce a change that did not
    // happen.
    if (values.size() > 1) send_message(data->display, &canvas, kMsgPlaySound, 0, 0);
    equipment_pane_show(pane, values[static_cast<std::size_t>(position)]);
}

// The model needs only the display widget. The texts need the name, description and statistics
// widgets together; if one is missing, none of them is touched.
void GuiRuntime::equipment_pane_show(Widget& pane, std::int32_t value) {
    GuiEquipmentPaneData* data = pane.data.equipment_pane.get();
    if (!data || !data->display) return;
    const bool weapon = value < kItemBase;
    const std::int32_t item = value - (weapon ? 0 : kItemBase);
    if (weapon) {
        show_weapon(*data->display, value);
    } else {
        const std::optional<std::string> name = host().item_name(item);
        const std::int32_t model = host().item_resource_model(item);
        show_item(*data->display, value, model, name);
    }
    if (!data->name_text || !data->description || !data->stats) return;
    Widget& stats = *data->stats;
    std::optional<std::string> description;
    std::optional<std::string> name;
    if (weapon) {
        const GuiHost::WeaponRecord record = host().weapon_record(value);
        if (!record.present)
            throw_gui_runtime_unhosted(
                0x004552c0u, "weapon record of item " + std::to_string(value) + " is null");
        // The description key uses at most 13 characters of the record name, so it never exceeds
        // 15 with its prefix. The shown name uses the full record name as key and falls back to
        // that name itself when there is no string.
        description = host().GetString("D_" + record.name.substr(0, 13));
        name = host().GetString(record.name).value_or(record.name);
        // Slot classes above 5 have no statistics, so the whole widget is hidden; the next
        // ordinary weapon or item sets the flag again.
        if (host().weapon_slot_class(value) <= 5) {
            show_weapon_stats(stats, value);
            stats.flags |= kWidgetShown;
        } else {
            stats.flags &= static_cast<std::uint16_t>(~kWidgetShown);
        }
    } else {
        description = host().item_description(item);
        name = host().item_name(item);
        // The count stays 0 for an item that is not in the list.
        std::int32_t count = 0;
        for (const ItemEntry& entry : host().item_list()) {
            if (entry.item == item) {
                count = entry.count;
                break;
            }
        }
        if (stats.data.text_array) {
            // Weapons and items share this array, so all six cells are blanked before the last row
            // gets its label and count; otherwise statistics of the previous weapon could remain.
            for (std::uint32_t column = 0; column < 2; ++column)
                for (std::uint32_t row = 0; row < 3; ++row)
                    text_array_set_text(stats, column, row, std::string());
            text_array_set_text(stats, 0, 2, host().GetString("ItemCount"));
            text_array_set_text(stats, 1, 2, std::to_string(count));
        }
        stats.flags |= kWidgetShown;
    }
    ml_text_clear(*data->description);
    ml_text_append(*data->description, description.value_or(""));
    data->name_text->text = name.value_or("");
    commit_text(*data->name_text);
}

bool GuiRuntime::equipment_pane_input(Widget& pane, const GuiInputEvent& event) {
    if (!gui_equipment_pane_pressed(event)) return false;
    GuiEquipmentPaneData* data = pane.data.equipment_pane.get();
    if (!data) return false;
    switch (event.code) {
        case kPadUp:
        case kPadDown:
            if (!data->description) return false;
            if (event.code == kPadUp)
                ml_text_scroll_up(*data->description, false);
            else
                ml_text_scroll_down(*data->description, false);
            return true;
        case kPadCross: {
            Widget* display = data->display;
            if (!display || !display->data.weapon_display) return false;
            const std::int32_t shown = display->data.weapon_display->shown;
            if (shown == -1) return false;
            const std::uint8_t slot_class = host().weapon_slot_class(shown);
            bool changed = false;
            if (slot_class <= 5) {
                // Choosing the weapon already in hand leaves changed false, so nothing is equipped
                // and no sound plays.
                if (!host().is_held_weapon(shown)) {
                    host().equip_weapon(shown);
                    changed = true;
                }
            } else if (slot_class == 6 || slot_class == 7) {
                // Class 6 turns the goggles on, class 7 off.
                if (host().goggles_active() == (slot_class == 7)) {
                    // The host offers only a toggle, so it is called just when the state has to
                    // change: class 6 with the goggles off, or class 7 with them on.
                    host().goggles_toggle();
                    changed = true;
                }
            }
            if (changed) send_message(display, &canvas, kMsgPlaySound, 1, 0);
            return false;
        }
        case kPadL2:
        case kPadR2:
            equipment_pane_cycle(pane, event.code == kPadR2);
            return true;
        case kPadTriangle:
            return_to_menu(pane);
            return true;
        case kPadStart:
            close_page(pane);
            return true;
        default:
            return false;
    }
}

}  // namespace tovik::gui
