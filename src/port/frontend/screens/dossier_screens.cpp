// What the dossier screens share: their common widgets, messages, Triangle
// back to the command center, the item list and the preview of the item
// under the list cursor.

#include "dossier_screens.h"

#include <cstdio>

#include "gui_arith.h"
#include "gui_host.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

constexpr std::uint8_t kTextListType = 8;
constexpr std::uint8_t kScrollBarType = 17;
constexpr std::uint8_t kDossierScreensBitmapType = 23;
constexpr std::uint8_t kWeaponDisplayType = 26;
// Message id that carries a list row back to a screen. dossier_back sends it with the row in p1,
// dossiers_message stores that in selected_row, and dossiers_wake selects it once the list is
// rebuilt.
constexpr std::uint16_t kReturnWithRow = 0x3000;
// Preview ids from this value on are special unlocks, while smaller ones go to show_weapon.
constexpr std::int32_t kSpecialUnlock = 10000;

// Scales byte components to the 0 to 1 range with full opacity, so 255 becomes 1.0 and 87 about
// 0.341.
gui::Colour dossier_screens_byte_colour(int r, int g, int b) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
            static_cast<float>(b) / 255.0f, 1.0f};
}

// A bitmap or key name formatted with two numbers (at most 63 characters).
}  // namespace

// These three are built by a function that is not constexpr, so static initialisers in other
// source files must not count on them being set yet.
const gui::Colour kDossierAvailable = dossier_screens_byte_colour(87, 166, 255);
const gui::Colour kDossierLocked = dossier_screens_byte_colour(208, 238, 255);
const gui::Colour kDossierClassified = dossier_screens_byte_colour(101, 148, 165);

// The widget keeps ownership of the record, so the reference is valid only as long as the widget
// holds it. Callers need no null check, because a missing record ends in the error instead of a
// return.
gui::DossierScreenState& dossier_state(Widget& screen) {
    gui::DossierScreenState* state = screen.data.mission_statistics.get();
    if (!state)
        throw_gui_runtime_unhosted(0x0034d680, std::string(gui::widget_class_name_of(screen.type)) +
                                                   " without its dossier state");
    return *state;
}

// The sound number travels as p1 of a message from the screen to the canvas.
void play_interface_sound(GuiRuntime& runtime, Widget& screen, std::int32_t n) {
    runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, n, 0);
}

// Looks up the common children once and keeps the pointers in the shared state for the later
// handlers. A screen need not have all of them, so code that dereferences one of these pointers
// checks it first.
void dossiers_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    gui::DossierScreenState& state = dossier_state(screen);
    state.item_list = child_of_type(screen, "item_list", kTextListType);
    state.earned_item = child_of_type(screen, "earned_item", kWeaponDisplayType);
    state.earned_item_bitmap =
        child_of_type(screen, "earned_item_bitmap", kDossierScreensBitmapType);
    state.value_unlocked_name = text_child(screen, "value_unlocked_name");
    state.item_list_cursor = GuiRuntime::find_widget(&screen, "item_list_cursor");
    // The list's own data is needed as well as the widget, since the cursor, colours and scroll
    // bar are stored there.
    if (state.item_list && state.item_list->data.text_list) {
        gui::GuiTextListWidgetData& list = *state.item_list->data.text_list;
        list.cursor = state.item_list_cursor;
        // The three colours follow the row flags 0, 1 and 2, so their order must match the flags
        // that add_requirement_rows passes.
        list.colour = kDossierAvailable;
        list.colour_2 = kDossierLocked;
        list.colour_3 = kDossierClassified;
        list.scroll_bar = child_of_type(screen, "vscrollbar", kScrollBarType);
    }
    state.thumbnail = child_of_type(screen, "thumbnail", kDossierScreensBitmapType);
    if (Widget* agent = text_child(screen, "value_agent")) {
        gui::GuiHost& host = runtime.host();
        // An agent without a stored name gives an empty text.
        runtime.set_text(*agent,
                         gui::string_before_nul(
                             host.profile_agent_name(host.current_agent()).value_or("")),
                         false);
    }
}

bool dossiers_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                      std::int32_t p1, std::int32_t p2) {
    gui::DossierScreenState& state = dossier_state(screen);
    switch (id) {
        case gui::kMsgPlaySound:
            // Sound 1 alone is answered with true; the other numbers return false.
            return p1 == 1;
        // The row arrives in p2 and the screen's type picks the handler. The personnel menu is
        // registered with this function too but has no case here, so a row chosen there starts
        // nothing and true is still returned.
        case gui::kMsgCellChosen:
            switch (screen.type) {
                case kMissionStatisticsType:
                    choose_statistics_level(runtime, screen, p2);
                    break;
                case kDossiersType:
                    choose_dossier(runtime, screen, p2);
                    break;
                case kRanksType:
                    choose_rank(runtime, screen, p2);
                    break;
                case kTovikBrenthType:
                    choose_requirement(runtime, screen, p2);
                    break;
                case kAchievementType:
                    choose_achievement(runtime, screen, p2);
                    break;
                default:
                    break;
            }
            return true;
        case gui::kMsgCellEntered:
            dossier_cursor_moved(runtime, screen, p2);
            return true;
        // Only remembers the row. The list is not touched here, because dossiers_wake clears and
        // refills it before selecting.
        case kReturnWithRow:
            state.selected_row = p1;
            return true;
        default:
            return runtime.default_widget_message(screen, sender, id);
    }
}

