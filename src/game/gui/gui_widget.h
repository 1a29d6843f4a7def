#pragma once
// One element of a GUI screen: a node of a widget tree read from a .GUI file.
// Behaviour that differs by class is chosen by the type id, never by derived
// classes; a class's own state lives in the data record of its slot.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_file.h"
#include "gui_widget_records.h"

namespace tovik::gui {

// Flag bits of `Widget::flags`.
enum WidgetFlag : std::uint16_t {
    kWidgetActivated = 0x0001,
    kWidgetShown = 0x0002,
    kWidgetEnabled = 0x0004,
    kWidgetAwake = 0x0008,
    kWidgetGoingToSleep = 0x0010,
    kWidgetReleaseWhenClosed = 0x0020,
    kWidgetReleased = 0x0040,
    kWidgetFocusable = 0x0080,
    kWidgetFocusHighlight = 0x0100,
};

// The animation binding of a decorated widget.
struct GuiInterfaceDecorator {
    std::string ie_name;  // the node's, or the .GUI file's name when the node has none
    std::string node_name;
    std::int32_t element_id = -1;  // -1 until bound
    std::int32_t clip_position = 0;
    std::array<std::array<float, 4>, 4> transform{};
    std::vector<GuiDecoratorClip> clips;
};

// The node's four rows of three, extended with 0, 0, 0 and 1.
GuiInterfaceDecorator make_interface_decorator(const GuiDecoratorRecord& record,
                                               const std::string& gui_file_name);

struct MessageBoxLayout {
    Widget* frame = nullptr;
    Widget* title = nullptr;
    Widget* message = nullptr;
    Widget* button1 = nullptr;
    Widget* button2 = nullptr;
};

// The data slots, numbered 1 to 42 in the comments. Only the slot of the
// widget's class is filled. Moving takes every slot and leaves the source's
// slots empty; a record the target held is destroyed first.
struct WidgetDataSlots {
    WidgetDataSlots() = default;
    WidgetDataSlots(WidgetDataSlots&& other) noexcept;
    WidgetDataSlots& operator=(WidgetDataSlots&& other) noexcept;
    WidgetDataSlots(const WidgetDataSlots&) = delete;
    WidgetDataSlots& operator=(const WidgetDataSlots&) = delete;
    ~WidgetDataSlots();

