/*
 * Builds GUI widgets from a type id or a class name and keeps them in a store that owns them. A
 * request by name passes the host's refusal check, then the port classes, then a case-blind search
 * of the registered names, and ends in the factory by id. That factory sets the flags, attaches
 * the data records the type needs, hands the widget to the store and only then runs the create
 * hook of the few types that have one. Two tables must stay in step: one is indexed by type id,
 * the other lists the names that may be requested. Freed widgets stay in the store until they are
 * taken out in one sweep.
 */
#include "gui_widget_factory.h"

#include <array>
#include <string>

namespace tovik::gui {

namespace {

// The position in this table is the type id, so an entry can't be moved or dropped without
// renumbering the cases in both switches below. The three empty strings hold places 28 to 30,
// which keeps "GuiEquipmentModify" at 31.
constexpr std::array<const char*, 64> kClassNames = {
    "GuiWidget",
    "GuiTextWidget",
    "GuiButtonWidget",
    "GuiTitleScreen",
    "GuiFrontendCanvas",
    "GuiTextEditWidget",
    "GuiMessageBox",
    "GuiKeyboard",
    "GuiTextListWidget",
    "GuiAgentLoad",
    "GuiOnlineOfflineSelect",
    "GuiCommandCenter",
    "GuiObjectives",
    "GuiStartMenu",
    "GuiStartMenuBackdrop",
    "GuiSliderWidget",
    "GuiGameOptions",
    "GuiScrollBarWidget",
    "GuiMLTextWidget",
    "GuiBriefingPane",
    "GuiRadioLog",
    "GuiSubTitleDisplay",
    "GuiSlideShow",
    "GuiBitmapWidget",
    "GuiTextArrayWidget",
    "GuiWeaponStats",
    "GuiWeaponDisplay",
    "GuiEquipmentPane",
    "",
    "",
    "",
    "GuiEquipmentModify",
    "GuiAgentModify",
    "GuiAgentCreate",
    "GuiAgentSave",
    "GuiMapScreen",
    "GuiEndGameObjectives",
    "GuiEndGameStatistics",
    "GuiEndGameAwards",
    "GuiAutoSaver",
    "GuiMissionStatistics",
    "GuiMissionStatList",
    "PortGuiSettings",
    "GuiDossiers",
    "GuiRanks",
    "GuiRatings",
    "GuiTovikBrenth",
    "GuiAchievementScreen",
    "GuiPersonnelMenu",
    "GuiAgentInfo",
    "GuiAgentDisplay",
    "GuiOnlineConnect",
    "GuiMissionSetup",
    "GuiNetJoinMission",
    "GuiMissionList",
    "GuiChatWindow",
    "GuiAccountLogin",
    "GuiOnlineOptions",
    "GuiNetMessages",
    "GuiNetMessageArray",
    "GuiNetContacts",
    "GuiNetAgencyCell",
    "GuiEquipmentSetup",
    "PortGuiMenu",
};

// Being listed here doesn't give a name an id: "GuiZiriShell" and "GuiCanvas", for example, are in
// no id table and end in the unhosted error. The port classes are absent because the name factory
// handles them before this search. The array size is fixed by kRegisteredClassCount, and too few
// initialisers would compile and leave empty names at the end, so the count must change with the
// list.
constexpr std::array<std::string_view, kRegisteredClassCount> kRegistered = {
    "GuiTitleScreen",
    "GuiAccountLogin",
    "GuiAgentCreate",
    "GuiAgentSave",
    "GuiAgentLoad",
    "GuiCommandCenter",
    "GuiGameOptions",
    "GuiOnlineConnect",
    "GuiOnlineOfflineSelect",
    "GuiMissionSetup",
    "GuiEquipmentSetup",
    "GuiMessageBox",
    "GuiNetJoinMission",
    "GuiOnlineOptions",
    "GuiMissionList",
    "GuiNetContacts",
    "GuiChatWindow",
    "GuiNetAgencyCell",
    "GuiZiriShell",
    "GuiQuickChat",
    "GuiEquipmentModify",
    "GuiCharacterDisplay",
    "GuiSlideShow",
    "GuiKeyboard",
    "GuiAgentModify",
    "GuiNetMessages",
    "GuiNetMessageArray",
    "GuiDossiers",
    "GuiRatings",
    "GuiRanks",
    "GuiTovikBrenth",
    "GuiMissionStatistics",
    "GuiMissionStatList",
    "GuiAchievementScreen",
    "GuiPersonnelMenu",
    "GuiPersonnelScreen",
    "GuiScoresEquip",
    "GuiAgentInfo",
    "GuiAgentDisplay",
    "GuiObjectives",
    "GuiCanvas",
    "GuiTextEditWidget",
    "GuiTextWidget",
    "GuiWidget",
    "GuiButtonWidget",
    "GuiTextListWidget",
    "GuiArrayWidget",
    "GuiTextArrayWidget",
    "GuiScrollBarWidget",
    "GuiBitmapWidget",
    "GuiMLTextWidget",
    "GuiSliderWidget",
    "GuiWeaponDisplay",
    "GuiSaveAgentWidget",
    "GuiRadioLog",
    "GuiEquipmentPane",
    "GuiWeaponStats",
    "GuiBriefingPane",
    "GuiStartMenu",
    "GuiStartMenuBackdrop",
    "GuiSubTitleDisplay",
    "GuiGameScreen",
    "GuiAutoSaver",
    "GuiEndGameAwards",
    "GuiEndGameObjectives",
    "GuiEndGameStatistics",
    "GuiMapScreen",
    "GuiGameCanvas",
    "GuiFrontendCanvas",
};

constexpr std::uint32_t kWidgetClassAddress = 0x41f960;

// Works on plain ASCII and ignores the locale; bytes outside 'A' to 'Z' pass through unchanged.
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ascii_case_blind(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// The place of "GuiFrontendCanvas" in kClassNames. The name is registered, but class_id_of skips
// this index, so asking for it by name gives -1 and the unhosted error, while the factory by id
// still accepts 4.
constexpr std::size_t kGuiWidgetFactoryCanvasType = 4;

// The class id of a canonical name; the name factory also knows two classes
// the id table leaves unnamed. The canvas is never made by name. -1 when the
// name has no id.
int class_id_of(std::string_view canonical) {
    // These two must be answered before the table search, since their places in kClassNames hold
    // empty strings. The comparison is case-sensitive, so callers pass the spelling from
    // kRegistered and not the text they were given.
    if (canonical == "GuiCharacterDisplay") return 28;
    if (canonical == "GuiScoresEquip") return 29;
    for (std::size_t id = 0; id < kClassNames.size(); ++id)
        if (id != kGuiWidgetFactoryCanvasType && canonical == kClassNames[id])
            return static_cast<int>(id);
    return -1;
}

// Replaces the record's own defaults, style 0 and an all-zero colour whose alpha is 0 too.
void make_text_array(Widget& widget) {
    auto& array = store_new_record(widget.data.text_array);
    array.style = 2;
    array.colour = kWhite;
}

// Unlike the plain list of type 8, which keeps the record's default of no rows, a list made here
// starts with one row. Mode 2 equals the record's default, so only the callers passing 0 really
// change it.
void make_text_list(Widget& widget, std::uint8_t mode) {
    auto& list = store_new_record(widget.data.text_list);
    list.rows = 1;
    list.mode = mode;
}

// One type may fill several slots, because a class built on another's behaviour needs that record
// too. The records start from their own member defaults, and only the differences are set here.
void make_records(GuiWidgetStore& store, Widget& widget) {
    WidgetDataSlots& d = widget.data;
    switch (widget.type) {
        case 7:
            store_new_record(d.keyboard);
            break;
        case 8:
            store_new_record(d.text_list);
            break;
        case 11:
            // The record starts with all 24 entries at 0; they are turned to 1 here.
            store_new_record(d.command_center).available.fill(1);
            break;
        case 12:
        case 13:
        case 63:
            store_new_record(d.start_menu);
            break;
        case 15:
            store_new_record(d.slider);
            break;
        case 16:
            store_new_record(d.game_options);
            break;
        case 17:
            store_new_record(d.scroll_bar);
            break;
        case 18:
        case 55:
            store_new_record(d.ml_text);
            break;
        case 20:
            store_new_record(d.radio_log);
            break;
        case 21:
            store_new_record(d.subtitles);
            break;
        case 22:
            store_new_record(d.slide_show);
            break;
        case 23:
        case 28:
            store_new_record(d.bitmap);
            break;
        case 24:
        case 25:
            make_text_list(widget, 0);
            make_text_array(widget);
            break;
        case 26:
            store_new_record(d.weapon_display);
            break;
        case 27:
            store_new_record(d.equipment_pane);
            break;
        // Type 37 is the scores page plus the end-game records, so it shares this case and ends up
        // with three records, while 29 gets one.
        case 29:
        case 37: {
            auto& scores = store_new_record(d.scores_equip);
            if (widget.type == 37) scores.show_connection = 0;
            // Moves the first figure from x 3.2 to -3.2 and to the depth values of the others. The
            // four then stand at -3.2, -0.4, 2.4 and 5.2, evenly 2.8 apart. The flag is read only
            // now, so network_game must be set before the widget is created.
            if (store.network_game) scores.figure_positions[0] = {-3.2f, 8.0f, -2.0f, 1.0f};
            if (widget.type == 37) {
                store_new_record(d.end_game_statistics);
                store_new_record(d.end_game);
            }
            break;
        }
        case 30:
            store_new_record(d.port_cheats);
            break;
        case 31:
            store_new_record(d.equipment_modify);
            break;
        case 34:
            store_new_record(d.agent_save);
            break;
        case 36:
            // The record's live_clock starts at 1; this screen reuses the start menu's record with
            // it off.
            store_new_record(d.start_menu).live_clock = 0;
            store_new_record(d.end_game);
            break;
        case 38:
            store_new_record(d.end_game_awards);
            store_new_record(d.end_game);
            break;
        case 39:
            store_new_record(d.auto_saver);
            break;
        case 40:
        case 43:
        case 47:
        case 48:
            store_new_record(d.mission_statistics);
            break;
        case 44:
            // The dossier screens share one record type, and bitmap_kind is the first number in
            // their bitmap names. Types 40, 43, 47 and 48 leave it at 0.
            store_new_record(d.mission_statistics).bitmap_kind = 6;
            break;
        case 45:
            store_new_record(d.mission_statistics).bitmap_kind = 3;
            break;
        case 46:
            store_new_record(d.mission_statistics).bitmap_kind = 8;
            break;
        case 41:
            make_text_list(widget, 2);
            make_text_array(widget);
            store_new_record(d.mission_stat_list);
            break;
        case 42:
            store_new_record(d.port_settings);
            break;
        case 49:
            store_new_record(d.agent_info);
            break;
        case 50: {
            auto& display = store_new_record(d.agent_display);
            // The default is all zeros; the third value becomes a half turn.
            display.placement = {0.0f, 0.0f, kGuiPi, 0.0f};
            break;
        }
        case 51:
            store_new_record(d.online_connect);
            break;
        case 52:
            store_new_record(d.mission_setup);
            break;
        case 53:
            store_new_record(d.net_join_mission);
            break;
        case 60:
            // The record's constructor sets 2, which type 53 keeps. Types 60 and 61 share the
            // record but need their own navigator entry, so they overwrite it.
            store_new_record(d.net_join_mission).navigator_index = 4;
            break;
        case 61:
            store_new_record(d.net_join_mission).navigator_index = 3;
            break;
        case 54:
            make_text_list(widget, 2);
            store_new_record(d.mission_list);
            break;
        case 56:
            store_new_record(d.account_login);
            break;
        case 57:
            store_new_record(d.online_options);
            break;
        case 58:
            store_new_record(d.net_messages);
            break;
        case 59: {
            make_text_list(widget, 2);
            auto& array = store_new_record(d.net_message_array);
            // When the host returns no string, system_text stays empty and creation goes on.
            if (auto text = store.host().GetString("TOSSystem"))
                array.system_text = std::move(*text);
            break;
        }
        case 62:
            store_new_record(d.equipment_setup);
            break;
        // Types without a case, such as 0, 1, 32 and 33, get no record here.
        default:
            break;
    }
}

}  // namespace

// Used below when the store has no handler table at all; the name passed ends up quoted in the
// error text.
void FrontendScreenHandlers::throw_unregistered(const std::string& name) {
    throw_gui_runtime_unhosted(0, "the front-end screen handler '" + name + "'");
}

const char* widget_class_name(std::uint32_t type) {
    // The mask comes before the range check: 0x102 becomes 2 and gives "GuiButtonWidget", while
    // 0x40 stays 64 and gives "".
    const std::uint32_t id = type & 0xFF;
    return id < kClassNames.size() ? kClassNames[id] : "";
}

const char* widget_class_name_of(std::uint32_t type) {
    return widget_class_name(type);
}

const std::array<std::string_view, kRegisteredClassCount>& registered_widget_classes() {
    return kRegistered;
}

// Both pointers are kept without ownership, so the host and the handler table must outlive the
// store. The table may be null; here that matters only when type 32 or 33 is created.
GuiWidgetStore::GuiWidgetStore(GuiHost& host, const FrontendScreenHandlers* frontend)
    : host_(&host), frontend_(frontend) {}

GuiWidgetStore::~GuiWidgetStore() = default;

// The returned reference stays valid as the vector grows, because the vector moves the owning
// pointers and not the widgets.
Widget& GuiWidgetStore::adopt(std::unique_ptr<Widget> widget) {
    widgets_.push_back(std::move(widget));
    return *widgets_.back();
}

// Ownership passes to the caller, so the freed widgets are destroyed when the returned vector is,
// after the store has already dropped them. The kept widgets hold their order and their addresses.
std::vector<std::unique_ptr<Widget>> GuiWidgetStore::take_freed() {
    std::vector<std::unique_ptr<Widget>> taken;
    std::vector<std::unique_ptr<Widget>> kept;
    kept.reserve(widgets_.size());
    for (auto& widget : widgets_) (widget->freed ? taken : kept).push_back(std::move(widget));
    widgets_ = std::move(kept);
    return taken;
}

Widget& widget_factory_by_id(GuiWidgetStore& store, std::uint8_t type) {
    auto widget = std::make_unique<Widget>();
    widget->type = type;
    // An assignment, so it discards whatever flags the widget started with. The switch below only
    // clears or adds single bits, and on other types.
    if (type == 2 || type == 5) widget->flags = 0x00A6;
    switch (type) {
        case 7:
        case 11:
        case 13:
        case 14:
        case 63:
            widget->flags &= static_cast<std::uint16_t>(~kWidgetReleaseWhenClosed);
            break;
        case 8:
        case 15:
        case 41:
            widget->flags |= kWidgetFocusable;
            break;
        default:
            break;
    }
    if (type == 34) widget->save_mode = 1;
    make_records(store, *widget);
    // Adopted after its records and before the hooks, so a hook already finds a complete widget in
    // the store. The local pointer is empty from here on; use stored.
    Widget& stored = store.adopt(std::move(widget));

    const FrontendScreenHandlers* frontend = store.frontend();
    // Types 32 and 33 depend on their front-end handler and raise an error without the table,
    // whereas the hooks for 31 and 62 are optional and skipped when not installed.
    if (type == 32) {
        if (!frontend) FrontendScreenHandlers::throw_unregistered("agent_modify_setup");
        FrontendScreenHandlers::require(frontend->agent_modify_setup, "agent_modify_setup")(store,
                                                                                            stored);
    } else if (type == 33) {
        if (!frontend) FrontendScreenHandlers::throw_unregistered("agent_create_setup");
        FrontendScreenHandlers::require(frontend->agent_create_setup, "agent_create_setup")(store,
                                                                                            stored);
    } else if (type == 31) {
        if (store.equipment_modify_created) store.equipment_modify_created(store, stored);
    } else if (type == 62) {
        if (store.equipment_setup_created) store.equipment_setup_created(store, stored);
    }
    return stored;
}

Widget* widget_factory_by_name(GuiWidgetStore& store, std::string_view class_name) {
    GuiHost& host = store.host();
    const std::string name(class_name);
    // Asked first, so the host can refuse port classes and unregistered names as well.
    if (host.suppress_widget_class(name)) return nullptr;
    // Port names match exactly. "portguimenu" falls through to the search, finds nothing there and
    // returns null. The ids are written out because 30 has no name in the id table.
    if (class_name == "PortGuiCheats")
        return host.port_cheats_available() ? &widget_factory_by_id(store, 30) : nullptr;
    if (class_name == "PortGuiSettings")
        return host.port_settings_page() ? &widget_factory_by_id(store, 42) : nullptr;
    if (class_name == "PortGuiMenu")
        return host.port_menu_available() ? &widget_factory_by_id(store, 63) : nullptr;
    for (std::string_view canonical : kRegistered) {
        if (!equal_ascii_case_blind(canonical, class_name)) continue;
        const int id = class_id_of(canonical);
        // A registered name without an id raises an error, unlike an unknown name, which returns
        // null quietly. Valid ids end at 63, so the cast to eight bits below loses nothing.
        if (id < 0)
            throw_gui_runtime_unhosted(kWidgetClassAddress,
                                       "widget class '" + std::string(canonical) + "'");
        return &widget_factory_by_id(store, static_cast<std::uint8_t>(id));
    }
    return nullptr;
}

}  // namespace tovik::gui