bool dossiers_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    if (!gui::pad_pressed(event, gui::kPadTriangle)) return false;
    dossier_back(runtime, screen);
    return true;
}

// A personnel menu returns to the screen it was opened from, and other types go to the command
// center. Menu kinds up to 2 reopen an achievement screen by kind; higher kinds reload the class
// and name held in the state.
void dossier_back(GuiRuntime& runtime, Widget& screen) {
    if (screen.type == kPersonnelMenuType) {
        gui::DossierScreenState& state = dossier_state(screen);
        Widget* target = state.menu_kind <= 2
                             ? runtime.open_achievement_screen(state.menu_kind)
                             : runtime.load_screen(state.return_class, state.return_name);
        // If the target cannot be loaded, the menu stays up and no row is sent.
        if (!target) return;
        // Sent before the switch so that the target already knows its row when it comes up. With
        // menu_row 5, a target using dossiers_message stores 5 in selected_row.
        runtime.send_message(&screen, target, kReturnWithRow, state.menu_row, 0);
        runtime.switch_screen(&screen, target);
        return;
    }
    if (Widget* next = runtime.load_screen("GuiCommandCenter", std::string("cmdcentr")))
        runtime.switch_screen(&screen, next);
}

// Only adds rows, so the caller must clear the list first, as dossiers_wake does. Types without a
// case here are left alone.
void rebuild_dossier_list(GuiRuntime& runtime, Widget& screen) {
    switch (screen.type) {
        case kDossiersType:
            dossier_rows(runtime, screen);
            break;
        case kRanksType:
            rank_rows(runtime, screen);
            break;
        case kTovikBrenthType:
            requirement_rows(runtime, screen);
            break;
        case kAchievementType:
            achievement_rows(runtime, screen);
            break;
        case kPersonnelMenuType:
            personnel_menu_rows(runtime, screen);
            break;
        default:
            break;
    }
}

void open_personnel_menu(GuiRuntime& runtime, Widget& screen, const std::string& menu_name,
                         std::int32_t kind, std::int32_t row, std::int32_t bitmap_kind,
                         std::int32_t bitmap_number) {
    Widget* menu = runtime.load_screen("GuiPersonnelMenu", menu_name);
    if (!menu) return;
    // The calling screen's class and name are handed over before the switch, which lets
    // dossier_back find the way back from the menu.
    setup_personnel_menu(runtime, *menu, std::string(gui::widget_class_name_of(screen.type)),
                         screen.name, kind, row, bitmap_kind, bitmap_number);
    runtime.switch_screen(&screen, menu);
}

void add_requirement_rows(GuiRuntime& runtime, Widget& list,
                          const std::vector<gui::RequirementRecord>& requirements) {
    // Each row's value is the index of its requirement, so a row can be traced back to its record.
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const gui::RequirementRecord& requirement = requirements[i];
        const std::optional<std::string> text = requirement.state != 0
                                                    ? requirement.display_name
                                                    : runtime.host().GetString("Classified");
        // State 0 gives flag 2, state 1 gives flag 1 and any other state gives flag 0. The
        // numbering is not the same as the state's, so the two must not be swapped.
        const std::uint8_t flags = requirement.state == 0 ? 2 : requirement.state == 1 ? 1 : 0;
        runtime.list_add_row(list, text, static_cast<std::int32_t>(i), flags);
    }
}