    std::unique_ptr<GuiKeyboardData> keyboard;                      // 1
    std::unique_ptr<GuiTextListWidgetData> text_list;               // 2
    std::unique_ptr<GuiCommandCenterData> command_center;           // 3
    std::unique_ptr<GuiStartMenuData> start_menu;                   // 4
    std::unique_ptr<GuiSliderWidgetData> slider;                    // 5
    std::unique_ptr<GuiGameOptionsData> game_options;               // 6
    std::unique_ptr<GuiScrollBarWidgetData> scroll_bar;             // 7
    std::unique_ptr<GuiMLTextWidgetData> ml_text;                   // 8
    Widget* linked_text = nullptr;                                  // 9, not owned
    std::unique_ptr<GuiRadioLogData> radio_log;                     // 10
    std::unique_ptr<GuiSubTitleDisplayData> subtitles;              // 11
    std::unique_ptr<GuiSlideShowData> slide_show;                   // 12
    std::unique_ptr<GuiBitmapWidgetData> bitmap;                    // 13
    std::unique_ptr<GuiTextArrayWidgetData> text_array;             // 14
    std::unique_ptr<GuiWeaponDisplayData> weapon_display;           // 15
    std::unique_ptr<GuiEquipmentPaneData> equipment_pane;           // 16
    Widget* figure_owner = nullptr;                                 // 17, not owned
    std::uint32_t figure_callback = 0;                              // 18
    std::unique_ptr<GuiScoresEquipData> scores_equip;               // 19
    std::unique_ptr<PortGuiCheatsData> port_cheats;                 // 20
    std::unique_ptr<PortGuiSettingsData> port_settings;             // 21
    std::unique_ptr<GuiEquipmentModifyData> equipment_modify;       // 22
    std::unique_ptr<GuiEquipmentSetupData> equipment_setup;         // 23
    std::unique_ptr<GuiAgentEditRecord> agent_modify;               // 24
    std::unique_ptr<GuiAgentEditRecord> agent_create;               // 25
    std::unique_ptr<GuiAgentSaveData> agent_save;                   // 26
    std::unique_ptr<GuiEndGameData> end_game;                       // 27
    std::unique_ptr<GuiEndGameStatisticsData> end_game_statistics;  // 28
    std::unique_ptr<GuiEndGameAwardsData> end_game_awards;          // 29
    std::unique_ptr<GuiAgentSaveData> auto_saver;                   // 30
    std::unique_ptr<GuiMissionStatisticsData> mission_statistics;   // 31
    std::unique_ptr<GuiMissionStatListData> mission_stat_list;      // 32
    std::unique_ptr<GuiAgentDisplayData> agent_display;             // 33
    std::unique_ptr<GuiAgentInfoData> agent_info;                   // 34
    std::unique_ptr<GuiOnlineConnectData> online_connect;           // 35
    std::unique_ptr<GuiMissionSetupData> mission_setup;             // 36
    std::unique_ptr<GuiAccountLoginData> account_login;             // 37
    std::unique_ptr<GuiNetJoinMissionData> net_join_mission;        // 38
    std::unique_ptr<GuiMissionListData> mission_list;               // 39
    std::unique_ptr<GuiOnlineOptionsData> online_options;           // 40
    std::unique_ptr<GuiNetMessagesData> net_messages;               // 41
    std::unique_ptr<GuiNetMessageArrayData> net_message_array;      // 42
};

// Stores a fresh record at its initial values into a slot; a record the slot
// held is destroyed.
template <class Record>
Record& store_record(std::unique_ptr<Record>& slot, std::unique_ptr<Record> record) {
    slot = std::move(record);
    return *slot;
}

template <class Record>
Record& store_new_record(std::unique_ptr<Record>& slot) {
    return store_record(slot, std::make_unique<Record>());
}

struct Widget {
    Widget() = default;
    Widget(Widget&&) noexcept = default;
    Widget& operator=(Widget&&) noexcept = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    std::uint8_t type = 0;
    std::string name;
    std::uint16_t flags = kWidgetShown | kWidgetEnabled | kWidgetReleaseWhenClosed;
    std::int16_t layer = 0;
    Widget* parent = nullptr;
    Widget* focus = nullptr;
    Widget* container = nullptr;
    std::vector<Widget*> children;
    std::array<float, 4> rect{};
    std::unique_ptr<GuiInterfaceDecorator> decorator;
    std::string text;
    std::uint32_t font = 0;
    std::array<float, 4> colour{0.0f, 0.0f, 0.0f, 1.0f};
    std::uint32_t text_style = 0;
    std::uint8_t alignment = 0;
    std::uint8_t text_option_a = 0;
    std::uint8_t text_option_b = 0;
    std::optional<GuiTextLayout> layout;
    std::uint8_t screen_flag = 0;
    float screen_time = 0.0f;
    std::int32_t popup_id = -2;
    float countdown = 10.0f;
    std::uint8_t save_mode = 0;
    Widget* linked = nullptr;
    std::uint8_t woken = 0;
    std::int32_t value = -1;
    std::uint16_t ref_count = 0;
    std::uint8_t freed = 0;
    std::uint8_t masked = 0;
    std::int32_t max_length = 100;
    std::uint8_t edit_byte = 0;
    std::int32_t cursor = 0;
    std::int32_t popup_kind = -2;
    Widget* popup_owner = nullptr;
    std::int32_t popup_value = 0;
    std::int32_t popup_index = 0;
    std::array<MessageBoxLayout, 3> popup_layouts{};
    WidgetDataSlots data;

    bool has(std::uint16_t flag) const { return (flags & flag) != 0; }
    // A root screen (its own container) or a shown, enabled, focusable widget.
    bool can_take_focus() const;
};

// Sets or clears flag bits of a widget a screen may lack (null: nothing).
inline void set_widget_flag(Widget* widget, std::uint16_t flag, bool on) {
    if (!widget) return;
    if (on)
        widget->flags |= flag;
    else
        widget->flags &= static_cast<std::uint16_t>(~flag);
}

}  // namespace tovik::gui
