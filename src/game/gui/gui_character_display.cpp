// The answers a loadout screen gives the drawing of its character displays:
// which weapon model each weapon box shows this frame and how far the agent
// figure has turned toward the slot being edited.

#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// weapon_box_model tells the two boxes apart by these callback values. A callback that matches
// neither ends in the error at the bottom of that function, unless mode 0 has already answered 0.
constexpr std::uint32_t kAttachedBox = 0x2C2290;
constexpr std::uint32_t kListedBox = 0x2C21C0;

// There is no fallback between the two fields: a kind 7 record with alt_model 0 gives 0 even when
// model is set.
std::uint32_t box_model(const GuiHost::WeaponRecord& record) {
    return record.kind == 7 ? record.alt_model : record.model;
}

// A denormal as a zero of its sign, as the console's float unit reads it.
float flushed(float value) {
    return gui_add(value, 0.0f);
}

}  // namespace

// Answers 0 when the box has no model to show this frame. A missing screen record, an index
// outside the table or an absent weapon record raises an error instead.
std::uint32_t GuiRuntime::weapon_box_model(Widget* owner, std::uint32_t callback) {
    GuiEquipmentModifyData* data = owner ? owner->data.equipment_modify.get() : nullptr;
    if (!data)
        throw_gui_runtime_unhosted(
            callback, "a weapon box callback without its GuiEquipmentModify screen *0051ee10");
    if (data->mode == 0) return 0;
    if (callback == kAttachedBox) {
        // Entry 0 of chosen stands for the held class, so with held_class 3 an edit_class of 3
        // reads entry 0 while an edit_class of 5 reads entry 5.
        const std::int32_t index = data->edit_class == data->held_class ? 0 : data->edit_class;
        if (index < 0 || index > 9)
            throw_gui_runtime_unhosted(0x002c22c0u,
                                       "attach point +88 outside the preview actor's +2470 table");
        const std::int32_t item = data->chosen[static_cast<std::size_t>(index)];
        if (item == -1 || !data->box1) return 0;
        const GuiHost::WeaponRecord record = host().weapon_record(item);
        if (!record.present)
            throw_gui_runtime_unhosted(0x002c22f8u,
                                       "a null weapon record of the box model (+f0 of null)");
        return box_model(record);
    }
    if (callback == kListedBox) {
        // The sign is tested before the cast, because a negative selection cast to size_t would
        // become a huge index.
        if (!data->list_active || data->selected < 0 ||
            static_cast<std::size_t>(data->selected) >= data->listed.size())
            return 0;
        const std::int32_t item = data->listed[static_cast<std::size_t>(data->selected)];
        const GuiHost::WeaponRecord record = host().weapon_record(item);
        if (!record.present)
            throw_gui_runtime_unhosted(
                0x002c2218u, "a null weapon record for the selected list item (+13c of null)");
        // This tests model even for a kind 7 record, so such a record with model 0 shows nothing
        // here whatever its alt_model holds.
        if (record.model == 0 || !data->box2) return 0;
        // The grenade list shows no model for this item.
        if (data->mode == 4 && data->edit_class == 8 && item == 156) return 0;
        const GuiHost::WeaponRecord again = host().weapon_record(item);
        if (!again.present)
            throw_gui_runtime_unhosted(0x002c2248u, "a null weapon record of the box model");
        return box_model(again);
    }
    throw_gui_runtime_unhosted(callback,
                               "GuiCharacterDisplay callback other than 002c2290 / 002c21c0 as a "
                               "weapon box");
}

// Each call moves the stored angle, so the turning speed depends on how often this is called.
float GuiRuntime::loadout_figure_turn(Widget* owner) {
    GuiEquipmentModifyData* data = owner ? owner->data.equipment_modify.get() : nullptr;
    if (!data)
        throw_gui_runtime_unhosted(
            0x002bfe18u, "the figure callback without its GuiEquipmentModify screen *0051ee10");
    // Mode -1 has no table entry and turns the figure back to 0; modes 0 to 6 index turn_targets
    // directly.
    if (data->mode < -1 || data->mode > 6)
        throw_gui_runtime_unhosted(0x002bfe28u, "+ac + 4 * +84 outside the ctor's turn table");
    const float target =
        data->mode == -1 ? 0.0f : data->turn_targets[static_cast<std::size_t>(data->mode)];
    const float current = flushed(data->figure_angle);
    // Covers an eighth of the remaining way, so the turn slows as it nears the target: from 0
    // toward 8 the angle goes to 1, then to 1 + 7/8 = 1.875.
    if (current != flushed(target))
        data->figure_angle = gui_add(current, gui_div(gui_sub(target, current), 8.0f));
    return data->figure_angle;
}

}  // namespace tovik::gui