std::string level_key(const std::string& name) {
    std::string key = name.substr(0, 16);
    // Changes only the letters A to Z and does not depend on the locale; other bytes stay as they
    // are. "Level_A" becomes "level_a".
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

void dossiers_wake(GuiRuntime& runtime, Widget& screen) {
    runtime.wake_widget(screen);
    gui::DossierScreenState& state = dossier_state(screen);
    if (!state.item_list || !state.item_list->data.text_list) return;
    // The order matters: old rows go first or the rebuild would add duplicates, and the selection
    // comes last because the row must exist by then.
    runtime.list_clear(*state.item_list);
    rebuild_dossier_list(runtime, screen);
    runtime.list_select(*state.item_list, 0, static_cast<std::uint32_t>(state.selected_row));
}

// Ranks and requirements have their own handling, achievements show a preview, and the remaining
// types ignore cursor moves.
void dossier_cursor_moved(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    if (screen.type == kRanksType) {
        rank_cursor_moved(runtime, screen, row);
        return;
    }
    if (screen.type == kTovikBrenthType) {
        requirement_cursor_moved(runtime, screen, row);
        return;
    }
    if (screen.type != kAchievementType) return;
    gui::DossierScreenState& state = dossier_state(screen);
    if (!state.item_list || !state.item_list->data.text_list) return;
    // The row's value, not its position, is the index into entries. A value of -1 means there is
    // nothing to preview, while any other value outside entries raises the error.
    const std::int32_t v = GuiRuntime::list_row_value(*state.item_list, row);
    if (v == -1) return;
    if (v < 0 || static_cast<std::size_t>(v) >= state.entries.size())
        throw_gui_runtime_unhosted(kAchievementCursorSite, "achievement row read past +6c");
    show_item_preview(runtime, screen, v, state.entries[static_cast<std::size_t>(v)].preview_id);
}

void show_item_preview(GuiRuntime& runtime, Widget& screen, std::int32_t row,
                       std::int32_t preview_id) {
    gui::DossierScreenState& state = dossier_state(screen);
    gui::GuiHost& host = runtime.host();
    // The weapon display and the special unlock's picture and name exclude each other, so each
    // branch hides what the other shows.
    if (preview_id < kSpecialUnlock) {
        if (state.earned_item) {
            gui::set_widget_flag(state.earned_item, gui::kWidgetShown, true);
            runtime.show_weapon(*state.earned_item, preview_id);
        }
        gui::set_widget_flag(state.earned_item_bitmap, gui::kWidgetShown, false);
        gui::set_widget_flag(state.value_unlocked_name, gui::kWidgetShown, false);
    } else {
        gui::set_widget_flag(state.earned_item, gui::kWidgetShown, false);
        if (Widget* bitmap = state.earned_item_bitmap) {
            gui::set_widget_flag(bitmap, gui::kWidgetShown, true);
            // Picture numbers start at 1 but text keys at 0, hence the two different offsets. Id
            // 10000 gives "0_7_1.tdx" and "AB_SPECIAL_0", and id 10002 gives "0_7_3.tdx" and
            // "AB_SPECIAL_2".
            runtime.set_bitmap(*bitmap, formatted("0_%d_%d.tdx", 7, preview_id - 9999),
                               host.bitmap_set());
            if (Widget* name = state.value_unlocked_name) {
                gui::set_widget_flag(name, gui::kWidgetShown, true);
                const std::string key = formatted("AB_SPECIAL_%d", preview_id - kSpecialUnlock);
                runtime.set_text(*name, gui::string_before_nul(host.GetString(key).value_or("")),
                                 false);
            }
        }
    }
    // Runs for weapons and special unlocks alike and depends on the row, not on preview_id. With
    // bitmap_kind 3, bitmap_base 1 and row 4 the name is "0_3_5s.tdx".
    if (state.thumbnail)
        runtime.set_bitmap(*state.thumbnail,
                           formatted("0_%d_%ds.tdx", state.bitmap_kind, row + state.bitmap_base),
                           host.bitmap_set());
}

void register_dossier_screens(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& ratings = handlers.types[kRatingsType];
    ratings.activate = ratings_activate;
    ratings.wake = ratings_wake;
    ratings.sleep = ratings_sleep;
    ratings.message = ratings_message;
    ratings.input = ratings_input;
    // These two hooks sit on the handler table itself, not in the entry for the type.
    handlers.ratings_first_focusable = ratings_focus_target;
    handlers.ratings_labels = rating_labels;

    for (const std::uint8_t type : {kDossiersType, kRanksType, kTovikBrenthType}) {
        gui::FrontendTypeHandlers& list = handlers.types[type];
        list.activate = dossiers_activate;
        list.message = dossiers_message;
        list.input = dossiers_input;
        // The requirement screen has its own wake handler; the other two share the common one,
        // which gets their rows through rebuild_dossier_list.
        list.wake = type == kTovikBrenthType ? requirements_wake : dossiers_wake;
    }

    gui::FrontendTypeHandlers& statistics = handlers.types[kMissionStatisticsType];
    statistics.activate = mission_statistics_activate;
    statistics.wake = mission_statistics_wake;
    statistics.message = mission_statistics_message;
    statistics.input = mission_statistics_input;
    handlers.mission_stat_colour = mission_stat_cell_colour;

    gui::FrontendTypeHandlers& achievements = handlers.types[kAchievementType];
    achievements.activate = achievement_activate;
    achievements.wake = achievement_wake;
    // Sharing the message and input handlers gives achievements the returned row and the Triangle
    // key without code of their own.
    achievements.message = dossiers_message;
    achievements.input = dossiers_input;

    gui::FrontendTypeHandlers& menu = handlers.types[kPersonnelMenuType];
    menu.activate = personnel_menu_activate;
    menu.wake = personnel_menu_wake;
    menu.sleep = personnel_menu_sleep;
    // The menu takes the common messages but has its own input handler.
    menu.message = dossiers_message;
    menu.input = personnel_menu_input;
}

}  // namespace tovik::frontend_screens
