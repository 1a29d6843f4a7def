// The weapon statistics array (four labelled statistics of a weapon, rated
// or counted) and the activation of a weapon display.

#include <string>

#include "gui_loadout_format.h"
#include "gui_runtime.h"

namespace tovik::gui {

void GuiRuntime::weapon_stats_activate(Widget& stats) {
    text_array_activate(stats);
    update_list_extent(stats, 2, 4);
    list_set_column_width(stats, 0, 115);
    list_set_column_width(stats, 1, 10);
    GuiTextArrayWidgetData& cells = *stats.data.text_array;
    cells.font = static_cast<std::uint32_t>(host().font_handle("callout"));
    // Without the font the row height and the built layout stay as they were. A layout built
    // earlier holds its own font value, so it is updated as well.
    if (cells.font != 0) {
        list_set_row_height(stats,
                            host().font_line_height(static_cast<std::int32_t>(cells.font)) + 4);
        if (cells.layout_built) cells.layout.font = cells.font;
    }
    text_array_set_default_style(stats, 0);
    // Fills the captions straight away, before any weapon is chosen.
    show_weapon_stats(stats, -1);
}

void GuiRuntime::show_weapon_stats(Widget& stats, std::int32_t item) {
    if (!stats.data.text_array || !stats.data.text_list) return;
    // Captions go into column 0 before the record is looked up, so they appear even for an item
    // without one. In that case column 1 keeps its previous texts.
    for (std::uint32_t row = 0; row < 4; ++row)
        text_array_set_text(stats, 0, row, host().GetString("WeaponStat" + std::to_string(row)));
    const GuiHost::WeaponRecord record = host().weapon_record(item);
    if (!record.present) return;
    text_array_set_text(stats, 1, 0, rated_statistic(record.fire_rating, kFireRateLimits));
    text_array_set_text(stats, 1, 1, rated_statistic(record.damage, kDamageLimits));
    text_array_set_text(stats, 1, 2, counted_statistic(record.clip));
    // Total rounds, not clips: a clip of 30 with 4 clips from player_clips gives 120.
    text_array_set_text(stats, 1, 3,
                        counted_statistic(record.clip * host().player_clips(record.clips)));
}

void GuiRuntime::weapon_display_activate(Widget& display) {
    activate_widget(display);
    if (GuiWeaponDisplayData* data = display.data.weapon_display.get()) {
        Widget* label = find_widget(&display, "value_weaponname");
        // Only a type 1 widget is accepted as the label. Otherwise the pointer is null and
        // show_name skips the text.
        data->name_label = label && label->type == 1 ? label : nullptr;
    }
}

}  // namespace tovik::gui
