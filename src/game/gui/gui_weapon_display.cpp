// What a weapon display (a weapon or item model drawn in a GUI box) shows:
// the item, the model handle the in-game host draws and the name under it.

#include <string>

#include "gui_runtime.h"

namespace tovik::gui {

namespace {

void show_name(GuiRuntime& runtime, GuiWeaponDisplayData& data, const std::string& name) {
    if (!data.name_label) return;
    data.name_label->text = name;
    runtime.commit_text(*data.name_label);
}

}  // namespace

// The display draws the alternate model when the weapon kind asks for one
// and it is loaded.
GuiHost::WeaponRecord GuiRuntime::weapon_record_of_display(Widget& display) {
    GuiWeaponDisplayData& data = *display.data.weapon_display;
    GuiHost::WeaponRecord record = host().weapon_record(data.shown);
    if (!record.present)
        throw_gui_runtime_unhosted(
            0x00441094u, "weapon record of item " + std::to_string(data.shown) + " is null");
    data.model = static_cast<std::int32_t>(
        record.kind == 7 && record.alt_model != 0 ? record.alt_model : record.model);
    return record;
}

void GuiRuntime::show_weapon(Widget& display, std::int32_t item) {
    GuiWeaponDisplayData* data = display.data.weapon_display.get();
    if (!data || data->shown == item) return;
    data->shown = item;
    data->model = 0;
    if (item == -1) {
        show_name(*this, *data, "");
        return;
    }
    GuiHost::WeaponRecord record = weapon_record_of_display(display);
    if (data->model == 0) {
        host().weapon_model_preload(item);
        record = weapon_record_of_display(display);
    }
    show_name(*this, *data, host().GetString(record.name).value_or(record.name));
}

void GuiRuntime::show_item(Widget& display, std::int32_t shown, std::int32_t model,
                           const std::optional<std::string>& name) {
    GuiWeaponDisplayData* data = display.data.weapon_display.get();
    if (!data || data->shown == shown) return;
    data->shown = shown;
    data->model = model;
    show_name(*this, *data, name.value_or(""));
}

}  // namespace tovik::gui
