/*
 * Supplies the parts of the widget tree that need more than a plain record: building a decorator
 * from its file record, moving the per-class data slots, and the focus test. Widget's defaulted
 * moves go through the slot assignment written here, so a widget's class data travels with it.
 */
#include "gui_widget.h"

#include <utility>

namespace tovik::gui {

// Copies the record into an unbound decorator; element_id and clip_position keep their initial
// values.
GuiInterfaceDecorator make_interface_decorator(const GuiDecoratorRecord& record,
                                               const std::string& gui_file_name) {
    GuiInterfaceDecorator decorator;
    decorator.ie_name = record.ie_name.empty() ? gui_file_name : record.ie_name;
    decorator.node_name = record.node_name;
    // Widens a packed 4 by 3 matrix to 4 by 4. Row 2, column 1 reads record.transform[7], and the
    // added last column is 0, 0, 0, 1.
    for (std::size_t row = 0; row < 4; ++row) {
        for (std::size_t column = 0; column < 3; ++column)
            decorator.transform[row][column] = record.transform[row * 3 + column];
        decorator.transform[row][3] = row == 3 ? 1.0f : 0.0f;
    }
    decorator.clips = record.clips;
    return decorator;
}

// The slots are first set to their empty defaults, so the assignment has nothing to destroy.
WidgetDataSlots::WidgetDataSlots(WidgetDataSlots&& other) noexcept {
    *this = std::move(other);
}

WidgetDataSlots::~WidgetDataSlots() = default;

// Lists the slots by hand: a slot added to the struct must be added here too, or a move leaves it
// behind.
WidgetDataSlots& WidgetDataSlots::operator=(WidgetDataSlots&& o) noexcept {
    if (this == &o) return *this;
    keyboard = std::move(o.keyboard);
    text_list = std::move(o.text_list);
    command_center = std::move(o.command_center);
    start_menu = std::move(o.start_menu);
    slider = std::move(o.slider);
    game_options = std::move(o.game_options);
    scroll_bar = std::move(o.scroll_bar);
    ml_text = std::move(o.ml_text);
    // std::move on a raw pointer would only copy it. The exchange also clears the source, as it
    // does for figure_owner and figure_callback below.
    linked_text = std::exchange(o.linked_text, nullptr);
    radio_log = std::move(o.radio_log);
    subtitles = std::move(o.subtitles);
    slide_show = std::move(o.slide_show);
    bitmap = std::move(o.bitmap);
    text_array = std::move(o.text_array);
    weapon_display = std::move(o.weapon_display);
    equipment_pane = std::move(o.equipment_pane);
    figure_owner = std::exchange(o.figure_owner, nullptr);
    figure_callback = std::exchange(o.figure_callback, 0u);
    scores_equip = std::move(o.scores_equip);
    port_cheats = std::move(o.port_cheats);
    port_settings = std::move(o.port_settings);
    equipment_modify = std::move(o.equipment_modify);
    equipment_setup = std::move(o.equipment_setup);
    agent_modify = std::move(o.agent_modify);
    agent_create = std::move(o.agent_create);
    agent_save = std::move(o.agent_save);
    end_game = std::move(o.end_game);
    end_game_statistics = std::move(o.end_game_statistics);
    end_game_awards = std::move(o.end_game_awards);
    auto_saver = std::move(o.auto_saver);
    mission_statistics = std::move(o.mission_statistics);
    mission_stat_list = std::move(o.mission_stat_list);
    agent_display = std::move(o.agent_display);
    agent_info = std::move(o.agent_info);
    online_connect = std::move(o.online_connect);
    mission_setup = std::move(o.mission_setup);
    account_login = std::move(o.account_login);
    net_join_mission = std::move(o.net_join_mission);
    mission_list = std::move(o.mission_list);
    online_options = std::move(o.online_options);
    net_messages = std::move(o.net_messages);
    net_message_array = std::move(o.net_message_array);
    return *this;
}

// A root passes whatever its flags are. Others need all three bits, so a widget with the default
// flags fails until kWidgetFocusable is set.
bool Widget::can_take_focus() const {
    if (container == this) return true;
    const std::uint16_t needed = kWidgetShown | kWidgetEnabled | kWidgetFocusable;
    return (flags & needed) == needed;
}

}  // namespace tovik::gui
